package torvexa.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import torvexa.Torvexa;
import torvexa.testing.SensorIndex;
import torvexa.testing.SimulatorControl;

/**
 * The viewer's snapshot against the simulated sensor, read back from the PNG it writes. The
 * picture is 1280 x 1040: four 640 x 480 panels (colour, depth; mask, skeletons), each under
 * a 24-pixel caption band, and a 32-pixel status line at the bottom.
 */
class ViewerTest {
    private static final int W = 640;
    private static final int H = 480;
    private static final int[][] PANELS = {{0, 24}, {640, 24}, {0, 528}, {640, 528}};
    private static final int COLOUR = 0, DEPTH = 1, MASK = 2, SKELETONS = 3;

    // The bones, written out from the runtime's joint order (0 hip centre, 1 spine, 2 shoulder
    // centre, 3 head, 4-7 left shoulder to hand, 8-11 right, 12-15 left hip to foot, 16-19
    // right).
    private static final int[][] BONES = {
        {0, 1}, {1, 2}, {2, 3}, {2, 4}, {4, 5}, {5, 6}, {6, 7}, {2, 8}, {8, 9}, {9, 10},
        {10, 11}, {0, 12}, {12, 13}, {13, 14}, {14, 15}, {0, 16}, {16, 17}, {17, 18}, {18, 19},
    };

    @TempDir
    Path temp;

    static int pixel(BufferedImage png, int panel, int x, int y) {
        return png.getRGB(PANELS[panel][0] + x, PANELS[panel][1] + y) & 0xFFFFFF;
    }

    // The checkerboard behind the mask: 16-pixel squares, light grey at the panel's corner.
    static int checker(int x, int y) {
        return ((x / 16 + y / 16) % 2) == 0 ? 0xC8C8C8 : 0x8C8C8C;
    }

    static boolean grey(int rgb) {
        int r = rgb >>> 16, g = (rgb >>> 8) & 0xFF, b = rgb & 0xFF;
        return r == g && g == b;
    }

    static int distinctColours(BufferedImage png, int panel) {
        java.util.Set<Integer> colours = new java.util.HashSet<>();
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) colours.add(pixel(png, panel, x, y));
        }
        return colours.size();
    }

    static int alertPixels(BufferedImage png, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; y++) {
            for (int x = 0; x < png.getWidth(); x++) {
                if ((png.getRGB(x, y) & 0xFFFFFF) == 0xFFD040) count++;
            }
        }
        return count;
    }

    // The scene walking at 30 frames a second, through the viewer's own command line.
    @Test
    void snapshotShowsTheFourPanelsOfTheWalkingScene() throws Exception {
        SensorIndex.configureNext("frameRate=30");
        File file = temp.resolve("out dir/snapshot.png").toFile();
        assertEquals(0, Viewer.run(new String[] {"--snapshot", file.getPath(), "--after", "45"}));
        BufferedImage png = ImageIO.read(file);
        assertEquals(1280, png.getWidth());
        assertEquals(1040, png.getHeight());
        for (int panel = 0; panel < 4; panel++) {
            int colours = distinctColours(png, panel);
            assertTrue(colours >= 50, "panel " + panel + " has only " + colours + " colours");
        }

        int board = 0;
        int notDepth = 0;
        int bonePixels = 0;
        int bonesOnPeople = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                boolean transparent = pixel(png, MASK, x, y) == checker(x, y);
                if (transparent) board++;
                int drawn = pixel(png, SKELETONS, x, y);
                if (grey(drawn)) {
                    // Not drawn over: the depth image of the same frame, unchanged.
                    if (drawn != pixel(png, DEPTH, x, y)) notDepth++;
                } else {
                    bonePixels++;
                    if (!transparent) bonesOnPeople++;
                }
            }
        }
        assertEquals(0, notDepth, "grey pixels of the skeleton panel that are not the depth image");
        int area = W * H;
        assertTrue(board > area * 3 / 10 && board < area * 97 / 100,
                "the checkerboard shows around the people: " + board + " of " + area);
        assertTrue(bonePixels > 500, "skeletons drawn: " + bonePixels + " pixels");
        assertTrue(bonesOnPeople >= bonePixels * 9 / 10,
                bonesOnPeople + " of " + bonePixels + " bone pixels lie on the people");
        assertEquals(0, alertPixels(png, 1008, 1040), "the status line is not an alert");
    }

    static int[] depthWords(int frameNumber) {
        ByteBuffer bytes = ByteBuffer.wrap(SimulatorControl.renderFrame(0, frameNumber))
                .order(ByteOrder.LITTLE_ENDIAN);
        int[] words = new int[W * H];
        for (int i = 0; i < words.length; i++) words[i] = bytes.getShort() & 0xFFFF;
        return words;
    }

    static boolean anyNonZero(int[] pixels) {
        for (int pixel : pixels) {
            if (pixel != 0) return true;
        }
        return false;
    }

    static boolean anySkeleton(float[][][] joints) {
        for (int slot = 0; slot < 6; slot++) {
            if (joints[slot] != null && joints[slot][20][3] == 2) return true;
        }
        return false;
    }

    static double distanceToSegment(double px, double py, double ax, double ay, double bx,
            double by) {
        double dx = bx - ax, dy = by - ay;
        double length = dx * dx + dy * dy;
        double t = length == 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / length));
        return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
    }

    // One frame delivered by hand: the panels show exactly what the getters return, the mask
    // is opaque exactly on the players of the depth frame, and the skeletons are drawn where
    // the joint table puts them, bone by bone.
    @Test
    void snapshotOfOneKnownFrameShowsItExactly() throws Exception {
        int index = SensorIndex.configureNext("frameRate=manual");
        Torvexa sensor = new Torvexa();
        sensor.init();
        assertEquals(0, SimulatorControl.deliver(index, 0b111));
        long deadline = System.nanoTime() + 20_000_000_000L;
        boolean arrived = false;
        while (!arrived && System.nanoTime() < deadline) {
            sensor.getFigure();
            arrived = anyNonZero(sensor.Nui_GetImage()) && anyNonZero(sensor.Nui_GetDepth())
                    && anyNonZero(sensor.Nui_GetMask()) && anySkeleton(sensor.joints);
            if (!arrived) Thread.sleep(5);
        }
        assertTrue(arrived, "the delivered frame reached the getters");

        File file = temp.resolve("known.png").toFile();
        Viewer.snapshot(Session.of(sensor), 2, file);
        BufferedImage png = ImageIO.read(file);
        int[] image = sensor.Nui_GetImage();
        int[] depth = sensor.Nui_GetDepth();
        int[] mask = sensor.Nui_GetMask();
        sensor.getFigure();
        float[][][] joints = sensor.joints;
        int[] words = depthWords(1);

        int wrong = 0;
        int players = 0;
        int bonePixels = 0;
        int bonesOnPlayers = 0;
        int strayPixels = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                int i = y * W + x;
                if (pixel(png, COLOUR, x, y) != (image[i] & 0xFFFFFF)) wrong++;
                if (pixel(png, DEPTH, x, y) != (depth[i] & 0xFFFFFF)) wrong++;
                boolean player = (words[i] & 7) != 0;
                if (player) players++;
                int expected = player ? mask[i] & 0xFFFFFF : checker(x, y);
                if (pixel(png, MASK, x, y) != expected || (mask[i] >>> 24) != (player ? 0xFF : 0)) {
                    wrong++;
                }
                if (pixel(png, SKELETONS, x, y) == (depth[i] & 0xFFFFFF)) continue;
                bonePixels++;
                if (player) bonesOnPlayers++;
                if (!nearDrawing(joints, x + 0.5, y + 0.5)) strayPixels++;
            }
        }
        assertEquals(0, wrong, "pixels that differ from the getters' frame");
        assertTrue(players > 1000, "people in the frame: " + players);
        assertTrue(bonePixels > 300, "skeletons drawn: " + bonePixels + " pixels");
        assertTrue(bonesOnPlayers >= bonePixels * 9 / 10,
                bonesOnPlayers + " of " + bonePixels + " bone pixels lie on players");
        assertEquals(0, strayPixels, "pixels drawn away from every bone, joint and marker");

        // Each bone between two tracked joints is drawn: its middle has its slot's colour.
        int bones = 0;
        for (int slot = 0; slot < 6; slot++) {
            float[][] rows = joints[slot];
            if (rows[20][3] != 2) continue;
            for (int[] bone : BONES) {
                float[] a = rows[bone[0]], b = rows[bone[1]];
                if (a[3] != 2 || b[3] != 2) continue;
                int x = (int) ((a[0] + b[0]) / 2 * W), y = (int) ((a[1] + b[1]) / 2 * H);
                if (x < 0 || x >= W || y < 0 || y >= H) continue;
                assertEquals(Skeletons.SLOT_COLOURS[slot], pixel(png, SKELETONS, x, y),
                        "slot " + slot + " bone " + bone[0] + "-" + bone[1]);
                bones++;
            }
        }
        assertTrue(bones >= 19, "bones checked: " + bones);
    }

    // Where the viewer may draw: near a bone or joint of a tracked slot (state 2), or near the
    // position of a slot tracked by position only (state 1). Nothing of an empty slot.
    static boolean nearDrawing(float[][][] joints, double x, double y) {
        for (float[][] rows : joints) {
            if (rows[20][3] == 1) {
                if (Math.hypot(x - rows[20][0] * W, y - rows[20][1] * H) <= 12) return true;
            }
            if (rows[20][3] != 2) continue;
            for (int[] bone : BONES) {
                float[] a = rows[bone[0]], b = rows[bone[1]];
                if (a[3] == 0 || b[3] == 0) continue;
                if (distanceToSegment(x, y, a[0] * W, a[1] * H, b[0] * W, b[1] * H) <= 4) {
                    return true;
                }
            }
            for (int joint = 0; joint < 20; joint++) {
                float[] row = rows[joint];
                if (row[3] != 0 && Math.hypot(x - row[0] * W, y - row[1] * H) <= 6) return true;
            }
        }
        return false;
    }

    // A joint table made by hand, one slot of each kind: the drawing rules one by one.
    @Test
    void drawsTrackedSlotsBoneByBoneAndPositionOnlySlotsAsAMarker() throws Exception {
        float[][][] joints = new float[6][21][5];
        // Slot 0, tracked: a stick figure in the left half. Its left hand (7) is not
        // tracked, so the bone from the left wrist (6) to it is not drawn; its right hand (11)
        // is inferred, so that bone is drawn.
        float[][] figure = {
            {0.25f, 0.55f}, {0.25f, 0.45f}, {0.25f, 0.33f}, {0.25f, 0.22f},
            {0.18f, 0.35f}, {0.13f, 0.48f}, {0.10f, 0.60f}, {0.06f, 0.75f},
            {0.32f, 0.35f}, {0.37f, 0.48f}, {0.40f, 0.60f}, {0.44f, 0.70f},
            {0.21f, 0.58f}, {0.20f, 0.72f}, {0.20f, 0.86f}, {0.17f, 0.92f},
            {0.29f, 0.58f}, {0.30f, 0.72f}, {0.30f, 0.86f}, {0.33f, 0.92f},
        };
        for (int joint = 0; joint < 20; joint++) {
            joints[0][joint] = new float[] {figure[joint][0], figure[joint][1], 16000, 2, 0};
        }
        joints[0][7][3] = 0;
        joints[0][11][3] = 1;
        joints[0][20] = new float[] {0.25f, 0.55f, 16000, 2, 7};
        // Slot 3, position only, at the right; its joint rows (in the far right, where
        // nothing may be drawn) are ignored. Slot 4, empty, has joint rows that are ignored
        // too.
        for (int joint = 0; joint < 20; joint++) {
            joints[3][joint] = new float[] {0.85f + joint * 0.005f, 0.1f + joint * 0.04f, 0, 2, 0};
            joints[4][joint] = new float[] {0.6f, 0.1f + joint * 0.04f, 0, 2, 0};
        }
        joints[3][20] = new float[] {0.7f, 0.5f, 24000, 1, 9};
        joints[4][20] = new float[] {0.6f, 0.5f, 0, 0, 0};

        int[] depth = new int[W * H];
        java.util.Arrays.fill(depth, 0xFF404040);
        Frame frame = new Frame(new int[W * H], depth, new int[W * H], joints);
        BufferedImage png = Panels.newCanvas();
        Panels.compose(frame, "status", null, png);

        int stray = 0;
        int nearPosition = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                if (pixel(png, SKELETONS, x, y) == 0x404040) continue;
                if (!nearDrawing(joints, x + 0.5, y + 0.5)) stray++;
                if (Math.hypot(x + 0.5 - 0.7 * W, y + 0.5 - 0.5 * H) <= 12) nearPosition++;
            }
        }
        assertEquals(0, stray, "pixels drawn away from the tracked bones and the marker");
        assertTrue(nearPosition > 40, "the position-only marker: " + nearPosition + " pixels");
        for (int[] bone : BONES) {
            float[] a = joints[0][bone[0]], b = joints[0][bone[1]];
            int x = (int) ((a[0] + b[0]) / 2 * W), y = (int) ((a[1] + b[1]) / 2 * H);
            String name = "bone " + bone[0] + "-" + bone[1];
            if (bone[1] == 7) {
                assertEquals(0x404040, pixel(png, SKELETONS, x, y), name + " is not drawn");
            } else if (bone[1] == 11) {
                assertTrue(!grey(pixel(png, SKELETONS, x, y)), name + " is drawn (thinner)");
            } else {
                assertEquals(Skeletons.SLOT_COLOURS[0], pixel(png, SKELETONS, x, y), name);
            }
        }
    }

    // Without a sensor the getters return cleared images; after a second of them the viewer
    // says so in words, in the middle of the picture and in the status line.
    @Test
    void saysSoWhenNoSensorSendsAnything() throws Exception {
        assertEquals(0, SimulatorControl.configure("sensors=0"));
        Torvexa sensor = new Torvexa();
        sensor.init();
        Session session = Session.of(sensor);
        long start = System.nanoTime() - 10_000_000_000L;  // times as System.nanoTime gives
        session.fetch(start);
        assertNull(session.alert());
        session.fetch(start + 999_999_999L);
        assertNull(session.alert(), "not before a second has passed");
        session.fetch(start + 1_000_000_000L);
        String alert = session.alert();
        assertTrue(alert != null && alert.startsWith(
                "No sensor: all images stayed empty for a second; torvexa-doctor tells why"), String.valueOf(alert));

        File file = temp.resolve("nothing.png").toFile();
        Viewer.snapshot(session, 1, file);
        BufferedImage png = ImageIO.read(file);
        assertTrue(alertPixels(png, 300, 700) > 200, "the alert is written across the middle");
        assertTrue(alertPixels(png, 1008, 1040) > 50, "and in the status line");
    }
}
