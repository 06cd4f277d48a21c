package torvexa;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import torvexa.testing.Simulator;

/** The library in a real JVM, against the simulated sensor runtime. */
class TorvexaTest {
    private static final int PIXEL_COUNT = 640 * 480;
    private static final List<Function<Torvexa, int[]>> IMAGE_GETTERS =
            List.of(Torvexa::Nui_GetImage, Torvexa::Nui_GetDepth, Torvexa::Nui_GetMask);

    @BeforeEach
    void useManualFrames() {
        assertEquals(0, Simulator.configure("frameRate=manual"));
        Simulator.clearCallLog();
    }

    static long ptrOf(Torvexa torvexa) throws ReflectiveOperationException {
        Field field = Torvexa.class.getDeclaredField("ptr");
        field.setAccessible(true);
        return field.getLong(torvexa);
    }

    static void setPtr(Torvexa torvexa, long value) throws ReflectiveOperationException {
        Field field = Torvexa.class.getDeclaredField("ptr");
        field.setAccessible(true);
        field.setLong(torvexa, value);
    }

    static void assertClearedImages(Torvexa torvexa) {
        for (Function<Torvexa, int[]> getter : IMAGE_GETTERS) {
            int[] image = getter.apply(torvexa);
            assertEquals(PIXEL_COUNT, image.length);
            assertTrue(Arrays.stream(image).allMatch(pixel -> pixel == 0), "cleared image");
        }
    }

    static void assertZeroTables(float[][][] joints, int filled) {
        for (int slot = 0; slot < filled; slot++) {
            assertEquals(21, joints[slot].length, "rows of slot " + slot);
            for (float[] row : joints[slot]) assertArrayEquals(new float[5], row);
        }
    }

    // The call log without frame handling: workers of other tests' contexts may be fetching
    // frames at any moment.
    static String startUpLog() {
        return Arrays.stream(Simulator.callLog().split("\n"))
                .filter(line -> !line.matches("(getNext\\w+|lockFrame|unlockFrame|releaseImageFrame|"
                        + "mapDepthToColorCoordinates|smoothSkeletonFrame) .*"))
                .map(line -> line + "\n")
                .collect(Collectors.joining());
    }

    static String waitForLog(String line) throws InterruptedException {
        long deadline = System.nanoTime() + 10_000_000_000L;
        String log = Simulator.callLog();
        while (!log.contains(line + " ") && System.nanoTime() < deadline) {
            Thread.sleep(5);
            log = Simulator.callLog();
        }
        assertTrue(log.contains(line + " "), "call log has \"" + line + "\":\n" + log);
        return log;
    }

    @Test
    void initWithoutSensorStillStoresAContextWhoseGettersReturnZeros() throws Exception {
        assertEquals(0, Simulator.configure("sensors=0"));
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        assertNotEquals(0, ptrOf(torvexa));
        assertClearedImages(torvexa);
        torvexa.getFigure();
        assertZeroTables(torvexa.joints, 6);
        assertEquals("getSensorCount -> 0x00000000\n", startUpLog());
    }

    @Test
    void initStartsTheFirstReadySensorWithItsStreams() throws Exception {
        assertEquals(0, Simulator.configure("frameRate=manual;sensors=2;status.0=initialising"));
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        String expected = String.join("\n",
                "getSensorCount -> 0x00000000",
                "createSensorByIndex 0 -> 0x00000000",
                "getStatus 0 -> 0x03010001",
                "release 0 -> 0x00000000",
                "createSensorByIndex 1 -> 0x00000000",
                "getStatus 1 -> 0x00000000",
                "initialize 1 11 -> 0x00000000",
                "openImageStream 1 1 2 0 2 handle -> 0x00000000",
                "openImageStream 1 0 2 0 2 handle -> 0x00000000",
                "enableSkeletonTracking 1 handle 0 -> 0x00000000") + "\n";
        assertTrue(startUpLog().startsWith(expected), Simulator.callLog());
        assertClearedImages(torvexa);
    }

    // Contexts of other tests hold simulated sensor 0 and run workers of their own, so this
    // one starts sensor 5 (the ones before it report "not ready") and reads only its lines.
    @Test
    void workerServesDepthBeforeColourAndHandsEveryFrameBack() throws Exception {
        assertEquals(0, Simulator.configure("frameRate=manual;sensors=6;status.0=initialising;"
                + "status.1=initialising;status.2=initialising;status.3=initialising;"
                + "status.4=initialising"));
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        Simulator.clearCallLog();
        assertEquals(0, Simulator.deliver(5, 0b111));
        waitForLog("releaseImageFrame 5 color");
        String log = waitForLog("smoothSkeletonFrame 5 null");
        List<String> lines = Arrays.stream(log.split("\n"))
                .filter(line -> line.matches("\\w+ 5 .*"))
                .collect(Collectors.toList());
        List<String> expected = List.of(
                "getNextImageFrame 5 depth 0 -> 0x00000000",
                "lockFrame 5 depth 0 ptr null 0 -> 0x00000000",
                "mapDepthToColorCoordinates 5 2 2 307200 614400 -> 0x00000000",
                "unlockFrame 5 depth 0 -> 0x00000000",
                "releaseImageFrame 5 depth -> 0x00000000",
                "getNextImageFrame 5 color 0 -> 0x00000000",
                "lockFrame 5 color 0 ptr null 0 -> 0x00000000",
                "unlockFrame 5 color 0 -> 0x00000000",
                "releaseImageFrame 5 color -> 0x00000000",
                "getNextSkeletonFrame 5 0 -> 0x00000000",
                "smoothSkeletonFrame 5 null -> 0x00000000");
        assertEquals(expected, lines.subList(0, expected.size()), log);
    }

    @Test
    void twoImageCallsGiveDistinctArraysWithEqualContents() {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        for (Function<Torvexa, int[]> getter : IMAGE_GETTERS) {
            int[] first = getter.apply(torvexa);
            int[] second = getter.apply(torvexa);
            assertNotSame(first, second);
            assertArrayEquals(first, second);
            first[0] = 0x12345678;
            assertEquals(0, getter.apply(torvexa)[0], "writing a copy leaves the context alone");
        }
    }

    @Test
    void getFigureReplacesElementsZeroToFiveOnly() {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        float[][] six = new float[][] {{6f}};
        float[][] seven = new float[][] {{7f}};
        float[][] old = new float[21][5];
        old[0][0] = 42f;
        torvexa.joints = new float[][][] {old, null, null, null, null, null, six, seven};
        torvexa.getFigure();
        assertSame(six, torvexa.joints[6]);
        assertSame(seven, torvexa.joints[7]);
        assertNotSame(old, torvexa.joints[0]);
        assertEquals(42f, old[0][0], "arrays of an earlier call are not written");
        assertZeroTables(torvexa.joints, 6);
        float[][] previous = torvexa.joints[3];
        torvexa.getFigure();
        assertNotSame(previous, torvexa.joints[3]);
    }

    @Test
    void secondInitStoresAnotherContext() throws Exception {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        long first = ptrOf(torvexa);
        torvexa.init();
        long second = ptrOf(torvexa);
        assertNotEquals(0, second);
        assertNotEquals(first, second);
        assertClearedImages(torvexa);
    }

    // Java code can write ptr. Values that init did not store must never be dereferenced:
    // they read as an object without a context.
    @ParameterizedTest
    @ValueSource(longs = {0L, 1L, -1L, 0x12345678L, Long.MIN_VALUE, Long.MAX_VALUE, 16L, -16L})
    void forgedPtrReadsAsNoContext(long offset) throws Exception {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        long forged = offset == 16L || offset == -16L ? ptrOf(torvexa) + offset : offset;
        setPtr(torvexa, forged);
        assertClearedImages(torvexa);
        torvexa.getFigure();
        assertZeroTables(torvexa.joints, 6);
    }

    @Test
    void ptrOfAnEarlierContextReadsThatContext() throws Exception {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        long earlier = ptrOf(torvexa);
        torvexa.init();
        setPtr(torvexa, earlier);
        assertClearedImages(torvexa);
        torvexa.getFigure();
        assertZeroTables(torvexa.joints, 6);
    }

    // Whatever shapes the elements had, elements 0 to 5 become new float[21][5].
    @Test
    void jointsHoldingOtherShapesAreReplaced() {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        torvexa.joints = new float[][][] {new float[0][], new float[3][2], new float[21][4],
            new float[30][5], {null}, new float[1][0], new float[2][2]};
        float[][] extra = torvexa.joints[6];
        torvexa.getFigure();
        assertZeroTables(torvexa.joints, 6);
        assertSame(extra, torvexa.joints[6]);
    }

    // Many Java threads on one object, and objects whose init ran on other threads.
    @Test
    void gettersFromManyThreads() throws Exception {
        Torvexa shared = new Torvexa();
        shared.init();
        Torvexa[] ownInit = new Torvexa[4];
        Thread[] initThreads = new Thread[ownInit.length];
        for (int t = 0; t < ownInit.length; t++) {
            final int index = t;
            initThreads[t] = new Thread(() -> {
                ownInit[index] = new Torvexa();
                ownInit[index].init();
            });
            initThreads[t].start();
        }
        for (Thread thread : initThreads) thread.join();
        java.util.concurrent.atomic.AtomicReference<Throwable> failure =
                new java.util.concurrent.atomic.AtomicReference<>();
        Thread[] threads = new Thread[8];
        for (int t = 0; t < threads.length; t++) {
            final Torvexa torvexa = t % 2 == 0 ? shared : ownInit[t / 2];
            threads[t] = new Thread(() -> {
                try {
                    for (int round = 0; round < 30; round++) {
                        for (Function<Torvexa, int[]> getter : IMAGE_GETTERS) {
                            assertEquals(PIXEL_COUNT, getter.apply(torvexa).length);
                        }
                        torvexa.getFigure();
                        float[][][] joints = torvexa.joints;
                        for (int slot = 0; slot < 6; slot++) assertEquals(21, joints[slot].length);
                    }
                } catch (Throwable e) {
                    failure.compareAndSet(null, e);
                }
            });
            threads[t].start();
        }
        for (Thread thread : threads) thread.join();
        if (failure.get() != null) throw new AssertionError(failure.get());
        for (Torvexa torvexa : ownInit) assertNotEquals(0, ptrOf(torvexa));
    }

    @Test
    void nullJointsIsLeftAlone() {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        torvexa.joints = null;
        torvexa.getFigure();
        assertNull(torvexa.joints);
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 3, 5})
    void shortJointsGetTheSkeletonsTheyHaveRoomFor(int length) {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        torvexa.joints = new float[length][][];
        torvexa.getFigure();
        assertEquals(length, torvexa.joints.length);
        assertZeroTables(torvexa.joints, length);
    }
}
