package torvexa.bench;

import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import torvexa.Torvexa;

/**
 * Times the getters against what the same result costs in pure Java, in one JVM, while the
 * worker converts simulated frames: each image getter against a new int[307200] filled by
 * System.arraycopy from a prepared array, and getFigure against building six float[21][5]
 * with explicit loops and System.arraycopy. Rounds of the two alternate; the medians of the
 * per-call times are compared.
 *
 * <p>Usage: GetterBenchmark [rounds] [calls per round]
 */
public final class GetterBenchmark {
    private static final int PIXEL_COUNT = 640 * 480;
    private static volatile Object sink;

    private GetterBenchmark() {}

    public static void main(String[] args) throws InterruptedException {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 41;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 100;
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        Thread.sleep(300); // the first frames arrive

        int[] prepared = new int[PIXEL_COUNT];
        Arrays.fill(prepared, 0xFF123456);
        Supplier<Object> copy = () -> {
            int[] image = new int[PIXEL_COUNT];
            System.arraycopy(prepared, 0, image, 0, PIXEL_COUNT);
            return image;
        };
        float[] table = new float[6 * 21 * 5];
        Arrays.fill(table, 0.5f);
        float[][][] joints = new float[6][][];
        Supplier<Object> build = () -> {
            for (int slot = 0; slot < 6; slot++) {
                float[][] skeleton = new float[21][];
                for (int row = 0; row < 21; row++) {
                    float[] values = new float[5];
                    System.arraycopy(table, (slot * 21 + row) * 5, values, 0, 5);
                    skeleton[row] = values;
                }
                joints[slot] = skeleton;
            }
            return joints;
        };

        String[] names = {"Nui_GetImage", "Nui_GetDepth", "Nui_GetMask ", "getFigure   "};
        List<Supplier<Object>> subjects = Arrays.asList(torvexa::Nui_GetImage, torvexa::Nui_GetDepth,
                torvexa::Nui_GetMask, () -> {
                    torvexa.getFigure();
                    return torvexa.joints;
                });
        List<Supplier<Object>> baselines = Arrays.asList(copy, copy, copy, build);
        int[] callsPerRound = {calls, calls, calls, calls * 20};
        double[] goals = {1.35, 1.35, 1.35, 14.0};
        // Everything warmed up (compiled) first; then every round times each getter and its
        // pure-Java equivalent in turn, so that drift affects all alike.
        for (int pass = 0; pass < 3; pass++) {
            for (int i = 0; i < names.length; i++) {
                for (int k = 0; k < 10 * callsPerRound[i]; k++) {
                    sink = subjects.get(i).get();
                    sink = baselines.get(i).get();
                }
            }
        }
        double[][] subjectTimes = new double[names.length][rounds];
        double[][] baselineTimes = new double[names.length][rounds];
        for (int round = 0; round < rounds; round++) {
            for (int i = 0; i < names.length; i++) {
                subjectTimes[i][round] = time(subjects.get(i), callsPerRound[i]);
                baselineTimes[i][round] = time(baselines.get(i), callsPerRound[i]);
            }
        }
        System.out.println("median time per call over " + rounds + " rounds, against the"
                + " pure-Java equivalent in the same run:");
        for (int i = 0; i < names.length; i++) {
            double a = median(subjectTimes[i]);
            double b = median(baselineTimes[i]);
            System.out.printf("  %s %8.1f us, pure Java %8.1f us: %.2fx (goal <= %.2fx)%n",
                    names[i], a, b, a / b, goals[i]);
        }
    }

    static double time(Supplier<Object> work, int calls) {
        long start = System.nanoTime();
        for (int i = 0; i < calls; i++)
            sink = work.get();
        return (System.nanoTime() - start) / 1000.0 / calls;
    }

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
