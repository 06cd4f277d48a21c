package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.HashSet;
import java.util.Set;
import org.junit.jupiter.api.Test;
import torvexa.testing.Simulator;

/** Each init builds a further context with its own sensor, worker and buffers. */
class ManyContextsTest {
    private static final int CONTEXTS = 32;
    private static final int FIRST_SENSOR = 16;  // other tests' contexts hold the sensors below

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
        Set<Long> addresses = new HashSet<>();
        for (int k = 0; k < CONTEXTS; k++) {
            // Context k starts sensor FIRST_SENSOR + k: every sensor before it reports "not ready".
            int index = FIRST_SENSOR + k;
            StringBuilder settings = new StringBuilder("frameRate=manual;sensors=" + (index + 1));
            for (int i = 0; i < index; i++) settings.append(";status.").append(i).append("=initialising");
            assertEquals(0, Simulator.configure(settings.toString()));
            Simulator.clearCallLog();
            objects[k] = new Torvexa();
            objects[k].init();
            assertTrue(Simulator.callLog().contains("enableSkeletonTracking " + index + " handle 0 -> 0x00000000"),
                    "context " + k + " started its own sensor");
            addresses.add(TorvexaTest.ptrOf(objects[k]));
        }
        long after = residentKilobytes();
        assertEquals(CONTEXTS, addresses.size(), "distinct contexts");
        assertTrue(!addresses.contains(0L));
        System.out.printf("%d contexts: resident memory grew by %d kB, %.1f MB a context%n", CONTEXTS,
                after - before, (after - before) / 1024.0 / CONTEXTS);

        // Frames for one sensor reach that context only.
        int chosen = 11;
        Simulator.clearCallLog();
        assertEquals(0, Simulator.deliver(FIRST_SENSOR + chosen, 0b011));
        TorvexaTest.waitForLog("releaseImageFrame " + (FIRST_SENSOR + chosen) + " color");
        for (int k = 0; k < CONTEXTS; k++) {
            boolean hasImage = SceneTest.opaqueCount(objects[k].Nui_GetImage()) == 640 * 480;
            assertEquals(k == chosen, hasImage, "context " + k);
        }
        assertNotEquals(TorvexaTest.ptrOf(objects[0]), TorvexaTest.ptrOf(objects[1]));
    }
}
