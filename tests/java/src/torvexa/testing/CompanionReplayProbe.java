package torvexa.testing;

import java.util.Arrays;
import torvexa.Companion;
import torvexa.DepthFrame;
import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own whose runtime is the companion, over the simulated sensor with
 * frames delivered by hand. "WHAT record FILE": records a session of the program WHAT; "WHAT
 * play": the same program over that recording played back (TORVEXA_SIMULATOR's playback=),
 * printing what it reads. WHAT is "controls", a program that reads the tilt and the
 * accelerometer between frames, "infrared", one that switches the camera to infrared before
 * its third frame and prints what the library's colour image and the mapping show, or "watch",
 * the same without the switch.
 */
public final class CompanionReplayProbe {
    private CompanionReplayProbe() {}

    public static void main(String[] args) throws Exception {
        boolean record = args[1].equals("record");
        if (record) System.out.println("start: " + Recorder.start(args[2]));
        Torvexa sensor = new Torvexa();
        sensor.init();
        if (args[0].equals("controls")) {
            float[] gravity = new float[3];
            for (int frame = 1; frame <= 4; frame++) {
                SimulatedFrames.deliver(0, SimulatedFrames.DEPTH, 1);
                Companion.accelerometer(gravity);
                System.out.printf("after frame %d: tilt %d, gravity %.3f %.3f %.3f%n", frame,
                        Companion.tilt(), gravity[0], gravity[1], gravity[2]);
            }
        } else {
            DepthFrame depth = new DepthFrame(true);
            Companion.read(depth);
            for (int frame = 1; frame <= 4; frame++) {
                boolean switching = args[0].equals("infrared");
                if (frame == 3 && switching) {
                    Companion.setInfrared(true);
                    System.out.println("infrared from frame 3");
                }
                SimulatorControl.clearCallLog();
                SimulatorControl.deliver(0, SimulatedFrames.DEPTH | SimulatedFrames.COLOUR);
                String camera = frame >= 3 && switching ? "infrared" : "color";
                long deadline = System.nanoTime() + 10_000_000_000L;
                while (!(SimulatorControl.callLog().contains("releaseImageFrame 0 " + camera)
                        && SimulatorControl.callLog().contains("releaseImageFrame 0 depth"))
                        && System.nanoTime() < deadline) {
                    Thread.sleep(5);
                }
                int[] image = sensor.Nui_GetImage();
                int grey = 0;
                for (int pixel : image) {
                    if ((pixel >> 16 & 0xFF) == (pixel & 0xFF) && (pixel >> 8 & 0xFF) == (pixel & 0xFF)) {
                        grey++;
                    }
                }
                Companion.read(depth);
                int own = 0;
                for (int i = 0; i < depth.colorIndex.length; i++) {
                    if (depth.colorIndex[i] == i) own++;
                }
                System.out.printf("frame %d: image %08x, %d grey, mapped to their own place %d%n",
                        frame, Arrays.hashCode(image), grey, own);
            }
        }
        if (record) Recorder.stop();
    }
}
