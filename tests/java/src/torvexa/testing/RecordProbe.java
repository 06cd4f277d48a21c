package torvexa.testing;

import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own: records the simulated sensor for about a second through the
 * recording runtime, then prints the figures and the file's size as this JVM finds the file.
 * Usage: RecordProbe FILE [until-stopped], where "{face}" in FILE stands for U+1F600, a
 * character outside the Basic Multilingual Plane (written here, since a command line passes
 * through the parent's locale).
 *
 * <p>With until-stopped it records until the recording stops by itself (a full disk), for 10 s
 * at most, and then prints what the recorder says three times: as soon as it stopped, a moment
 * later, and after {@code Recorder.stop()}.
 */
public final class RecordProbe {
    private RecordProbe() {}

    private static String file(String argument) {
        return argument.replace("{face}", "\uD83D\uDE00");
    }

    public static void main(String[] args) throws Exception {
        long before = System.nanoTime();
        try {
            System.out.println("start: " + Recorder.start(file(args[0])));
        } catch (IllegalStateException e) {
            System.out.println("start: " + e.getMessage());
            return;
        }
        Torvexa sensor = new Torvexa();
        sensor.init();
        if (args.length > 1 && args[1].equals("until-stopped")) {
            untilStopped(sensor, before);
            return;
        }
        for (int frame = 0; frame < 30; frame++) {
            Thread.sleep(33);
            sensor.Nui_GetImage();
            sensor.getFigure();
        }
        Recorder.stop();
        long wallMillis = (System.nanoTime() - before) / 1_000_000;
        Recorder.Figures figures = Recorder.figures();
        System.out.println("depth " + figures.depthFrames + " colour " + figures.colorFrames
                + " skeleton " + figures.skeletonFrames + " dropped " + figures.dropped
                + " recording " + figures.recording + " problem [" + Recorder.problem() + "]");
        System.out.println("elapsed " + figures.elapsedMillis + " ms of " + wallMillis + " ms");
        java.nio.file.Path file = java.nio.file.Paths.get(file(args[0]));
        System.out.println("file: " + (java.nio.file.Files.exists(file)
                ? java.nio.file.Files.size(file) + " bytes" : "missing"));
    }

    private static void untilStopped(Torvexa sensor, long before) throws Exception {
        long deadline = System.nanoTime() + 10_000_000_000L;
        while (Recorder.figures().recording) {
            if (System.nanoTime() > deadline) {
                System.out.println("still recording after 10 s");
                return;
            }
            Thread.sleep(33);
            sensor.Nui_GetImage();
            sensor.getFigure();
        }
        System.out.println("wall " + (System.nanoTime() - before) / 1_000_000 + " ms");
        System.out.println("stopped by itself: " + said());
        Thread.sleep(200);
        System.out.println("a moment later: " + said());
        Recorder.stop();
        System.out.println("after stop: " + said());
    }

    private static String said() {
        Recorder.Figures figures = Recorder.figures();
        return "recording " + figures.recording + " dropped " + figures.dropped + " elapsed "
                + figures.elapsedMillis + " ms problem [" + Recorder.problem() + "]";
    }
}
