package torvexa.testing;

import java.util.concurrent.atomic.AtomicLong;
import torvexa.ColorFrame;
import torvexa.Companion;
import torvexa.DepthFrame;
import torvexa.SkeletonFrame;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own whose runtime is the companion, over the simulated sensor's
 * stamped frames (frame k carries k everywhere, at as many frames a second as the streams
 * take): reader threads read every kind of frame for a few seconds while frames arrive, and
 * each read must be of one frame, every value of it the stamp of its number. Prints the reads
 * and the torn ones.
 */
public final class CompanionStressProbe {
    private CompanionStressProbe() {}

    static final AtomicLong READS = new AtomicLong(), TORN = new AtomicLong();

    static void torn(String what) {
        if (TORN.incrementAndGet() <= 5) System.out.println("torn: " + what);
    }

    public static void main(String[] args) throws Exception {
        Torvexa sensor = new Torvexa();
        sensor.init();
        long seconds = Long.parseLong(args[0]);
        long end = System.nanoTime() + seconds * 1_000_000_000L;
        Thread[] readers = {
            new Thread(() -> readDepth(end)), new Thread(() -> readDepth(end)),
            new Thread(() -> readColour(end)), new Thread(() -> readSkeletons(end)),
        };
        for (Thread reader : readers) reader.start();
        for (Thread reader : readers) reader.join();
        System.out.println("reads " + READS.get() + " torn " + TORN.get());
    }

    static void readDepth(long end) {
        DepthFrame frame = new DepthFrame(true);
        while (System.nanoTime() < end) {
            if (!Companion.read(frame)) continue;
            READS.incrementAndGet();
            int mm = ((int) (frame.number & 0xFF) << 8 | 1) >>> 3;
            for (int i = 0; i < DepthFrame.PIXELS; i++) {
                // The stamped mapping is the identity.
                if (frame.millimetres[i] != mm || frame.players[i] != 1
                        || (frame.mapped && frame.colorIndex[i] != i)) {
                    torn("depth " + frame.number + " pixel " + i);
                    break;
                }
            }
        }
    }

    static void readColour(long end) {
        ColorFrame frame = new ColorFrame();
        while (System.nanoTime() < end) {
            if (!Companion.read(frame)) continue;
            READS.incrementAndGet();
            int pixel = 0xFF000000 | (int) (frame.number & 0xFFFFFF);
            for (int i = 0; i < ColorFrame.PIXELS; i++) {
                if (frame.pixels[i] != pixel) {
                    torn("colour " + frame.number + " pixel " + i);
                    break;
                }
            }
        }
    }

    static void readSkeletons(long end) {
        SkeletonFrame frame = new SkeletonFrame();
        while (System.nanoTime() < end) {
            if (!Companion.read(frame)) continue;
            READS.incrementAndGet();
            long k = frame.number;
            float x = 0.001f * (k % 500);
            for (int slot = 0; slot < SkeletonFrame.SLOTS; slot++) {
                if (frame.trackingIds[slot] != k || frame.x(slot, 19) != x
                        || frame.positions[3 * slot] != x) {
                    torn("skeleton " + k + " slot " + slot);
                    break;
                }
            }
        }
    }
}
