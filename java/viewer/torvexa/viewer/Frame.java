package torvexa.viewer;

import torvexa.Joints;
import torvexa.Torvexa;

/** One round of the four getters: what the viewer draws as one frame. */
final class Frame {
    static final int WIDTH = 640;
    static final int HEIGHT = 480;
    static final int SLOTS = 6;

    final int[] image;
    final int[] depth;
    final int[] mask;
    /** The six skeleton slots of the joint table, each float[21][5] (or null if missing). */
    final float[][][] skeletons;

    Frame(int[] image, int[] depth, int[] mask, float[][][] skeletons) {
        this.image = image;
        this.depth = depth;
        this.mask = mask;
        this.skeletons = skeletons;
    }

    /** Calls the four getters once, in the order a user's draw loop would. */
    static Frame fetch(Torvexa sensor) {
        int[] image = sensor.Nui_GetImage();
        int[] depth = sensor.Nui_GetDepth();
        int[] mask = sensor.Nui_GetMask();
        sensor.getFigure();
        float[][][] skeletons = new float[SLOTS][][];
        for (int slot = 0; slot < SLOTS && slot < sensor.joints.length; slot++) {
            skeletons[slot] = sensor.joints[slot];
        }
        return new Frame(image, depth, mask, skeletons);
    }

    /** A frame with nothing in it: what is drawn while the library could not be loaded. */
    static Frame empty() {
        int pixels = WIDTH * HEIGHT;
        return new Frame(new int[pixels], new int[pixels], new int[pixels], new float[SLOTS][][]);
    }

    /** True if all three images are all zero: what the getters return without a sensor. */
    boolean imagesEmpty() {
        return allZero(image) && allZero(depth) && allZero(mask);
    }

    private static boolean allZero(int[] pixels) {
        if (pixels == null) return true;
        for (int pixel : pixels) {
            if (pixel != 0) return false;
        }
        return true;
    }

    /** The skeleton tracking state of a slot (row 20, column 3): 0, 1 or 2. */
    int slotState(int slot) {
        float[][] skeleton = skeletons[slot];
        if (skeleton == null || skeleton.length < Joints.ROWS
                || skeleton[Joints.POSITION].length < Joints.COLUMNS) {
            return 0;
        }
        return Math.round(skeleton[Joints.POSITION][Joints.STATE]);
    }
}
