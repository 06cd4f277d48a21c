package torvexa.testing;

import torvexa.Companion;
import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own whose runtime is the companion, over the simulated sensor with
 * frames delivered by hand. "record FILE": records a session in which the program reads the
 * tilt and the accelerometer between frames; "play": the same program over that recording
 * played back (TORVEXA_SIMULATOR's playback=), printing what it reads.
 */
public final class CompanionReplayProbe {
    private CompanionReplayProbe() {}

    public static void main(String[] args) throws Exception {
        boolean record = args[0].equals("record");
        if (record) System.out.println("start: " + Recorder.start(args[1]));
        Torvexa sensor = new Torvexa();
        sensor.init();
        float[] gravity = new float[3];
        for (int frame = 1; frame <= 4; frame++) {
            SimulatedFrames.deliver(0, SimulatedFrames.DEPTH, 1);
            Companion.accelerometer(gravity);
            System.out.printf("after frame %d: tilt %d, gravity %.3f %.3f %.3f%n", frame,
                    Companion.tilt(), gravity[0], gravity[1], gravity[2]);
        }
        if (record) Recorder.stop();
    }
}
