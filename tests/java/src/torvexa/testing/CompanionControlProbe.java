package torvexa.testing;

import torvexa.ColorFrame;
import torvexa.Companion;
import torvexa.DepthFrame;
import torvexa.SkeletonFrame;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own whose runtime is the companion, over the simulated sensor with
 * frames delivered by hand (each delivery is 1/30 s of the simulated motor): makes the
 * companion's controls in one of the ways the argument names and prints what came of them.
 * tilt: the motor moved and the accelerometer; near: near mode on the depth range;
 * seated: the joints tracked; infrared: the colour image shows the infrared one; switch: the
 * camera switched to infrared and back while the sensor runs.
 */
public final class CompanionControlProbe {
    private CompanionControlProbe() {}

    static void deliver(int streams, int times) throws InterruptedException {
        for (int k = 0; k < times; k++) SimulatedFrames.deliver(0, streams, 1);
    }

    static String call(Runnable control) {
        try {
            control.run();
            return "ok";
        } catch (IllegalStateException e) {
            return e.getMessage();
        }
    }

    public static void main(String[] args) throws Exception {
        Torvexa sensor = new Torvexa();
        sensor.init();
        switch (args[0]) {
            case "tilt": {
                System.out.println("tilt " + Companion.tilt());
                System.out.println("set 10: " + Companion.setTilt(10) + " ms");
                // 15 degrees a second: 10 degrees in 20 deliveries.
                deliver(SimulatedFrames.DEPTH, 10);
                System.out.println("halfway " + Companion.tilt());
                deliver(SimulatedFrames.DEPTH, 12);
                System.out.println("tilt " + Companion.tilt());
                long wait = Companion.setTilt(-5);
                System.out.println("set -5 at once: " + (wait > 0 && wait <= 1000 ? "deferred"
                        : "sent after " + wait + " ms"));
                // A loaded machine may take more than the motor's second over the frames above,
                // so that -5 went at once: the change right after it is deferred all the same.
                wait = Companion.setTilt(-6);
                System.out.println("set -6 right after: " + (wait > 0 && wait <= 1000
                        ? "deferred" : "sent after " + wait + " ms"));
                float[] gravity = new float[3];
                Companion.accelerometer(gravity);
                double degrees = Math.toDegrees(Math.atan2(-gravity[2], -gravity[1]));
                System.out.printf("accelerometer %.3f %.3f %.3f, %.1f degrees%n", gravity[0],
                        gravity[1], gravity[2], degrees);
                break;
            }
            case "near": {
                DepthFrame depth = new DepthFrame();
                Companion.read(depth);
                deliver(SimulatedFrames.DEPTH, 1);
                Companion.read(depth);
                System.out.println("far before: " + farCount(depth));
                System.out.println("near mode: " + call(() -> Companion.setNearMode(true)));
                deliver(SimulatedFrames.DEPTH, 1);
                Companion.read(depth);
                System.out.println("far after: " + farCount(depth));
                System.out.println("setting problem [" + Companion.settingProblem() + "]");
                break;
            }
            case "seated": {
                SkeletonFrame skeletons = new SkeletonFrame();
                Companion.read(skeletons);
                System.out.println("seated: " + call(() -> Companion.setSkeletonTracking(true,
                        false)));
                deliver(SimulatedFrames.SKELETON, 1);
                long deadline = System.nanoTime() + 10_000_000_000L;
                while (!Companion.read(skeletons) && System.nanoTime() < deadline) Thread.yield();
                for (int slot = 0; slot < SkeletonFrame.SLOTS; slot++) {
                    if (skeletons.states[slot] != SkeletonFrame.TRACKED) continue;
                    StringBuilder states = new StringBuilder();
                    for (int joint = 0; joint < SkeletonFrame.JOINTS; joint++)
                        states.append(skeletons.jointState(slot, joint));
                    System.out.println("slot " + slot + " joints " + states);
                }
                break;
            }
            case "infrared": {
                // The camera stream is the infrared one: its hand-back is logged as such.
                SimulatorControl.clearCallLog();
                SimulatorControl.deliver(0, SimulatedFrames.COLOUR);
                long deadline = System.nanoTime() + 10_000_000_000L;
                while (!SimulatorControl.callLog().contains("releaseImageFrame 0 infrared -> ")
                        && System.nanoTime() < deadline) {
                    Thread.sleep(5);
                }
                int[] image = sensor.Nui_GetImage();
                byte[] words = SimulatorControl.renderFrame(3, 1);
                int wrong = 0, grey = 0;
                for (int i = 0; i < image.length; i++) {
                    int high = words[2 * i + 1] & 0xFF;
                    if (image[i] != (0xFF000000 | high * 0x010101)) wrong++;
                    if (high != 0) grey++;
                }
                System.out.println("infrared: " + wrong + " pixels wrong, " + grey + " not black");
                System.out.println("setting problem [" + Companion.settingProblem() + "]");
                break;
            }
            case "switch":
                switchCamera(sensor);
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    // Colour, infrared, infrared again, colour: each switch made while the sensor runs, then a
    // depth and a camera frame delivered, and what came of it printed: what the call said,
    // the runtime's calls in between, and the frames the library and the companion hand out
    // against the simulator's own rendering of the camera frame of that number.
    static void switchCamera(Torvexa sensor) throws Exception {
        ColorFrame colour = new ColorFrame();
        DepthFrame depth = new DepthFrame(true);
        Companion.read(colour);
        Companion.read(depth);
        System.out.println("infrared at the start: " + Companion.infrared());
        String[][] steps = {{"start", null}, {"infrared", "true"}, {"infrared again", "true"},
            {"colour", "false"}};
        for (String[] step : steps) {
            SimulatorControl.clearCallLog();
            String said = step[1] == null ? "ok"
                    : call(() -> Companion.setInfrared(Boolean.parseBoolean(step[1])));
            StringBuilder opens = new StringBuilder();
            for (String line : SimulatorControl.callLog().split("\n")) {
                if (!line.isEmpty()) opens.append('[').append(line).append(']');
            }
            boolean infrared = Companion.infrared();
            SimulatorControl.clearCallLog();
            SimulatorControl.deliver(0, SimulatedFrames.DEPTH | SimulatedFrames.COLOUR);
            String released = "releaseImageFrame 0 " + (infrared ? "infrared" : "color") + " -> ";
            long deadline = System.nanoTime() + 10_000_000_000L;
            while (!(SimulatorControl.callLog().contains(released)
                    && SimulatorControl.callLog().contains("releaseImageFrame 0 depth -> "))
                    && System.nanoTime() < deadline) {
                Thread.sleep(5);
            }
            boolean read = Companion.read(colour) & Companion.read(depth);
            int[] expected = infrared ? infraredImage((int) colour.number)
                    : SimulatedFrames.colourImage((int) colour.number);
            int[] image = sensor.Nui_GetImage();
            int wrong = 0, companionWrong = 0, own = 0;
            for (int i = 0; i < expected.length; i++) {
                if (image[i] != expected[i]) wrong++;
                if (colour.pixels[i] != expected[i]) companionWrong++;
                if (depth.colorIndex[i] == i) own++;
            }
            System.out.println(step[0] + ": " + said + ", runtime calls " + opens + ", read "
                    + read + ", camera frame " + colour.number + (infrared ? " infrared" : " colour")
                    + ", image " + wrong + " wrong, companion's " + companionWrong
                    + " wrong, mapped to their own place " + own);
        }
    }

    // What Nui_GetImage shows for infrared frame `number`: the words' high byte as an opaque grey.
    static int[] infraredImage(int number) {
        byte[] words = SimulatorControl.renderFrame(3, number);
        int[] image = new int[SimulatedFrames.PIXEL_COUNT];
        for (int i = 0; i < image.length; i++) {
            image[i] = 0xFF000000 | (words[2 * i + 1] & 0xFF) * 0x010101;
        }
        return image;
    }

    static int farCount(DepthFrame depth) {
        int far = 0;
        for (short mm : depth.millimetres) {
            if (mm == DepthFrame.TOO_FAR) far++;
        }
        return far;
    }
}
