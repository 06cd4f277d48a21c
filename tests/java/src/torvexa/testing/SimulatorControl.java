package torvexa.testing;

/** Test access to the simulated sensor runtime's control functions, through a small shim. */
public final class SimulatorControl {
    static {
        System.loadLibrary("simulatorjni");
    }

    private SimulatorControl() {}

    /** Resets the settings and applies "key=value;..." pairs; 0 on success, -1 on error. */
    public static native int configure(String settings);

    /** The runtime operations called so far, one line each. */
    public static native String callLog();

    public static native void clearCallLog();

    /** With frameRate=manual: makes frames ready (bit 0 depth, 1 colour, 2 skeleton). */
    public static native int deliver(int sensorIndex, int streams);

    /**
     * The bytes a sensor with the current settings delivers as frame {@code frameNumber} of a
     * stream (0 depth, 1 colour, 2 skeleton), or null.
     */
    public static native byte[] renderFrame(int stream, int frameNumber);
}
