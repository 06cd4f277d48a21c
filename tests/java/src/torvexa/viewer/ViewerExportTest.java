package torvexa.viewer;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.zip.CRC32;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import torvexa.Joints;

/**
 * The viewer's E key, its care for existing files and the disk, and what it says of a
 * recording it cannot play and of a missing Torvexa.jar; none of it needs the native library.
 */
class ViewerExportTest {
    @TempDir
    Path folder;

    static final int PIXELS = Frame.WIDTH * Frame.HEIGHT;

    // A frame with images that use every bit, alpha included (the mask's colour channels are
    // kept where its alpha is 0), and two skeletons: slot 2 tracked, slot 5 position only.
    static Frame sampleFrame() {
        int[] image = new int[PIXELS];
        int[] depth = new int[PIXELS];
        int[] mask = new int[PIXELS];
        for (int i = 0; i < PIXELS; i++) {
            image[i] = 0xFF000000 | (i * 2654435761L > 0 ? (int) (i * 2654435761L) : i) & 0xFFFFFF;
            int grey = 255 - (i / 1200) % 256;
            depth[i] = 0xFF000000 | grey * 0x010101;
            mask[i] = ((i % 640) < 320 ? 0xFF000000 : 0) | (i * 7919) & 0xFFFFFF;
        }
        float[][][] skeletons = new float[Frame.SLOTS][][];
        float[][] tracked = new float[Joints.ROWS][Joints.COLUMNS];
        for (int joint = 0; joint < Joints.JOINT_COUNT; joint++) {
            tracked[joint] = new float[] {0.3f + 0.01f * joint, 0.2f + 0.03f * joint,
                16000 + 8 * joint, joint == 7 ? 1 : 2, 0};
        }
        tracked[Joints.POSITION] = new float[] {0.4f, 0.5f, 16400, 2, 123456};
        skeletons[2] = tracked;
        float[][] located = new float[Joints.ROWS][Joints.COLUMNS];
        located[Joints.POSITION] = new float[] {0.8f, 0.5f, 24000, 1, 77};
        skeletons[5] = located;
        return new Frame(image, depth, mask, skeletons);
    }

    static int[] pixelsOf(File png) throws Exception {
        BufferedImage image = ImageIO.read(png);
        assertEquals(Frame.WIDTH, image.getWidth());
        assertEquals(Frame.HEIGHT, image.getHeight());
        return image.getRGB(0, 0, Frame.WIDTH, Frame.HEIGHT, null, 0, Frame.WIDTH);
    }

    @Test
    void theEKeySavesTheImagesAsTheLibraryReturnedThemAndTheJointTable() throws Exception {
        Frame frame = sampleFrame();
        List<File> files = Export.save(frame, folder.toFile());
        assertEquals(5, files.size());
        assertEquals("viewer-0001-colour.png", files.get(0).getName());
        assertArrayEquals(frame.image, pixelsOf(files.get(0)));
        assertArrayEquals(frame.depth, pixelsOf(files.get(1)));
        assertArrayEquals(frame.mask, pixelsOf(files.get(2)));
        // The skeletons over the depth image: the slot's colour at a tracked joint, the depth
        // image far from every skeleton.
        int[] skeletons = pixelsOf(files.get(3));
        float[] hand = frame.skeletons[2][Joints.HAND_LEFT];
        int at = Math.round(hand[1] * Frame.HEIGHT) * Frame.WIDTH + Math.round(hand[0] * Frame.WIDTH);
        assertEquals(0xFF000000 | Skeletons.SLOT_COLOURS[2], skeletons[at]);
        assertEquals(frame.depth[5 * Frame.WIDTH + 5], skeletons[5 * Frame.WIDTH + 5]);
        assertNotEquals(frame.depth[at], skeletons[at]);

        List<String> rows = Files.readAllLines(files.get(4).toPath(), StandardCharsets.UTF_8);
        assertEquals("slot,id,joint,state,image_x,image_y,depth", rows.get(0));
        // 20 joints and the position of the tracked skeleton, the position of the other.
        assertEquals(1 + 21 + 1, rows.size());
        assertEquals("2,123456,7,1,0.37,0.41,16056.0", rows.get(1 + 7));
        assertEquals("2,123456,20,2,0.4,0.5,16400.0", rows.get(1 + 20));
        assertEquals("5,77,20,1,0.8,0.5,24000.0", rows.get(22));
        for (int joint = 0; joint < Joints.JOINT_COUNT; joint++) {
            String[] fields = rows.get(1 + joint).split(",");
            assertEquals(frame.skeletons[2][joint][Joints.X], Float.parseFloat(fields[4]));
            assertEquals(frame.skeletons[2][joint][Joints.Y], Float.parseFloat(fields[5]));
        }

        // A second save takes the next number: nothing is replaced.
        long before = files.get(0).lastModified();
        byte[] first = Files.readAllBytes(files.get(4).toPath());
        List<File> again = Export.save(Frame.empty(), folder.toFile());
        assertEquals("viewer-0002-colour.png", again.get(0).getName());
        assertArrayEquals(first, Files.readAllBytes(files.get(4).toPath()));
        assertEquals(before, files.get(0).lastModified());
        // A file of a stem alone keeps that stem from being used.
        Files.write(folder.resolve("viewer-0003-mask.png"), new byte[] {1});
        assertEquals("viewer-0004-colour.png",
                Export.save(Frame.empty(), folder.toFile()).get(0).getName());
    }

    @Test
    void theFirstRecordingDoesNotReplaceAFileFromAnEarlierRun() throws Exception {
        File session = folder.resolve("session.tvx").toFile();
        assertEquals(session, new Recording(session, 0).nextFile());
        Files.write(session.toPath(), new byte[] {42});
        assertEquals(folder.resolve("session-2.tvx").toFile(), new Recording(session, 0).nextFile());
        Files.write(folder.resolve("session-2.tvx"), new byte[] {42});
        assertEquals(folder.resolve("session-3.tvx").toFile(), new Recording(session, 0).nextFile());
    }

    @Test
    void warnsWhenTheDiskLastsLessThanFiveMinutes() {
        double live = DiskSpace.LIVE_BYTES_PER_SECOND;  // 40 MB/s: 2.4 GB a minute
        assertEquals(40e6, live, 1);
        Object[][] cases = {
            {13_000_000_000L, live, null},  // 325 s
            {12_000_000_000L, live, null},  // 300 s: five minutes exactly
            {11_000_000_000L, live, "DISK NEARLY FULL: 11.0 GB free, about 5 min at this rate"},
            {3_000_000_000L, live, "DISK NEARLY FULL: 3.0 GB free, about 75 s at this rate"},
            {0L, live, "DISK NEARLY FULL: 0.0 GB free, about 0 s at this rate"},
            {3_000_000_000L, 5e6, null},  // 600 s at a compressed rate
            {3_000_000_000L, 0.0, null},  // nothing written: nothing to warn of
        };
        for (Object[] c : cases) {
            assertEquals(c[2], DiskSpace.warning((Long) c[0], (Double) c[1]),
                    c[0] + " bytes at " + c[1]);
        }
    }

    @Test
    void theAlertBoxLeavesTheLowerPanelsCaptionsFree() {
        BufferedImage plain = Panels.newCanvas();
        BufferedImage alerted = Panels.newCanvas();
        StringBuilder alert = new StringBuilder();
        for (int i = 0; i < 60; i++) alert.append("a long message that wraps over many lines ");
        Panels.compose(Frame.empty(), "status", null, plain);
        Panels.compose(Frame.empty(), "status", alert.toString(), alerted);
        int bandTop = Panels.ORIGINS[2][1] - Panels.CAPTION_HEIGHT;
        int changed = 0;
        for (int y = 0; y < Panels.HEIGHT - Panels.STATUS_HEIGHT; y++) {
            for (int x = 0; x < Panels.WIDTH; x++) {
                boolean differs = plain.getRGB(x, y) != alerted.getRGB(x, y);
                if (y >= bandTop - 1 && differs) {
                    throw new AssertionError("the alert reaches (" + x + ", " + y + ")");
                }
                if (differs) changed++;
            }
        }
        assertTrue(changed > 10000, "the alert is drawn: " + changed + " pixels");
    }

    static byte[] header(int version) {
        byte[] bytes = new byte[Playable.HEADER_BYTES];
        byte[] magic = "TVXREC\r\n".getBytes(StandardCharsets.US_ASCII);
        System.arraycopy(magic, 0, bytes, 0, 8);
        bytes[8] = (byte) version;
        bytes[10] = 64;
        bytes[12] = 64;
        CRC32 crc = new CRC32();
        crc.update(bytes, 0, 60);
        long value = crc.getValue();
        for (int i = 0; i < 4; i++) bytes[60 + i] = (byte) (value >>> (8 * i));
        return bytes;
    }

    @Test
    void saysWhyARecordingCannotBePlayed() throws Exception {
        byte[] good = header(2);
        byte[] withChunk = new byte[good.length + 60];
        System.arraycopy(good, 0, withChunk, 0, good.length);
        byte[] damaged = withChunk.clone();
        damaged[20] ^= 1;
        byte[] notOne = withChunk.clone();
        notOne[0] = 'X';
        byte[] future = new byte[withChunk.length];
        System.arraycopy(header(3), 0, future, 0, 64);
        Object[][] cases = {
            {withChunk, null},
            {new byte[] {'T', 'V', 'X'}, "it is too short for a recording (3 bytes; a recording's"
                + " header alone is 64)"},
            {notOne, "it is not a recording (it does not start with TVXREC, as a recording made"
                + " with --record or torvexa.Recorder does)"},
            {damaged, "its header is damaged (its checksum is wrong)"},
            {future, "it is in format version 3; this Torvexa plays versions 1 to 2"},
            {good, "it holds no frame (its header only)"},
        };
        int n = 0;
        for (Object[] c : cases) {
            Path file = folder.resolve("case-" + n++ + ".tvx");
            Files.write(file, (byte[]) c[0]);
            assertEquals(c[1], Playable.problem(file.toFile()), file.toString());
        }
        File sample = new File(System.getProperty("torvexa.test.sample"));
        assertNull(Playable.problem(sample));
        assertTrue(Session.cannotPlay(sample).startsWith("The recording sample.tvx cannot be"
                + " played"));
    }

    @Test
    void withoutTorvexaJarTheViewerSaysWhatItNeeds() throws Exception {
        Path jar = folder.resolve("viewer").resolve("torvexa-viewer.jar");
        Files.createDirectories(jar.getParent());
        Files.copy(Path.of(System.getProperty("torvexa.test.viewer")), jar,
                StandardCopyOption.REPLACE_EXISTING);
        Process child = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java")
                .toString(), "-Djava.awt.headless=true", "-jar", jar.toString(), "--simulator")
                .redirectErrorStream(true).start();
        ByteArrayOutputStream said = new ByteArrayOutputStream();
        try (InputStream in = child.getInputStream()) {
            in.transferTo(said);
        }
        assertTrue(child.waitFor(60, TimeUnit.SECONDS));
        String output = said.toString(StandardCharsets.UTF_8.name());
        assertEquals(2, child.exitValue(), output);
        assertFalse(output.contains("Exception"), output);
        assertTrue(output.startsWith("Viewer: the Torvexa classes (torvexa.Torvexa) are not on the"
                + " class path.\nThis viewer looks for them in "
                + jar.getParent().resolve("torvexa.jar")), output);
        assertTrue(output.contains("java -cp PATH/TO/Torvexa.jar:torvexa-viewer.jar"
                + " torvexa.viewer.Viewer"), output);
    }
}
