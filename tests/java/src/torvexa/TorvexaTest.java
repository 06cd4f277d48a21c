package torvexa;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import torvexa.testing.SensorIndex;
import torvexa.testing.SimulatedFrames;
import torvexa.testing.SimulatorControl;

/** The library in a real JVM, against the simulated sensor runtime. */
class TorvexaTest {
    private static final int PIXEL_COUNT = 640 * 480;
    private static final List<Function<Torvexa, int[]>> IMAGE_GETTERS =
            List.of(Torvexa::Nui_GetImage, Torvexa::Nui_GetDepth, Torvexa::Nui_GetMask);

    // No sensor unless a test takes an index of its own: contexts of earlier tests keep their
    // sensors running, and a test that shared one would see their frames.
    @BeforeEach
    void useManualFrames() {
        assertEquals(0, SimulatorControl.configure("frameRate=manual;sensors=0"));
        SimulatorControl.clearCallLog();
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

    // A new object whose init started a sensor of its own, with frame 1 of every stream
    // delivered to it and shown by every getter.
    static Torvexa startedWithFrame() throws Exception {
        int index = SensorIndex.configureNext("frameRate=manual");
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        SimulatedFrames.deliver(index, SimulatedFrames.ALL, 1);
        awaitJointTable(torvexa, SimulatedFrames.jointCodes(1));
        return torvexa;
    }

    static void assertClearedImages(Torvexa torvexa) {
        for (Function<Torvexa, int[]> getter : IMAGE_GETTERS) {
            int[] image = getter.apply(torvexa);
            assertEquals(PIXEL_COUNT, image.length);
            assertTrue(Arrays.stream(image).allMatch(pixel -> pixel == 0), "cleared image");
        }
    }

    static int[] alpha(int[] image) {
        return Arrays.stream(image).map(pixel -> pixel >>> 24).toArray();
    }

    // The images of frame number frameNumber, as the simulator renders it: colour and depth
    // pixel by pixel, the mask opaque exactly on the players of the depth frame.
    static void assertShowsFrame(Torvexa torvexa, int frameNumber) {
        assertArrayEquals(SimulatedFrames.colourImage(frameNumber), torvexa.Nui_GetImage(),
                "colour image of frame " + frameNumber);
        assertArrayEquals(SimulatedFrames.depthImage(frameNumber), torvexa.Nui_GetDepth(),
                "depth image of frame " + frameNumber);
        assertArrayEquals(SimulatedFrames.maskAlpha(frameNumber), alpha(torvexa.Nui_GetMask()),
                "mask alpha of frame " + frameNumber);
    }

    static void assertZeroTables(float[][][] joints, int filled) {
        for (int slot = 0; slot < filled; slot++) {
            assertEquals(21, joints[slot].length, "rows of slot " + slot);
            for (float[] row : joints[slot]) assertArrayEquals(new float[5], row);
        }
    }

    // Slots 0 to filled - 1 are 21 rows of 5 whose columns 3 and 4 are the codes of the
    // skeleton frame (SimulatedFrames.jointCodes).
    static void assertTables(float[][][] joints, int filled, float[][][] codes) {
        for (int slot = 0; slot < filled; slot++) {
            assertEquals(21, joints[slot].length, "rows of slot " + slot);
            for (int row = 0; row < 21; row++) {
                assertEquals(5, joints[slot][row].length, "columns of slot " + slot);
                assertArrayEquals(codes[slot][row], Arrays.copyOfRange(joints[slot][row], 3, 5),
                        "state and id of slot " + slot + " row " + row);
            }
        }
    }

    static boolean tablesMatch(float[][][] joints, float[][][] codes) {
        for (int slot = 0; slot < 6; slot++) {
            for (int row = 0; row < 21; row++) {
                float[] values = joints[slot][row];
                if (values[3] != codes[slot][row][0] || values[4] != codes[slot][row][1]) {
                    return false;
                }
            }
        }
        return true;
    }

    // The worker publishes a joint table just after the smoothSkeletonFrame call that the log
    // shows: polls, through an object of its own on the same context (torvexa.joints is left
    // alone), until the table has those codes, for up to 10 s.
    static void awaitJointTable(Torvexa torvexa, float[][][] codes) throws Exception {
        Torvexa view = new Torvexa();
        setPtr(view, ptrOf(torvexa));
        long deadline = System.nanoTime() + 10_000_000_000L;
        do {
            view.getFigure();
            if (tablesMatch(view.joints, codes)) return;
            Thread.sleep(5);
        } while (System.nanoTime() < deadline);
        assertTables(view.joints, 6, codes);
    }

    // The call log without frame handling: workers of other tests' contexts may be fetching
    // frames at any moment.
    static String startUpLog() {
        return Arrays.stream(SimulatorControl.callLog().split("\n"))
                .filter(line -> !line.matches("(getNext\\w+|lockFrame|unlockFrame|releaseImageFrame|"
                        + "mapDepthToColorCoordinates|smoothSkeletonFrame) .*"))
                .map(line -> line + "\n")
                .collect(Collectors.joining());
    }

    static String waitForLog(String line) throws InterruptedException {
        long deadline = System.nanoTime() + 10_000_000_000L;
        String log = SimulatorControl.callLog();
        while (!log.contains(line + " ") && System.nanoTime() < deadline) {
            Thread.sleep(5);
            log = SimulatorControl.callLog();
        }
        assertTrue(log.contains(line + " "), "call log has \"" + line + "\":\n" + log);
        return log;
    }

    @Test
    void initWithoutSensorStillStoresAContextWhoseGettersReturnZeros() throws Exception {
        assertEquals(0, SimulatorControl.configure("sensors=0"));
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        assertNotEquals(0, ptrOf(torvexa));
        assertClearedImages(torvexa);
        torvexa.getFigure();
        assertZeroTables(torvexa.joints, 6);
        assertEquals("getSensorCount -> 0x00000000\n", startUpLog());
    }

    // Every sensor before the started one reports "not ready" and is released again; the
    // started one opens colour, then depth, then skeleton tracking, and shows its frames.
    @Test
    void initStartsTheFirstReadySensorWithItsStreams() throws Exception {
        SensorIndex.next();  // at least one sensor before the started one
        int index = SensorIndex.configureNext("frameRate=manual");
        SimulatorControl.clearCallLog();
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        List<String> expected = new ArrayList<>(List.of("getSensorCount -> 0x00000000"));
        for (int i = 0; i < index; i++) {
            expected.addAll(List.of("createSensorByIndex " + i + " -> 0x00000000",
                    "getStatus " + i + " -> 0x03010001", "release " + i + " -> 0x00000000"));
        }
        expected.addAll(List.of(
                "createSensorByIndex " + index + " -> 0x00000000",
                "getStatus " + index + " -> 0x00000000",
                "initialize " + index + " 11 -> 0x00000000",
                "openImageStream " + index + " 1 2 0 2 handle -> 0x00000000",
                "openImageStream " + index + " 0 2 0 2 handle -> 0x00000000",
                "enableSkeletonTracking " + index + " handle 0 -> 0x00000000"));
        assertTrue(startUpLog().startsWith(String.join("\n", expected) + "\n"),
                SimulatorControl.callLog());
        assertClearedImages(torvexa);
        SimulatedFrames.deliver(index, SimulatedFrames.ALL, 1);
        assertShowsFrame(torvexa, 1);
    }

    @Test
    void workerServesDepthBeforeColourAndHandsEveryFrameBack() throws Exception {
        int index = SensorIndex.configureNext("frameRate=manual");
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        SimulatedFrames.deliver(index, SimulatedFrames.ALL, 1);
        String log = SimulatorControl.callLog();
        List<String> lines = Arrays.stream(log.split("\n"))
                .filter(line -> line.matches("\\w+ " + index + " .*"))
                .collect(Collectors.toList());
        List<String> expected = List.of(
                "getNextImageFrame " + index + " depth 0 -> 0x00000000",
                "lockFrame " + index + " depth 0 ptr null 0 -> 0x00000000",
                "mapDepthToColorCoordinates " + index + " 2 2 307200 614400 -> 0x00000000",
                "unlockFrame " + index + " depth 0 -> 0x00000000",
                "releaseImageFrame " + index + " depth -> 0x00000000",
                "getNextImageFrame " + index + " color 0 -> 0x00000000",
                "lockFrame " + index + " color 0 ptr null 0 -> 0x00000000",
                "unlockFrame " + index + " color 0 -> 0x00000000",
                "releaseImageFrame " + index + " color -> 0x00000000",
                "getNextSkeletonFrame " + index + " 0 -> 0x00000000",
                "smoothSkeletonFrame " + index + " null -> 0x00000000");
        assertEquals(expected, lines.subList(0, expected.size()), log);
    }

    @Test
    void twoImageCallsGiveDistinctArraysWithEqualContents() throws Exception {
        Torvexa torvexa = startedWithFrame();
        List<int[]> shown = List.of(SimulatedFrames.colourImage(1), SimulatedFrames.depthImage(1));
        for (int g = 0; g < IMAGE_GETTERS.size(); g++) {
            Function<Torvexa, int[]> getter = IMAGE_GETTERS.get(g);
            int[] first = getter.apply(torvexa);
            int[] second = getter.apply(torvexa);
            assertNotSame(first, second);
            assertArrayEquals(first, second);
            if (g < shown.size()) assertArrayEquals(shown.get(g), first, "getter " + g);
            int pixel = first[0];
            first[0] = ~pixel;
            assertEquals(pixel, getter.apply(torvexa)[0],
                    "writing a copy leaves the context alone");
        }
        assertArrayEquals(SimulatedFrames.maskAlpha(1), alpha(torvexa.Nui_GetMask()));
    }

    @Test
    void getFigureReplacesElementsZeroToFiveOnly() throws Exception {
        Torvexa torvexa = startedWithFrame();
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
        assertArrayEquals(new float[5], old[20], "arrays of an earlier call are not written");
        assertTables(torvexa.joints, 6, SimulatedFrames.jointCodes(1));
        float[][] previous = torvexa.joints[3];
        torvexa.getFigure();
        assertNotSame(previous, torvexa.joints[3]);
    }

    // One object, two inits, each starting a sensor of its own, and a frame for one of the two
    // sensors only. ptr as the second init left it reads the second context; the value that
    // the first init stored, written back, reads the first. Each shows the frame exactly when
    // its own sensor got it.
    @ParameterizedTest
    @ValueSource(ints = {0, 1})
    void eachInitStoresAContextOfItsOwnThatPtrKeepsReading(int delivered) throws Exception {
        Torvexa torvexa = new Torvexa();
        int[] indices = new int[2];
        long[] contexts = new long[2];
        for (int k = 0; k < 2; k++) {
            indices[k] = SensorIndex.configureNext("frameRate=manual");
            torvexa.init();
            contexts[k] = ptrOf(torvexa);
        }
        assertNotEquals(0, contexts[1]);
        assertNotEquals(contexts[0], contexts[1]);
        SimulatedFrames.deliver(indices[delivered], SimulatedFrames.ALL, 1);
        float[][][] codes = SimulatedFrames.jointCodes(1);
        for (int k = 1; k >= 0; k--) {
            setPtr(torvexa, contexts[k]);
            if (k == delivered) {
                assertShowsFrame(torvexa, 1);
                awaitJointTable(torvexa, codes);
                torvexa.getFigure();
                assertTables(torvexa.joints, 6, codes);
            } else {
                assertClearedImages(torvexa);
                torvexa.getFigure();
                assertZeroTables(torvexa.joints, 6);
            }
        }
    }

    // Java code can write ptr. Values that init did not store must never be dereferenced:
    // they read as an object without a context, although the context itself holds a frame.
    @ParameterizedTest
    @ValueSource(longs = {0L, 1L, -1L, 0x12345678L, Long.MIN_VALUE, Long.MAX_VALUE, 16L, -16L})
    void forgedPtrReadsAsNoContext(long offset) throws Exception {
        Torvexa torvexa = startedWithFrame();
        long real = ptrOf(torvexa);
        long forged = offset == 16L || offset == -16L ? real + offset : offset;
        setPtr(torvexa, forged);
        assertClearedImages(torvexa);
        torvexa.getFigure();
        assertZeroTables(torvexa.joints, 6);
        setPtr(torvexa, real);
        assertShowsFrame(torvexa, 1);
    }

    // Whatever shapes the elements had, elements 0 to 5 become new float[21][5].
    @Test
    void jointsHoldingOtherShapesAreReplaced() throws Exception {
        Torvexa torvexa = startedWithFrame();
        torvexa.joints = new float[][][] {new float[0][], new float[3][2], new float[21][4],
            new float[30][5], {null}, new float[1][0], new float[2][2]};
        float[][] extra = torvexa.joints[6];
        torvexa.getFigure();
        assertTables(torvexa.joints, 6, SimulatedFrames.jointCodes(1));
        assertSame(extra, torvexa.joints[6]);
    }

    // Many Java threads on one object, and objects whose init ran on other threads, each
    // context with frame 1 delivered: every call shows that frame.
    @Test
    void gettersFromManyThreads() throws Exception {
        int sharedIndex = SensorIndex.configureNext("frameRate=manual");
        Torvexa shared = new Torvexa();
        shared.init();
        // The four inits run at once under one setting, so they start the same index: one
        // delivery reaches all four.
        int ownIndex = SensorIndex.configureNext("frameRate=manual");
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
        SimulatedFrames.deliver(sharedIndex, SimulatedFrames.ALL, 1);
        SimulatedFrames.deliver(ownIndex, SimulatedFrames.ALL, ownInit.length);
        float[][][] codes = SimulatedFrames.jointCodes(1);
        awaitJointTable(shared, codes);
        for (Torvexa torvexa : ownInit) awaitJointTable(torvexa, codes);
        List<int[]> expected = List.of(SimulatedFrames.colourImage(1),
                SimulatedFrames.depthImage(1), SimulatedFrames.maskAlpha(1));

        java.util.concurrent.atomic.AtomicReference<Throwable> failure =
                new java.util.concurrent.atomic.AtomicReference<>();
        Thread[] threads = new Thread[8];
        for (int t = 0; t < threads.length; t++) {
            final Torvexa torvexa = t % 2 == 0 ? shared : ownInit[t / 2];
            threads[t] = new Thread(() -> {
                try {
                    for (int round = 0; round < 30; round++) {
                        assertArrayEquals(expected.get(0), torvexa.Nui_GetImage());
                        assertArrayEquals(expected.get(1), torvexa.Nui_GetDepth());
                        assertArrayEquals(expected.get(2), alpha(torvexa.Nui_GetMask()));
                        torvexa.getFigure();
                        assertTables(torvexa.joints, 6, codes);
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
    void nullJointsIsLeftAlone() throws Exception {
        Torvexa torvexa = startedWithFrame();
        torvexa.joints = null;
        torvexa.getFigure();
        assertNull(torvexa.joints);
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 3, 5})
    void shortJointsGetTheSkeletonsTheyHaveRoomFor(int length) throws Exception {
        Torvexa torvexa = startedWithFrame();
        torvexa.joints = new float[length][][];
        torvexa.getFigure();
        assertEquals(length, torvexa.joints.length);
        assertTables(torvexa.joints, length, SimulatedFrames.jointCodes(1));
    }
}
