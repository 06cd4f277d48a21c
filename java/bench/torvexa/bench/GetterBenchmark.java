package torvexa.bench;

import java.util.Arrays;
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

        System.out.println("median time per call over " + rounds + " rounds of " + calls
            + " calls, against the pure-Java equivalent in the same run:");
        compare("Nui_GetImage", torvexa::Nui_GetImage, copy, rounds, calls, 1.35);
        compare("Nui_GetDepth", torvexa::Nui_GetDepth, copy, rounds, calls, 1.35);
        compare("Nui_GetMask ", torvexa::Nui_GetMask, copy, rounds, calls, 1.35);
        compare("getFigure   ", () -> {
            torvexa.getFigure();
            return torvexa.joints;
        }, build, rounds, calls * 20, 14.0);
    }

    static void compare(String name, Supplier<Object> subject, Supplier<Object> baseline,
        int rounds, int calls, double goal) {
        for (int i = 0; i < 20 * calls; i++) { // warm-up: both compiled
            sink = subject.get();
            sink = baseline.get();
        }
        double[] subjectTimes = new double[rounds];
        double[] baselineTimes = new double[rounds];
        for (int round = 0; round < rounds; round++) {
            subjectTimes[round] = time(subject, calls);
            baselineTimes[round] = time(baseline, calls);
        }
        double a = median(subjectTimes);
        double b = median(baselineTimes);
        System.out.printf(
            "  %s %8.1f us, pure Java %8.1f us: %.2fx (goal <= %.2fx)%n", name, a, b, a / b, goal);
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
