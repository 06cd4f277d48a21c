package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import org.junit.jupiter.api.Test;
import torvexa.testing.Simulator;

/** The simulated scene through the getters: what a user draws. */
class SceneTest {
    private static final int PIXEL_COUNT = 640 * 480;

    // Contexts of other tests hold the simulated sensors 0 to 5 and run workers of their own:
    // each test here starts a sensor of its own (the ones before it report "not ready").
    static Torvexa startSensor(int index, String settings) {
        StringBuilder text = new StringBuilder(settings + ";sensors=" + (index + 1));
        for (int i = 0; i < index; i++) text.append(";status.").append(i).append("=initialising");
        assertEquals(0, Simulator.configure(text.toString()));
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        return torvexa;
    }

    static int[] depthWords(int frameNumber) {
        ByteBuffer bytes = ByteBuffer.wrap(Simulator.renderFrame(0, frameNumber))
                .order(ByteOrder.LITTLE_ENDIAN);
        int[] words = new int[PIXEL_COUNT];
        for (int i = 0; i < PIXEL_COUNT; i++) words[i] = bytes.getShort() & 0xFFFF;
        return words;
    }

    static int grey(int word) {
        int high = word >>> 8;
        return high == 0 ? 0xFF000000 : 0xFF000000 | (255 - high) * 0x010101;
    }

    // One frame of each stream, by hand: every getter shows exactly what those frames give.
    @Test
    void gettersShowTheDeliveredFrames() throws Exception {
        Torvexa torvexa = startSensor(6, "frameRate=manual");
        Simulator.clearCallLog();
        assertEquals(0, Simulator.deliver(6, 0b111));
        TorvexaTest.waitForLog("releaseImageFrame 6 color");
        TorvexaTest.waitForLog("smoothSkeletonFrame 6 null");

        int[] words = depthWords(1);
        ByteBuffer colour = ByteBuffer.wrap(Simulator.renderFrame(1, 1)).order(ByteOrder.LITTLE_ENDIAN);
        int[] image = torvexa.Nui_GetImage();
        int[] depth = torvexa.Nui_GetDepth();
        int[] mask = torvexa.Nui_GetMask();
        int players = 0;
        for (int i = 0; i < PIXEL_COUNT; i++) {
            assertEquals(grey(words[i]), depth[i], "depth pixel " + i);
            assertEquals(colour.getInt() | 0xFF000000, image[i], "colour pixel " + i);
            boolean player = (words[i] & 7) != 0;
            assertEquals(player ? 0xFF : 0x00, mask[i] >>> 24, "mask alpha " + i);
            if (player) players++;
        }
        assertTrue(players > 1000, "people in the scene: " + players);

        // Every tracked joint, scaled to the depth image, lies on a player's pixel.
        torvexa.getFigure();
        int tracked = 0;
        for (float[][] skeleton : Arrays.copyOf(torvexa.joints, 6)) {
            if (skeleton[20][3] != 2.0f) continue;
            tracked++;
            for (int joint = 0; joint < 20; joint++) {
                if (skeleton[joint][3] == 0.0f) continue;
                int x = (int) (skeleton[joint][0] * 640);
                int y = (int) (skeleton[joint][1] * 480);
                assertTrue(x >= 0 && x < 640 && y >= 0 && y < 480, "joint " + joint + " in view");
                assertEquals(0xFF, mask[y * 640 + x] >>> 24, "joint " + joint + " on a player");
                assertTrue((words[y * 640 + x] & 7) != 0, "joint " + joint + " on a player");
            }
            assertTrue(skeleton[20][4] != 0.0f, "a tracked skeleton has an id");
        }
        assertTrue(tracked >= 1, "at least one tracked skeleton");
    }

    // At the simulated sensor's own pace, the scene appears in all three images and the joint
    // table soon after init.
    @Test
    void sceneAppearsSoonAfterInit() throws Exception {
        long start = System.nanoTime();
        Torvexa torvexa = startSensor(7, "frameRate=30");
        boolean seen = false;
        while (!seen && System.nanoTime() - start < 3_000_000_000L) {
            Thread.sleep(10);
            torvexa.getFigure();
            seen = opaqueCount(torvexa.Nui_GetMask()) > 1000
                    && opaqueCount(torvexa.Nui_GetImage()) == PIXEL_COUNT
                    && opaqueCount(torvexa.Nui_GetDepth()) == PIXEL_COUNT
                    && torvexa.joints[0] != null && hasTrackedSkeleton(torvexa.joints);
        }
        System.out.printf("scene seen after %.0f ms%n", (System.nanoTime() - start) / 1e6);
        assertTrue(seen, "the scene reached all getters");
    }

    static int opaqueCount(int[] image) {
        int count = 0;
        for (int pixel : image) {
            if ((pixel >>> 24) == 0xFF) count++;
        }
        return count;
    }

    static boolean hasTrackedSkeleton(float[][][] joints) {
        for (int slot = 0; slot < 6; slot++) {
            if (joints[slot][20][3] == 2.0f) return true;
        }
        return false;
    }
}
