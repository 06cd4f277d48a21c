package torvexa.testing;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * The simulated sensor indices of the tests in one JVM. Nothing stops a context, so every
 * sensor that a test starts keeps running until the JVM ends, and simulatorDeliver reaches
 * every live sensor object of the index it is given. Each test that starts a sensor therefore
 * takes an index that no other test of the JVM has had: the frames it delivers reach its own
 * contexts only, and the call log lines with that index are its own.
 */
public final class SensorIndex {
    private static final AtomicInteger NEXT = new AtomicInteger();

    private SensorIndex() {}

    /** An index that no earlier call in this JVM handed out. */
    public static int next() {
        return NEXT.getAndIncrement();
    }

    /**
     * The given settings, with {@code index + 1} sensors of which every one before
     * {@code index} reports "not ready": init starts the first ready sensor, so it starts
     * {@code index}.
     */
    public static String settingsToStart(int index, String settings) {
        StringBuilder text = new StringBuilder(settings).append(";sensors=").append(index + 1);
        for (int i = 0; i < index; i++) text.append(";status.").append(i).append("=initialising");
        return text.toString();
    }

    /**
     * Takes the next index and configures the simulated runtime so that the next init starts
     * that sensor.
     *
     * @return the index
     */
    public static int configureNext(String settings) {
        int index = next();
        String text = settingsToStart(index, settings);
        if (SimulatorControl.configure(text) != 0) {
            throw new IllegalArgumentException("the simulator rejects " + text);
        }
        return index;
    }
}
