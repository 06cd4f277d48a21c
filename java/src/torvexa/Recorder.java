package torvexa;

/**
 * Records a session: every frame, mapping, skeleton frame and status that the sensor's
 * runtime hands to the library, into a file that the simulated sensor can play back on any
 * machine ({@link Simulator#play(String)}). Its native methods live in the recording runtime,
 * which the program chooses in place of the sensor's runtime before {@link Torvexa} is first
 * used, with the system property {@code torvexa.runtime=recorder}:
 *
 * <pre>{@code
 * System.setProperty("torvexa.runtime", "recorder");
 * System.setProperty("torvexa.recorder.runtime", "simulator");   // to record the simulated sensor
 *
 * Recorder.start("session.tvx");     // before init, so that the start-up is recorded too
 * Torvexa sensor = new Torvexa();
 * sensor.init();
 * ...
 * Recorder.stop();
 * }</pre>
 *
 * <p>The recording runtime loads a runtime under it and passes every call through unchanged;
 * recording never holds a frame back from the program. That runtime is the one that
 * {@code torvexa.recorder.runtime} ({@link #RUNTIME_PROPERTY}) names, the path of a
 * {@code Kinect10.dll} or {@code simulator} for the simulated sensor shipped with Torvexa;
 * without it, the sensor's runtime from the system folder on Windows (in the Linux build tree,
 * the simulated runtime beside the recording runtime's folder). {@code torvexa.runtime}
 * may also name the recording runtime by its path. When the disk cannot keep up, frames are
 * left out of the recording and counted; when writing fails, the recording stops and
 * {@link #problem()} says why, and the program runs on.
 */
public final class Recorder {
    static {
        // The recording runtime is loaded with the library, by the class Torvexa.
        try {
            Class.forName("torvexa.Torvexa");
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError("torvexa.Torvexa");
        }
    }

    private Recorder() {}

    /**
     * The system property that chooses the runtime the recording runtime loads under itself:
     * the path of a {@code Kinect10.dll} ({@code libKinect10.so} on Linux), or
     * {@code simulator} for the simulated sensor shipped with Torvexa. It is read with
     * {@code torvexa.runtime}, when {@link Torvexa} is first used.
     */
    public static final String RUNTIME_PROPERTY = "torvexa.recorder.runtime";

    /** What a recording holds so far. */
    public static final class Figures {
        /** Depth frames written. */
        public final long depthFrames;
        /** Colour frames written. */
        public final long colorFrames;
        /** Skeleton frames written, as fetched. */
        public final long skeletonFrames;
        /** Frames and records left out because the disk did not keep up. */
        public final long dropped;
        /** Bytes written to the file. */
        public final long bytesWritten;
        /** Milliseconds since the recording started. */
        public final long elapsedMillis;
        /** Whether it is still recording. */
        public final boolean recording;

        // The runtime's figures: the chunks written by kind (KINDS of them, by the kind's
        // number), then the items dropped, the bytes written, the microseconds since the start
        // and whether it records.
        private static final int KINDS = 9;

        Figures(long[] values) {
            depthFrames = values[1];
            colorFrames = values[2];
            skeletonFrames = values[3];
            dropped = values[KINDS];
            bytesWritten = values[KINDS + 1];
            elapsedMillis = values[KINDS + 2] / 1000;
            recording = values[KINDS + 3] != 0;
        }

        @Override
        public String toString() {
            return String.format("%s: %d depth, %d colour, %d skeleton frames, %d dropped, %d"
                    + " bytes in %.1f s", recording ? "recording" : "stopped", depthFrames,
                    colorFrames, skeletonFrames, dropped, bytesWritten, elapsedMillis / 1000.0);
        }
    }

    /**
     * Starts recording to a file; a recording in progress is stopped first.
     *
     * @param file the recording to write
     * @return false if the file cannot be written ({@link #problem()} says why)
     * @throws IllegalStateException if the recording runtime is not loaded
     */
    public static boolean start(String file) {
        try {
            return nativeStart(file);
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    /**
     * Writes what is still queued and closes the file, which then reads whole.
     *
     * @throws IllegalStateException if the recording runtime is not loaded
     */
    public static void stop() {
        try {
            nativeStop();
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    /**
     * The recording's figures so far.
     *
     * @return frames per stream, frames dropped, bytes written, time, and whether it records
     * @throws IllegalStateException if the recording runtime is not loaded
     */
    public static Figures figures() {
        try {
            return new Figures(nativeFigures());
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    /**
     * Why the recording stopped by itself or did not start, if it did.
     *
     * @return the reason, or an empty string
     * @throws IllegalStateException if the recording runtime is not loaded
     */
    public static String problem() {
        try {
            return nativeProblem();
        } catch (UnsatisfiedLinkError e) {
            throw notLoaded(e);
        }
    }

    private static IllegalStateException notLoaded(UnsatisfiedLinkError cause) {
        String runtime = System.getProperty(Torvexa.RUNTIME_PROPERTY);
        IllegalStateException error = new IllegalStateException("Torvexa: the recording runtime"
                + " is not loaded, so nothing can be recorded. Set the system property "
                + Torvexa.RUNTIME_PROPERTY + "=" + Torvexa.RUNTIME_RECORDER + " before the first"
                + " use of Torvexa (-D" + Torvexa.RUNTIME_PROPERTY + "=" + Torvexa.RUNTIME_RECORDER
                + " on the command line); the runtime is now " + (runtime == null
                        ? "the system's" : runtime));
        error.initCause(cause);
        return error;
    }

    private static native boolean nativeStart(String file);

    private static native void nativeStop();

    private static native long[] nativeFigures();

    private static native String nativeProblem();

    // Chooses the runtime that the recording runtime loads under itself; false once it has
    // loaded one. Torvexa calls it right after it loaded the recording runtime.
    static native boolean nativeUseRuntime(String path);
}
