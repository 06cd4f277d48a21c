package torvexa;

/**
 * What the library leaves out, from the companion runtime: whole depth frames in millimetres,
 * colour frames into the caller's array, and skeletons in metres, each exactly as the sensor's
 * runtime handed it to the library. The companion runtime is the recording runtime shipped
 * with Torvexa (the one {@link Recorder} records through); it stands between the library and
 * the sensor's runtime, so the program chooses it before {@link Torvexa} is first used, with
 * the system property {@code torvexa.runtime=companion}:
 *
 * <pre>{@code
 * System.setProperty("torvexa.runtime", "companion");
 * Torvexa sensor = new Torvexa();
 * sensor.init();
 * DepthFrame depth = new DepthFrame();
 * SkeletonFrame skeletons = new SkeletonFrame();
 * ...
 * if (Companion.read(depth)) { ... depth.millimetres ... }   // once per drawn frame
 * if (Companion.read(skeletons)) { ... skeletons.joints ... }
 * }</pre>
 *
 * <p>It also makes the calls the library never makes: the motor's tilt ({@link #setTilt(int)}),
 * near mode ({@link #setNearMode(boolean)}), seated and near-range skeleton tracking
 * ({@link #setSkeletonTracking(boolean, boolean)}), the infrared image in place of the colour
 * image ({@link #setInfrared(boolean)}) and the accelerometer ({@link #accelerometer(float[])});
 * and it says why no sensor started ({@link #problem()}).
 * Chosen before {@code init} with system properties: {@code torvexa.nearMode=true},
 * {@code torvexa.seated=true}, {@code torvexa.skeletonNearRange=true},
 * {@code torvexa.colour=infrared} (the infrared image in place of the colour image, in
 * {@link Torvexa#Nui_GetImage()} too; switched later with {@link #setInfrared(boolean)}) and {@code torvexa.sensor=N} (the N-th attached sensor is
 * the only one the library sees, so two programs can use two sensors).
 *
 * <p>Each {@code read} copies the latest whole frame of its kind into the frame given, unless
 * it is the frame already there, and allocates nothing. A kind is kept from its first
 * {@code read} on, so that a program that never asks for it pays nothing: that first call
 * finds nothing yet, and the next ones get the frames that came since. Any thread may read;
 * one frame object is for one thread at a time.
 */
public final class Companion {
    private Companion() {}

    /**
     * Reads the latest depth frame, with its mapping to the colour image if the frame has a
     * {@link DepthFrame#colorIndex}.
     *
     * @param frame the frame to fill
     * @return true if a frame other than the one it held was copied into it
     * @throws IllegalArgumentException if the frame is null
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static boolean read(DepthFrame frame) {
        if (frame == null) throw new IllegalArgumentException("Torvexa: the DepthFrame is null");
        try {
            if (!nativeReadDepth(frame.kept >= 0, (int) frame.kept, frame.millimetres,
                    frame.players, frame.colorIndex, frame.stamp)) {
                return false;
            }
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        frame.number = frame.stamp[0];
        frame.timeStamp = frame.stamp[1];
        frame.mapped = frame.stamp[2] != 0;
        frame.kept = frame.stamp[3];
        return true;
    }

    /**
     * Reads the latest colour frame.
     *
     * @param frame the frame to fill
     * @return true if a frame other than the one it held was copied into it
     * @throws IllegalArgumentException if the frame is null
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static boolean read(ColorFrame frame) {
        if (frame == null) throw new IllegalArgumentException("Torvexa: the ColorFrame is null");
        try {
            if (!nativeReadColor(frame.kept >= 0, (int) frame.kept, frame.pixels,
                    frame.stamp)) {
                return false;
            }
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        frame.number = frame.stamp[0];
        frame.timeStamp = frame.stamp[1];
        frame.kept = frame.stamp[3];
        return true;
    }

    /**
     * Reads the latest skeleton frame, as smoothed.
     *
     * @param frame the frame to fill
     * @return true if a frame other than the one it held was copied into it
     * @throws IllegalArgumentException if the frame is null
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static boolean read(SkeletonFrame frame) {
        if (frame == null) {
            throw new IllegalArgumentException("Torvexa: the SkeletonFrame is null");
        }
        try {
            if (!nativeReadSkeletons(frame.kept >= 0, (int) frame.kept, frame.record,
                    frame.stamp)) {
                return false;
            }
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        frame.decode();
        frame.number = frame.stamp[0];
        frame.timeStamp = frame.stamp[1];
        frame.kept = frame.stamp[3];
        return true;
    }

    /** The lowest tilt, in degrees: the sensor looks down. */
    public static final int TILT_MIN = -27;
    /** The highest tilt, in degrees: the sensor looks up. */
    public static final int TILT_MAX = 27;

    /**
     * The motor's angle now, in degrees from {@value #TILT_MIN} to {@value #TILT_MAX}: 0 is level
     * with the sensor's base, more looks up. While the motor moves it reads the angle so far.
     *
     * @return degrees
     * @throws IllegalStateException if no sensor has started, or the sensor cannot say (why, in
     *     words)
     */
    public static int tilt() {
        int[] degrees = new int[1];
        String problem;
        try {
            problem = nativeTilt(degrees);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        if (problem != null) throw new IllegalStateException("Torvexa: " + problem);
        return degrees[0];
    }

    /**
     * Tilts the sensor to an angle, in degrees. The motor is fragile: it takes at most one change a second and 15 in
     * any 20 seconds. A change asked for sooner is deferred, not lost: it is sent as soon as
     * those limits allow, and a later change replaces one still waiting.
     *
     * @param degrees the angle in degrees, {@value #TILT_MIN} to {@value #TILT_MAX} (0 level with
     *     the sensor's base)
     * @return 0 if the change was sent now, else the milliseconds until it will be
     *     ({@link #tiltProblem()} then says if the sensor refused it)
     * @throws IllegalArgumentException if degrees is out of range
     * @throws IllegalStateException if no sensor has started, or the sensor refused (why, in
     *     words)
     */
    public static long setTilt(int degrees) {
        if (degrees < TILT_MIN || degrees > TILT_MAX) {
            throw new IllegalArgumentException("Torvexa: a tilt must be from " + TILT_MIN + " to "
                    + TILT_MAX + " degrees, not " + degrees);
        }
        long[] wait = new long[1];
        String problem;
        try {
            problem = nativeSetTilt(degrees, wait);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        if (problem != null) throw new IllegalStateException("Torvexa: " + problem);
        return wait[0];
    }

    /**
     * Why the last deferred tilt did not move the motor once it was sent.
     *
     * @return the reason, or an empty string
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static String tiltProblem() {
        try {
            return nativeMotorProblem();
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    /**
     * Near mode: depth from 0.4 to 3 m instead of 0.8 to 4 m. Before the sensor starts, the
     * choice is made when the library opens the depth stream.
     *
     * @param on whether to measure near
     * @throws IllegalStateException if the sensor cannot (the model made for the console has
     *     no near mode), in words
     */
    public static void setNearMode(boolean on) {
        String problem;
        try {
            problem = nativeSetNearMode(on);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        if (problem != null) throw new IllegalStateException("Torvexa: " + problem);
    }

    /**
     * How skeletons are tracked: seated (only the ten joints of the upper body, from the
     * shoulder centre to the hands; the others not tracked) and in near range (people nearer
     * than 0.8 m, with near mode).
     *
     * @param seated whether to track the upper body only
     * @param nearRange whether to track near the sensor
     * @throws IllegalStateException if the sensor cannot, in words
     */
    public static void setSkeletonTracking(boolean seated, boolean nearRange) {
        String problem;
        try {
            problem = nativeSetSkeletonTracking(seated, nearRange);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        if (problem != null) throw new IllegalStateException("Torvexa: " + problem);
    }

    /**
     * The camera's infrared image in place of its colour image, or the colour image again,
     * switched at any time. The infrared image is the depth camera's own: 640 x 480 greys (the
     * high byte of each 16-bit infrared word, as R = G = B), lined up pixel for pixel with the
     * depth image. While it is shown, {@link Torvexa#Nui_GetImage()} and
     * {@link #read(ColorFrame)} return it, and the mapping from depth to colour pixels (the
     * player mask of {@link Torvexa#Nui_GetMask()}, {@link DepthFrame#colorIndex}) takes each
     * depth pixel to its own place, so the mask shows each player's infrared.
     *
     * <p>Before the sensor starts, this chooses as {@code torvexa.colour=infrared} does. While
     * it runs, the companion reopens the camera stream as infrared or as colour under the
     * library, which goes on with its own stream and event; the first frame of the new kind
     * comes a frame period later (a runtime may number the camera's frames from 1 again; a
     * {@link ColorFrame} is told from the one it holds all the same). The switch is recorded,
     * and a recording plays it back at the frame it happened.
     *
     * @param on true for the infrared image, false for the colour image
     * @throws IllegalStateException if the sensor's runtime refused (runtimes before 1.6 have
     *     no infrared image), in words; the camera then stays as it was
     */
    public static void setInfrared(boolean on) {
        String problem;
        try {
            problem = nativeSetInfrared(on);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        if (problem != null) throw new IllegalStateException("Torvexa: " + problem);
    }

    /**
     * Whether the camera shows its infrared image in place of the colour image: as the camera
     * stream is open now, or, before the library opens it, as it will open.
     *
     * @return true for infrared
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static boolean infrared() {
        try {
            return nativeInfrared();
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    /**
     * The accelerometer: gravity in the sensor's frame, in g (x right, y up, z away from the
     * sensor; about (0, -1, 0) with the sensor level). Runtimes before 1.6 have none.
     *
     * @param gravity receives x, y, z in g at 0, 1, 2
     * @throws IllegalArgumentException if gravity has fewer than 3 elements
     * @throws IllegalStateException if no sensor has started or the runtime has no
     *     accelerometer (why, in words)
     */
    public static void accelerometer(float[] gravity) {
        if (gravity == null || gravity.length < 3) {
            throw new IllegalArgumentException("Torvexa: the accelerometer's reading needs an"
                    + " array of 3 elements, not " + (gravity == null ? "null" : gravity.length));
        }
        String problem;
        try {
            problem = nativeAccelerometer(gravity);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        if (problem != null) throw new IllegalStateException("Torvexa: " + problem);
    }

    /**
     * Why no sensor started, or why it sends no frames, in words with what to do (the doctor's
     * words): for a sketch to show instead of a black picture.
     *
     * @return the reason, or an empty string while the sensor runs and frames arrive
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static String problem() {
        try {
            return nativeProblem();
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    /**
     * What of the choices made before the start the sensor could not do (near mode or
     * infrared on a sensor without them, a chosen sensor that is not attached).
     *
     * @return the reason, or an empty string
     * @throws IllegalStateException if the companion runtime is not loaded
     */
    public static String settingProblem() {
        try {
            return nativeSettingProblem();
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    // The system properties that choose the companion's settings before the start, and the
    // settings' names for the runtime.
    static final String[][] PROPERTIES = {
        {"torvexa.nearMode", "nearMode"},
        {"torvexa.seated", "seated"},
        {"torvexa.skeletonNearRange", "skeletonNearRange"},
        {"torvexa.colour", "colour"},
        {"torvexa.sensor", "sensor"},
    };

    // The properties set among them, for a message.
    static String propertiesSet() {
        StringBuilder names = new StringBuilder();
        for (String[] property : PROPERTIES) {
            String value = System.getProperty(property[0]);
            if (value == null || value.isEmpty()) continue;
            if (names.length() > 0) names.append(", ");
            names.append(property[0]).append('=').append(value);
        }
        return names.toString();
    }

    // The settings that the properties choose, "key=value;...", or null for none.
    static String propertySettings() {
        StringBuilder settings = new StringBuilder();
        for (String[] property : PROPERTIES) {
            String value = System.getProperty(property[0]);
            if (value == null || value.isEmpty()) continue;
            if (settings.length() > 0) settings.append(';');
            settings.append(property[1]).append('=').append(value);
        }
        return settings.length() == 0 ? null : settings.toString();
    }

    // Hands the runtime the settings; the reason when it refuses one.
    static String configure(String settings) {
        return nativeConfigure(settings);
    }

    static IllegalStateException notLoaded(UnsatisfiedLinkError cause) {
        String runtime = System.getProperty(Torvexa.RUNTIME_PROPERTY);
        IllegalStateException error = new IllegalStateException("Torvexa: the companion runtime"
                + " is not loaded. Set the system property " + Torvexa.RUNTIME_PROPERTY + "="
                + Torvexa.RUNTIME_COMPANION + " before the first use of Torvexa (-D"
                + Torvexa.RUNTIME_PROPERTY + "=" + Torvexa.RUNTIME_COMPANION + " on the command"
                + " line); the runtime is now " + (runtime == null ? "the system's" : runtime));
        error.initCause(cause);
        return error;
    }

    private static native String nativeConfigure(String settings);

    private static native String nativeTilt(int[] degrees);

    private static native String nativeSetTilt(int degrees, long[] waitMillis);

    private static native String nativeMotorProblem();

    private static native String nativeSetNearMode(boolean on);

    private static native String nativeSetSkeletonTracking(boolean seated, boolean nearRange);

    private static native String nativeAccelerometer(float[] gravity);

    private static native String nativeSetInfrared(boolean on);

    private static native boolean nativeInfrared();

    private static native String nativeProblem();

    private static native String nativeSettingProblem();

    private static native boolean nativeReadDepth(boolean haveLast, int last, short[] millimetres,
            byte[] players, int[] colorIndex, long[] stamp);

    private static native boolean nativeReadColor(boolean haveLast, int last, int[] pixels,
            long[] stamp);

    private static native boolean nativeReadSkeletons(boolean haveLast, int last, byte[] record,
            long[] stamp);

    static {
        // The companion runtime is loaded with the library, by the class Torvexa. Last of the
        // class's static parts: the loader reads PROPERTIES meanwhile.
        try {
            Class.forName("torvexa.Torvexa");
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError("torvexa.Torvexa");
        }
    }
}
