package torvexa.bench;

/** The simulated runtime's control functions that the end-to-end benchmark needs. */
final class SimulatorHooks {
    static {
        System.loadLibrary("torvexabenchhooks");
    }

    private SimulatorHooks() {}

    /** simulatorConfigure: 0, or -1 for settings it does not take. */
    static native int configure(String settings);

    /** simulatorLatencies of sensor index `sensor`: microseconds, oldest first, taken. */
    static native int[] latencies(int sensor, int stream);
}
