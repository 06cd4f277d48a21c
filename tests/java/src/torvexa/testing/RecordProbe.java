package torvexa.testing;

import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own: records the simulated sensor for about a second through the
 * recording runtime, then prints the figures. Usage: RecordProbe FILE
 */
public final class RecordProbe {
    private RecordProbe() {}

    public static void main(String[] args) throws Exception {
        try {
            System.out.println("start: " + Recorder.start(args[0]));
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
        Recorder.Figures figures = Recorder.figures();
        System.out.println("depth " + figures.depthFrames + " colour " + figures.colorFrames
                + " skeleton " + figures.skeletonFrames + " dropped " + figures.dropped
                + " recording " + figures.recording + " problem [" + Recorder.problem() + "]");
    }
}
