package torvexa.testing;

import torvexa.ColorFrame;
import torvexa.Companion;
import torvexa.DepthFrame;
import torvexa.SkeletonFrame;
import torvexa.Space;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own whose runtime is the companion, over the simulated sensor with
 * frames delivered by hand: reads each kind of frame through {@link Companion} and prints, per
 * kind, how its values compare with the simulated runtime's own rendering of that frame and with
 * what the library made of the same frame (the player mask, the joint table).
 */
public final class CompanionProbe {
    private CompanionProbe() {}

    public static void main(String[] args) throws Exception {
        Torvexa sensor = new Torvexa();
        sensor.init();
        DepthFrame depth = new DepthFrame(true);
        ColorFrame colour = new ColorFrame();
        SkeletonFrame skeletons = new SkeletonFrame();
        System.out.println("before any frame: " + Companion.read(depth) + " "
                + Companion.read(colour) + " " + Companion.read(skeletons));

        // Depth first, so that the colour frame's mask is made with this depth frame's mapping.
        SimulatedFrames.deliver(0, SimulatedFrames.DEPTH, 1);
        SimulatedFrames.deliver(0, SimulatedFrames.COLOUR, 1);
        SimulatedFrames.deliver(0, SimulatedFrames.SKELETON, 1);
        System.out.println("depth read: " + Companion.read(depth) + " number " + depth.number
                + " mapped " + depth.mapped);
        System.out.println("colour read: " + Companion.read(colour) + " number " + colour.number);
        // The skeleton frame is kept just after the smoothing call that the log shows.
        long deadline = System.nanoTime() + 10_000_000_000L;
        boolean read = false;
        while (!read && System.nanoTime() < deadline) read = Companion.read(skeletons);
        System.out.println("skeletons read: " + read + " number " + skeletons.number);
        System.out.println("read again: " + Companion.read(depth) + " " + Companion.read(colour)
                + " " + Companion.read(skeletons));

        int[] words = SimulatedFrames.depthWords((int) depth.number);
        int wrong = 0, players = 0;
        for (int i = 0; i < words.length; i++) {
            if (depth.millimetres[i] != words[i] >>> 3 || depth.players[i] != (words[i] & 7)) {
                wrong++;
            }
            if (depth.players[i] != 0) players++;
        }
        System.out.println("depth: " + wrong + " pixels wrong, " + players + " on players");

        int[] rendered = SimulatedFrames.colourImage((int) colour.number);
        wrong = 0;
        for (int i = 0; i < rendered.length; i++) {
            if (colour.pixels[i] != rendered[i]) wrong++;
        }
        System.out.println("colour: " + wrong + " pixels wrong");

        // The library's mask holds the colour each depth pixel maps to: the same colour pixel,
        // read in one pass with the image, so of this frame where it comes at or before the
        // depth pixel and of the frame before (none: black) where it comes after.
        int[] mask = sensor.Nui_GetMask();
        int inside = 0;
        wrong = 0;
        for (int i = 0; i < mask.length; i++) {
            int at = depth.colorIndex[i];
            if (at < 0) continue;
            inside++;
            int expected = at <= i ? colour.pixels[at] & 0xFFFFFF : 0;
            if ((mask[i] & 0xFFFFFF) != expected) wrong++;
        }
        System.out.println("mapping: " + wrong + " of " + inside + " mapped pixels unlike the mask");

        // Each joint in metres, projected as the library projects joints, lands in the cell of
        // the library's joint table, at its packed depth.
        sensor.getFigure();
        int joints = 0;
        wrong = 0;
        int[] pixel = new int[2];
        for (int slot = 0; slot < SkeletonFrame.SLOTS; slot++) {
            if (skeletons.states[slot] != SkeletonFrame.TRACKED) continue;
            if (skeletons.trackingIds[slot] != (long) sensor.joints[slot][20][4]) wrong++;
            for (int joint = 0; joint < SkeletonFrame.JOINTS; joint++) {
                float x = skeletons.x(slot, joint), y = skeletons.y(slot, joint);
                float z = skeletons.z(slot, joint);
                if (!Space.depthPixelOf(x, y, z, pixel)) continue;
                joints++;
                float[] row = sensor.joints[slot][joint];
                if (pixel[0] / 2 != Math.round(row[0] * 320) || pixel[1] / 2 != Math.round(row[1] * 240)
                        || (int) (z * 1000f) * 8 % 65536 != (int) row[2]
                        || skeletons.jointState(slot, joint) != (int) row[3]) {
                    wrong++;
                }
            }
        }
        System.out.println("skeletons: " + wrong + " of " + joints + " joints unlike the table");

        SimulatedFrames.deliver(0, SimulatedFrames.DEPTH | SimulatedFrames.COLOUR, 1);
        long before = depth.number;
        System.out.println("next depth: " + Companion.read(depth) + " " + (depth.number - before));
    }
}
