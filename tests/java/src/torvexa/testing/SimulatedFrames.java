package torvexa.testing;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * Frames delivered by hand (frameRate=manual), and what the getters must then show, worked out
 * from the simulated runtime's own rendering of the frame (simulatorRenderFrame, as a sensor
 * created with the settings in force delivers it) and the conversions that the class
 * documents, never from the library itself.
 */
public final class SimulatedFrames {
    public static final int PIXEL_COUNT = 640 * 480;
    /** The streams, as simulatorDeliver takes them. */
    public static final int DEPTH = 0b001, COLOUR = 0b010, SKELETON = 0b100, ALL = 0b111;

    // The runtime's skeleton frame record: the slots from byte 48, 436 bytes each, with the
    // tracking state at 0, the id at 4 and the 20 joint states at 352.
    private static final int SLOTS_OFFSET = 48, SLOT_BYTES = 436, ID = 4, JOINT_STATES = 352;

    private SimulatedFrames() {}

    private static ByteBuffer rendered(int stream, int frameNumber) {
        byte[] bytes = SimulatorControl.renderFrame(stream, frameNumber);
        if (bytes == null) throw new IllegalArgumentException("no frame " + frameNumber);
        return ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
    }

    /** The 16-bit words of depth frame {@code frameNumber}: millimetres × 8 + player index. */
    public static int[] depthWords(int frameNumber) {
        ByteBuffer bytes = rendered(0, frameNumber);
        int[] words = new int[PIXEL_COUNT];
        for (int i = 0; i < PIXEL_COUNT; i++) words[i] = bytes.getShort() & 0xFFFF;
        return words;
    }

    /** A depth word in grey: 255 minus its high byte, opaque; opaque black for a zero high byte. */
    public static int grey(int word) {
        int high = word >>> 8;
        return high == 0 ? 0xFF000000 : 0xFF000000 | (255 - high) * 0x010101;
    }

    /** What Nui_GetDepth shows for depth frame {@code frameNumber}. */
    public static int[] depthImage(int frameNumber) {
        int[] image = depthWords(frameNumber);
        for (int i = 0; i < PIXEL_COUNT; i++) image[i] = grey(image[i]);
        return image;
    }

    /** What Nui_GetImage shows for colour frame {@code frameNumber}: words 0x00RRGGBB, opaque. */
    public static int[] colourImage(int frameNumber) {
        ByteBuffer bytes = rendered(1, frameNumber);
        int[] image = new int[PIXEL_COUNT];
        for (int i = 0; i < PIXEL_COUNT; i++) image[i] = bytes.getInt() | 0xFF000000;
        return image;
    }

    /**
     * The alpha of Nui_GetMask for depth frame {@code frameNumber}: 0xFF where the word has a
     * player index, 0 elsewhere.
     */
    public static int[] maskAlpha(int frameNumber) {
        int[] alpha = depthWords(frameNumber);
        for (int i = 0; i < PIXEL_COUNT; i++) alpha[i] = (alpha[i] & 7) != 0 ? 0xFF : 0;
        return alpha;
    }

    /**
     * Columns 3 and 4 of the joint table for skeleton frame {@code frameNumber}, read from the
     * runtime's record: {@code codes[slot][row]} is {state, id}; rows 0 to 19 hold the joint
     * states and 0, row 20 the skeleton's tracking state and its tracking id.
     */
    public static float[][][] jointCodes(int frameNumber) {
        ByteBuffer frame = rendered(2, frameNumber);
        float[][][] codes = new float[6][21][2];
        for (int slot = 0; slot < 6; slot++) {
            int record = SLOTS_OFFSET + slot * SLOT_BYTES;
            for (int joint = 0; joint < 20; joint++) {
                codes[slot][joint][0] = frame.getInt(record + JOINT_STATES + 4 * joint);
            }
            codes[slot][20][0] = frame.getInt(record);
            codes[slot][20][1] = frame.getInt(record + ID) & 0xFFFFFFFFL;
        }
        return codes;
    }

    /**
     * Empties the call log, makes one frame of each of {@code streams} ready on the sensors of
     * {@code index} and waits until the workers of {@code contexts} contexts on that index have
     * handed it back (see {@link #awaitHandBack}).
     */
    public static void deliver(int index, int streams, int contexts) throws InterruptedException {
        SimulatorControl.clearCallLog();
        int result = SimulatorControl.deliver(index, streams);
        if (result != 0) throw new AssertionError("simulatorDeliver " + index + " gave " + result);
        awaitHandBack(index, streams, contexts);
    }

    /**
     * Waits up to 10 s until the call log shows, for each of {@code streams}, {@code contexts}
     * workers done with a frame of sensor {@code index}. An image is published before its frame
     * is released, so the getters show it then; the joint table is published just after the
     * smoothSkeletonFrame call that the log shows, so a reader of it must still wait for it.
     */
    public static void awaitHandBack(int index, int streams, int contexts)
            throws InterruptedException {
        String[] lines = {"releaseImageFrame " + index + " depth -> ",
            "releaseImageFrame " + index + " color -> ",
            "smoothSkeletonFrame " + index + " null -> "};
        long deadline = System.nanoTime() + 10_000_000_000L;
        for (int stream = 0; stream < 3; stream++) {
            if ((streams & (1 << stream)) == 0) continue;
            while (count(SimulatorControl.callLog(), lines[stream]) < contexts) {
                if (System.nanoTime() > deadline) {
                    throw new AssertionError("the call log lacks " + contexts + " lines \""
                            + lines[stream] + "\":\n" + SimulatorControl.callLog());
                }
                Thread.sleep(5);
            }
        }
    }

    private static int count(String log, String start) {
        int count = 0;
        for (String line : log.split("\n")) {
            if (line.startsWith(start)) count++;
        }
        return count;
    }
}
