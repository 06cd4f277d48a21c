package torvexa.testing;

import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own: records the simulated sensor for about a second through the
 * recording runtime, then prints the figures and the file's size as this JVM finds the file.
 * Usage: RecordProbe FILE, where "{face}" in FILE stands for U+1F600, a character outside the
 * Basic Multilingual Plane (written here, since a command line passes through the parent's
 * locale).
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
}
