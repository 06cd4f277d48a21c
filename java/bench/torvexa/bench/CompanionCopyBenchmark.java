package torvexa.bench;

import java.util.Arrays;
import torvexa.ColorFrame;
import torvexa.Companion;
import torvexa.DepthFrame;
import torvexa.SkeletonFrame;
import torvexa.Torvexa;

/**
 * Times the companion's reads into the caller's arrays against System.arraycopy of the same
 * bytes between Java arrays, in one JVM, while the library takes simulated frames through the
 * companion runtime: the depth frame (millimetres and players), the depth frame with its colour
 * index, the colour image, and the skeleton frame (its record, then its fields decoded in Java;
 * the baseline copies the record only). Each read is made to copy by forgetting the frame held.
 * Rounds of a read and its baseline alternate; the median of the rounds' ratios is printed.
 *
 * <p>Run it with the companion loaded: {@code -Dtorvexa.runtime=<recording runtime>}.
 *
 * <p>Usage: CompanionCopyBenchmark [rounds] [calls per round]
 */
public final class CompanionCopyBenchmark {
    private static final int PIXELS = 640 * 480;

    private interface Work {
        void run();
    }

    private CompanionCopyBenchmark() {}

    public static void main(String[] args) throws InterruptedException {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 41;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 50;
        Torvexa torvexa = new Torvexa();
        torvexa.init();

        DepthFrame depth = new DepthFrame();
        DepthFrame mapped = new DepthFrame(true);
        ColorFrame colour = new ColorFrame();
        SkeletonFrame skeletons = new SkeletonFrame();
        // A kind is kept from its first read on: ask for each, then wait for frames of each.
        Companion.read(depth);
        Companion.read(mapped);
        Companion.read(colour);
        Companion.read(skeletons);
        long deadline = System.currentTimeMillis() + 10_000;
        while (!(haveFrames(mapped) && Companion.read(colour) && Companion.read(skeletons))) {
            if (System.currentTimeMillis() > deadline) {
                System.out.println("  no frames reached the companion: not measured");
                return;
            }
            Thread.sleep(20);
            colour.number = -1;
            skeletons.number = -1;
        }
        if (!mapped.mapped) System.out.println("  (the depth frames carry no mapping yet)");

        short[] shortsFrom = new short[PIXELS], shortsTo = new short[PIXELS];
        byte[] bytesFrom = new byte[PIXELS], bytesTo = new byte[PIXELS];
        int[] intsFrom = new int[PIXELS], intsTo = new int[PIXELS];
        int recordBytes = 2664; // the runtime's skeleton frame record, which the native copies
        byte[] recordFrom = new byte[recordBytes], recordTo = new byte[recordBytes];
        Arrays.fill(shortsFrom, (short) 1234);
        Arrays.fill(bytesFrom, (byte) 1);
        Arrays.fill(intsFrom, 0xFF123456);

        String[] names = {"depth            ", "depth, colour index", "colour           ",
                "skeletons        "};
        Work[] reads = {
            () -> { depth.number = -1; Companion.read(depth); },
            () -> { mapped.number = -1; Companion.read(mapped); },
            () -> { colour.number = -1; Companion.read(colour); },
            () -> { skeletons.number = -1; Companion.read(skeletons); },
        };
        Work[] copies = {
            () -> {
                System.arraycopy(shortsFrom, 0, shortsTo, 0, PIXELS);
                System.arraycopy(bytesFrom, 0, bytesTo, 0, PIXELS);
            },
            () -> {
                System.arraycopy(shortsFrom, 0, shortsTo, 0, PIXELS);
                System.arraycopy(bytesFrom, 0, bytesTo, 0, PIXELS);
                System.arraycopy(intsFrom, 0, intsTo, 0, PIXELS);
            },
            () -> System.arraycopy(intsFrom, 0, intsTo, 0, PIXELS),
            () -> System.arraycopy(recordFrom, 0, recordTo, 0, recordBytes),
        };
        int[] callsPerRound = {calls, calls, calls, calls * 20};
        for (int pass = 0; pass < 3; pass++) {
            for (int i = 0; i < reads.length; i++) {
                time(reads[i], 10 * callsPerRound[i]);
                time(copies[i], 10 * callsPerRound[i]);
            }
        }
        double[][] ratios = new double[reads.length][rounds];
        double[][] readTimes = new double[reads.length][rounds];
        double[][] copyTimes = new double[reads.length][rounds];
        for (int round = 0; round < rounds; round++) {
            for (int i = 0; i < reads.length; i++) {
                readTimes[i][round] = time(reads[i], callsPerRound[i]);
                copyTimes[i][round] = time(copies[i], callsPerRound[i]);
                ratios[i][round] = readTimes[i][round] / copyTimes[i][round];
            }
        }
        System.out.println("median over " + rounds + " alternating rounds, against"
                + " System.arraycopy of the same bytes in the same run:");
        for (int i = 0; i < reads.length; i++) {
            System.out.printf("  %s %8.1f us, arraycopy %8.1f us: %.2fx%n", names[i],
                    median(readTimes[i]), median(copyTimes[i]), median(ratios[i]));
        }
    }

    private static boolean haveFrames(DepthFrame frame) {
        frame.number = -1;
        return Companion.read(frame) && frame.mapped;
    }

    private static double time(Work work, int calls) {
        long start = System.nanoTime();
        for (int i = 0; i < calls; i++)
            work.run();
        return (System.nanoTime() - start) / 1000.0 / calls;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
