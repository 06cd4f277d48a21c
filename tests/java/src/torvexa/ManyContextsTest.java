package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.HashSet;
import java.util.Set;
import org.junit.jupiter.api.Test;
import torvexa.testing.SensorIndex;
import torvexa.testing.SimulatedFrames;
import torvexa.testing.SimulatorControl;

/** Each init builds a further context with its own sensor, worker and buffers. */
class ManyContextsTest {
    private static final int CONTEXTS = 32;

    static long residentKilobytes() throws Exception {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("\\D", ""));
        }
        return -1;
    }

    @Test
    void thirtyTwoContextsEachReadTheirOwn() throws Exception {
        long before = residentKilobytes();
        Torvexa[] objects = new Torvexa[CONTEXTS];
        int[] indices = new int[CONTEXTS];
        Set<Long> addresses = new HashSet<>();
        for (int k = 0; k < CONTEXTS; k++) {
            indices[k] = SensorIndex.configureNext("frameRate=manual");
            SimulatorControl.clearCallLog();
            objects[k] = new Torvexa();
            objects[k].init();
            assertTrue(SimulatorControl.callLog().contains("enableSkeletonTracking " + indices[k]
                    + " handle 0 -> 0x00000000"), "context " + k + " started its own sensor");
            addresses.add(TorvexaTest.ptrOf(objects[k]));
        }
        long after = residentKilobytes();
        assertEquals(CONTEXTS, addresses.size(), "distinct contexts");
        assertTrue(!addresses.contains(0L));
        System.out.printf("%d contexts: resident memory grew by %d kB, %.1f MB a context%n", CONTEXTS,
                after - before, (after - before) / 1024.0 / CONTEXTS);

        // Frames for one sensor reach that context only: it shows them exactly, and every
        // other context is still cleared.
        int chosen = 11;
        SimulatedFrames.deliver(indices[chosen], SimulatedFrames.ALL, 1);
        TorvexaTest.awaitJointTable(objects[chosen], SimulatedFrames.jointCodes(1));
        for (int k = 0; k < CONTEXTS; k++) {
            objects[k].getFigure();
            if (k == chosen) {
                TorvexaTest.assertShowsFrame(objects[k], 1);
                TorvexaTest.assertTables(objects[k].joints, 6, SimulatedFrames.jointCodes(1));
            } else {
                TorvexaTest.assertClearedImages(objects[k]);
                TorvexaTest.assertZeroTables(objects[k].joints, 6);
            }
        }
        assertNotEquals(TorvexaTest.ptrOf(objects[0]), TorvexaTest.ptrOf(objects[1]));
    }
}
