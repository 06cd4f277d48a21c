package torvexa.testing;

import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Records a short session of the simulated scene that holds the same frames on every run: the
 * distribution's sample recording. The simulated sensor makes frames only when asked
 * (frameRate=manual), and each frame of every stream is asked for once the library has
 * handed the one before back, so the recording holds frames 1 to FRAMES of each stream, one
 * every PERIOD milliseconds.
 *
 * <p>Usage: SampleRecording FILE FRAMES PERIOD_MS, with the build's bin folder on
 * java.library.path (the recording runtime, the simulated runtime and the test shim that
 * asks it for frames). It chooses the recording runtime over the simulated sensor itself.
 */
public final class SampleRecording {
    private SampleRecording() {}

    public static void main(String[] args) throws Exception {
        if (args.length != 3) {
            System.err.println("usage: SampleRecording FILE FRAMES PERIOD_MS");
            System.exit(2);
        }
        int frames = Integer.parseInt(args[1]);
        long period = Long.parseLong(args[2]);
        System.setProperty(Torvexa.RUNTIME_PROPERTY, Torvexa.RUNTIME_RECORDER);
        System.setProperty(Recorder.RUNTIME_PROPERTY, Torvexa.RUNTIME_SIMULATOR);
        // Loads the recording runtime, and the simulated one under it, before the shim: the
        // shim's import of the runtime is then served by the recording runtime, which passes
        // the control calls on.
        if (!Recorder.start(args[0])) throw new IllegalStateException(Recorder.problem());
        if (SimulatorControl.configure("frameRate=manual") != 0) {
            throw new IllegalStateException("the simulated sensor does not take frameRate=manual");
        }
        Torvexa sensor = new Torvexa();
        sensor.init();
        for (int frame = 1; frame <= frames; frame++) {
            if (frame > 1) Thread.sleep(period);
            SimulatedFrames.deliver(0, SimulatedFrames.ALL, 1);
        }
        Recorder.stop();
        Recorder.Figures figures = Recorder.figures();
        System.out.println("SampleRecording: " + args[0] + ": " + figures);
        boolean whole = figures.depthFrames == frames && figures.colorFrames == frames
                && figures.skeletonFrames == frames && figures.dropped == 0
                && Recorder.problem().isEmpty();
        if (!whole) {
            System.out.println("SampleRecording: the recording lacks frames " + Recorder.problem());
            System.exit(1);
        }
    }
}
