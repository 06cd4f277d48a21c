package torvexa.testing;

import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import torvexa.Torvexa;

/**
 * Getter threads in a tight loop against stamped frames (every pixel and joint of frame k
 * derived from k) from a simulated sensor running fast: every returned image must hold one
 * stamp and every joint table one frame; the resident memory must stay flat after warm-up.
 * Prints getter calls a second, colour frames delivered a second and the resident memory.
 *
 * <p>Usage: LoadRun [seconds] [threads]; the simulator's settings come from TORVEXA_SIMULATOR.
 */
public final class LoadRun {
    private LoadRun() {}

    static long residentKilobytes() throws Exception {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("\\D", ""));
        }
        return -1;
    }

    static boolean oneStamp(int[] image) {
        for (int pixel : image) {
            if (pixel != image[0]) return false;
        }
        return true;
    }

    // A stamped skeleton frame puts every point of all six slots at one place and gives every
    // slot the frame number as its id.
    static boolean wholeTable(float[][][] joints) {
        for (int slot = 0; slot < 6; slot++) {
            if (joints[slot][20][4] != joints[0][20][4]) return false;
            for (float[] row : joints[slot]) {
                for (int column = 0; column < 3; column++) {
                    if (row[column] != joints[0][0][column]) return false;
                }
            }
        }
        return true;
    }

    public static void main(String[] args) throws Exception {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 60;
        int threads = args.length > 1 ? Integer.parseInt(args[1]) : 8;
        Torvexa shared = new Torvexa();
        shared.init();
        Thread.sleep(500);
        AtomicLong calls = new AtomicLong();
        AtomicInteger bad = new AtomicInteger();
        AtomicInteger newestColour = new AtomicInteger();
        long deadline = System.nanoTime() + (long) (seconds * 1e9);
        Thread[] workers = new Thread[threads];
        for (int t = 0; t < threads; t++) {
            final int first = t;
            workers[t] = new Thread(() -> {
                // Each thread its own object too, so that getFigure's stores do not race
                // another thread's reads of the same joints array.
                Torvexa own = new Torvexa();
                try {
                    java.lang.reflect.Field ptr = Torvexa.class.getDeclaredField("ptr");
                    ptr.setAccessible(true);
                    ptr.setLong(own, ptr.getLong(shared));
                } catch (ReflectiveOperationException e) {
                    throw new AssertionError(e);
                }
                for (int round = first; System.nanoTime() < deadline; round++) {
                    boolean good;
                    switch (round % 4) {
                        case 0: {
                            int[] image = own.Nui_GetImage();
                            good = oneStamp(image);
                            newestColour.accumulateAndGet(image[0] & 0xFFFFFF, Math::max);
                            break;
                        }
                        case 1: good = oneStamp(own.Nui_GetDepth()); break;
                        case 2: good = oneStamp(own.Nui_GetMask()); break;
                        default:
                            own.getFigure();
                            good = wholeTable(own.joints);
                            break;
                    }
                    if (!good && bad.incrementAndGet() <= 5) {
                        System.out.println("a copy mixed two frames (getter " + round % 4 + ")");
                    }
                    calls.incrementAndGet();
                }
            });
        }
        long start = System.nanoTime();
        int firstColour = shared.Nui_GetImage()[0] & 0xFFFFFF;
        for (Thread worker : workers) worker.start();
        Thread.sleep((long) Math.min(2000, seconds * 250));
        long warm = residentKilobytes();
        for (Thread worker : workers) worker.join();
        double elapsed = (System.nanoTime() - start) / 1e9;
        System.gc();
        long end = residentKilobytes();
        int frames = newestColour.get() - firstColour;
        System.out.printf("load in the JVM: %.1f s, %d threads: %d getter calls (%.0f a second), %d mixed%n",
                elapsed, threads, calls.get(), calls.get() / elapsed, bad.get());
        System.out.printf("colour frames delivered: %d (%.0f a second)%n", frames, frames / elapsed);
        System.out.printf("resident memory: %d kB after warm-up, %d kB at the end%n", warm, end);
        boolean flat = end - warm < 64 * 1024;
        if (!flat) System.out.println("resident memory grew");
        boolean ok = bad.get() == 0 && flat && frames > 10;
        System.out.println(ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
        System.exit(ok ? 0 : 1);
    }
}
