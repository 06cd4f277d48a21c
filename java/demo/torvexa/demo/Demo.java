package torvexa.demo;

import torvexa.Torvexa;

/**
 * Starts the sensor (or the simulated one) and prints what the getters return: the shapes of
 * the arrays and how much of each image holds data, for a few frames.
 */
public final class Demo {
    private Demo() {}

    public static void main(String[] args) throws InterruptedException {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 3;
        System.out.println("Torvexa demo on a " + Torvexa.jvmBitness() + "-bit JVM");
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        for (int round = 1; round <= rounds; round++) {
            Thread.sleep(200);
            torvexa.getFigure();
            System.out.println("round " + round + ":");
            System.out.println("  Nui_GetImage " + describe(torvexa.Nui_GetImage()));
            System.out.println("  Nui_GetDepth " + describe(torvexa.Nui_GetDepth()));
            System.out.println("  Nui_GetMask  " + describe(torvexa.Nui_GetMask()));
            System.out.println("  getFigure    " + describeJoints(torvexa.joints));
        }
    }

    static String describe(int[] image) {
        int opaque = 0;
        int nonZero = 0;
        for (int pixel : image) {
            if (pixel != 0) nonZero++;
            if ((pixel >>> 24) == 0xFF) opaque++;
        }
        return "int[" + image.length + "]: " + nonZero + " non-zero pixels, " + opaque + " opaque";
    }

    static String describeJoints(float[][][] joints) {
        StringBuilder text = new StringBuilder("float[" + joints.length + "][");
        text.append(joints[0].length).append("][").append(joints[0][0].length).append("]:");
        for (int slot = 0; slot < joints.length; slot++) {
            float[] position = joints[slot][20];
            text.append(String.format(" slot %d state %.0f id %.0f;", slot, position[3], position[4]));
        }
        return text.toString();
    }
}
