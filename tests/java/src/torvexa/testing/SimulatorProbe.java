package torvexa.testing;

import torvexa.Torvexa;

/**
 * Runs in a JVM of its own: hands the simulated sensor settings (configure SETTINGS) or a
 * recording (play FILE, play-loop FILE, play-stop FILE: Simulator.play(FILE), play(FILE, true),
 * play(FILE, false)) through torvexa.Simulator, says what that did, then starts Torvexa, whose
 * init line shows whether a sensor started. Usage: SimulatorProbe CALL TEXT [WATCH_MS]
 *
 * <p>With WATCH_MS, once a recording plays it also counts the depth frames the sensor hands
 * the library (the fetches that succeed in the simulated runtime's call log): it waits up to
 * 10 s for the first, then up to WATCH_MS for a second, and prints "depth frames: 0", "1" or
 * "more than 1". The frames of a recording's passes carry the same numbers and pixels, so the
 * call log is what tells one handed out again from one still held.
 */
public final class SimulatorProbe {
    private static final String DEPTH_FETCHED = "getNextImageFrame 0 depth ";

    private SimulatorProbe() {}

    public static void main(String[] args) throws InterruptedException {
        boolean playing = false;
        try {
            switch (args[0]) {
                case "configure":
                    torvexa.Simulator.configure(args[1]);
                    break;
                case "play-loop":
                    torvexa.Simulator.play(args[1], true);
                    break;
                case "play-stop":
                    torvexa.Simulator.play(args[1], false);
                    break;
                default:
                    torvexa.Simulator.play(args[1]);
                    break;
            }
            playing = !args[0].equals("configure");
            System.out.println("simulator: ok");
        } catch (RuntimeException e) {
            System.out.println("simulator: " + e.getClass().getName() + ": " + e.getMessage());
        }
        new Torvexa().init();
        if (playing && args.length > 2) {
            long watch = Long.parseLong(args[2]) * 1_000_000L;
            int frames = awaitDepthFrames(1, 10_000_000_000L);
            if (frames >= 1) frames = awaitDepthFrames(2, watch);
            System.out.println("depth frames: " + (frames > 1 ? "more than 1" : frames));
        }
    }

    // Waits up to `nanos` until the call log shows `wanted` depth frames handed out; returns
    // the count seen last.
    private static int awaitDepthFrames(int wanted, long nanos) throws InterruptedException {
        long deadline = System.nanoTime() + nanos;
        for (;;) {
            int count = 0;
            for (String line : SimulatorControl.callLog().split("\n")) {
                if (line.startsWith(DEPTH_FETCHED) && line.endsWith("-> 0x00000000")) count++;
            }
            if (count >= wanted || System.nanoTime() > deadline) return count;
            Thread.sleep(10);
        }
    }
}
