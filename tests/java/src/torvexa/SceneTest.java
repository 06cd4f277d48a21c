package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import org.junit.jupiter.api.Test;
import torvexa.testing.SensorIndex;
import torvexa.testing.SimulatedFrames;
import torvexa.testing.SimulatorControl;

/** The simulated scene through the getters: what a user draws. */
class SceneTest {
    private static final int PIXEL_COUNT = 640 * 480;

    // One frame of each stream, by hand: every getter shows exactly what those frames give.
    @Test
    void gettersShowTheDeliveredFrames() throws Exception {
        int index = SensorIndex.configureNext("frameRate=manual");
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        SimulatedFrames.deliver(index, SimulatedFrames.ALL, 1);
        TorvexaTest.awaitJointTable(torvexa, SimulatedFrames.jointCodes(1));

        int[] words = SimulatedFrames.depthWords(1);
        ByteBuffer colour = ByteBuffer.wrap(SimulatorControl.renderFrame(1, 1)).order(ByteOrder.LITTLE_ENDIAN);
        int[] image = torvexa.Nui_GetImage();
        int[] depth = torvexa.Nui_GetDepth();
        int[] mask = torvexa.Nui_GetMask();
        int players = 0;
        for (int i = 0; i < PIXEL_COUNT; i++) {
            assertEquals(SimulatedFrames.grey(words[i]), depth[i], "depth pixel " + i);
            assertEquals(colour.getInt() | 0xFF000000, image[i], "colour pixel " + i);
            boolean player = (words[i] & 7) != 0;
            assertEquals(player ? 0xFF : 0x00, mask[i] >>> 24, "mask alpha " + i);
            if (player) players++;
        }
        assertTrue(players > 1000, "people in the scene: " + players);

        // Every tracked joint, scaled to the depth image, lies on a player's pixel.
        torvexa.getFigure();
        TorvexaTest.assertTables(torvexa.joints, 6, SimulatedFrames.jointCodes(1));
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
        SensorIndex.configureNext("frameRate=30");
        Torvexa torvexa = new Torvexa();
        torvexa.init();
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
