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
 * and the torn ones. With "switching", a thread meanwhile switches the camera between colour
 * and infrared every few milliseconds: the colour reader then takes either stamp, and every
 * fetch, lock and hand-back of a camera frame must still succeed (the simulator refuses those
 * of a frame from before a reopen); prints the switches and the camera calls that failed.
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
        boolean switching = args.length > 1 && args[1].equals("switching");
        Thread[] readers = {
            new Thread(() -> readDepth(end)), new Thread(() -> readDepth(end)),
            new Thread(() -> readColour(end)), new Thread(() -> readSkeletons(end)),
            new Thread(() -> {
                if (switching) switchCamera(end);
            }),
        };
        for (Thread reader : readers) reader.start();
        for (Thread reader : readers) reader.join();
        System.out.println("reads " + READS.get() + " torn " + TORN.get());
        if (switching) {
            System.out.println("switches " + SWITCHES.get() + " failed camera calls "
                    + FAILED.get());
        }
    }

    static final AtomicLong SWITCHES = new AtomicLong(), FAILED = new AtomicLong();

    static void switchCamera(long end) {
        boolean infrared = false;
        SimulatorControl.clearCallLog();
        while (System.nanoTime() < end) {
            infrared = !infrared;
            Companion.setInfrared(infrared);
            SWITCHES.incrementAndGet();
            try {
                Thread.sleep(4);
            } catch (InterruptedException e) {
                return;
            }
            // The lines since the last look; a camera call on a frame of an earlier open fails
            // with 0x80070057.
            String log = SimulatorControl.callLog();
            SimulatorControl.clearCallLog();
            for (String line : log.split("\n")) {
                if ((line.contains(" color ") || line.contains(" infrared "))
                        && !line.endsWith("-> 0x00000000") && !line.contains("-> 0x83010001")
                        && !line.startsWith("unlockFrame")) {
                    if (FAILED.incrementAndGet() <= 5) System.out.println("failed: " + line);
                }
            }
        }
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
            // A stamped colour frame k is k everywhere; an infrared one k's low byte as a grey.
            int pixel = 0xFF000000 | (int) (frame.number & 0xFFFFFF);
            if (frame.pixels[0] == (0xFF000000 | (int) (frame.number & 0xFF) * 0x010101)) {
                pixel = frame.pixels[0];
            }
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
