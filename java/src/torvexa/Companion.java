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
 * <p>Each {@code read} copies the latest whole frame of its kind into the frame given, unless
 * it is the frame already there, and allocates nothing. A kind is kept from its first
 * {@code read} on, so that a program that never asks for it pays nothing: that first call
 * finds nothing yet, and the next ones get the frames that came since. Any thread may read;
 * one frame object is for one thread at a time.
 */
public final class Companion {
    static {
        // The companion runtime is loaded with the library, by the class Torvexa.
        try {
            Class.forName("torvexa.Torvexa");
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError("torvexa.Torvexa");
        }
    }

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
            if (!nativeReadDepth(frame.number >= 0, (int) frame.number, frame.millimetres,
                    frame.players, frame.colorIndex, frame.stamp)) {
                return false;
            }
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        frame.number = frame.stamp[0];
        frame.timeStamp = frame.stamp[1];
        frame.mapped = frame.stamp[2] != 0;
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
            if (!nativeReadColor(frame.number >= 0, (int) frame.number, frame.pixels,
                    frame.stamp)) {
                return false;
            }
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        frame.number = frame.stamp[0];
        frame.timeStamp = frame.stamp[1];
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
            if (!nativeReadSkeletons(frame.number >= 0, (int) frame.number, frame.record,
                    frame.stamp)) {
                return false;
            }
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
        frame.decode();
        frame.number = frame.stamp[0];
        frame.timeStamp = frame.stamp[1];
        return true;
    }

    // The caller's array, if it is there and of the length the frames need.
    static <T> T checked(int length, int expected, String name, T array) {
        if (array == null || length != expected) {
            throw new IllegalArgumentException("Torvexa: " + name + " must be an array of "
                    + expected + " elements (640 * 480), not " + (array == null ? "null"
                            : length + " elements"));
        }
        return array;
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

    private static native boolean nativeReadDepth(boolean haveLast, int last, short[] millimetres,
            byte[] players, int[] colorIndex, long[] stamp);

    private static native boolean nativeReadColor(boolean haveLast, int last, int[] pixels,
            long[] stamp);

    private static native boolean nativeReadSkeletons(boolean haveLast, int last, byte[] record,
            long[] stamp);
}
