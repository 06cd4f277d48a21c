package torvexa.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Map;
import java.util.function.IntFunction;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import torvexa.testing.ChildJvm;
import torvexa.testing.RecordingTool;
import torvexa.testing.SimulatedFrames;

/**
 * The viewer's --record and --play, each run in a JVM of its own as a user starts it: what it
 * records verifies and holds the frames it showed, and playing the recording back shows
 * those frames of the scene again, pixel for pixel, worked out from the simulated runtime's
 * own rendering of each frame number. The R key in the window stops a recording and starts
 * the next.
 */
class RecordPlayTest {
    private static final Path BUILT = Paths.get(System.getProperty("java.library.path"));
    private static final int W = 640;
    private static final int H = 480;
    private static final int[][] PANELS = {{0, 24}, {640, 24}, {0, 528}, {640, 528}};
    private static final int COLOUR = 0, DEPTH = 1, MASK = 2, SKELETONS = 3;

    @TempDir
    Path temp;

    static ChildJvm run(String mainClass, String simulatorSettings, String... arguments)
            throws Exception {
        return run(Map.of("TORVEXA_SIMULATOR", simulatorSettings), mainClass, arguments);
    }

    static ChildJvm run(Map<String, String> environment, String mainClass, String... arguments)
            throws Exception {
        return ChildJvm.run(List.of("-Djava.library.path=" + BUILT),
                System.getProperty("torvexa.test.jar"), mainClass, environment,
                List.of(arguments));
    }

    // -Xcheck:jni may report the JDK's own font code, which draws the viewer's text (see
    // run-checked.sh); every other report fails.
    static void assertCheckedJni(String output) {
        String[] lines = output.split("\n");
        for (int i = 0; i < lines.length; i++) {
            if (!lines[i].contains("WARNING")) continue;
            boolean font = lines[i].startsWith("WARNING in native method: JNI call made without"
                    + " checking exceptions when required to from Call")
                    && i + 1 < lines.length && lines[i + 1].trim().startsWith("at sun.font.");
            assertTrue(font, "-Xcheck:jni: " + lines[i] + "\n" + output);
        }
    }

    static String recording(String command, Path file) throws Exception {
        return RecordingTool.run(BUILT, command, file);
    }

    static void assertVerifies(Path file) throws Exception {
        String verified = recording("verify", file);
        assertTrue(verified.startsWith("0\n") && verified.contains("every checksum right"),
                verified);
    }

    // "depth: N, M missing" of torvexa-recording info: {N, M}.
    static int[] depthFrames(Path file) throws Exception {
        String info = recording("info", file);
        Matcher matcher = Pattern.compile("\ndepth: (\\d+), (\\d+) missing\n").matcher(info);
        assertTrue(matcher.find(), info);
        return new int[] {Integer.parseInt(matcher.group(1)), Integer.parseInt(matcher.group(2))};
    }

    static int pixel(BufferedImage png, int panel, int x, int y) {
        return png.getRGB(PANELS[panel][0] + x, PANELS[panel][1] + y) & 0xFFFFFF;
    }

    static boolean shows(BufferedImage png, int panel, int[] image) {
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                if (pixel(png, panel, x, y) != (image[y * W + x] & 0xFFFFFF)) return false;
            }
        }
        return true;
    }

    // The frame number, from 1 to last, whose image the panel shows exactly; 0 if none.
    static int frameShown(BufferedImage png, int panel, IntFunction<int[]> frame, int last) {
        for (int number = 1; number <= last; number++) {
            if (shows(png, panel, frame.apply(number))) return number;
        }
        return 0;
    }

    // The mask panel of a depth frame's players: the checkerboard exactly where the frame has
    // no player (the getters are called one after the other, so it may be another frame than
    // the depth panel's), and the board hidden on nearly all of the players.
    static boolean showsMaskOf(BufferedImage png, int[] alpha) {
        int players = 0, hidden = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                boolean board = pixel(png, MASK, x, y) == Panels.checker(x, y);
                if (alpha[y * W + x] == 0) {
                    if (!board) return false;
                } else {
                    players++;
                    if (!board) hidden++;
                }
            }
        }
        return players > 1000 && hidden >= players * 99 / 100;
    }

    // What a snapshot of the scene must show, the frames' numbers from 1 to last: the colour
    // image, the depth image and the mask of one of them each, and skeletons drawn.
    static void assertShowsRecordedFrames(BufferedImage png, int last) {
        assertTrue(frameShown(png, DEPTH, SimulatedFrames::depthImage, last) > 0,
                "the depth panel shows none of depth frames 1 to " + last);
        assertTrue(frameShown(png, COLOUR, SimulatedFrames::colourImage, last) > 0,
                "the colour panel shows none of colour frames 1 to " + last);
        boolean mask = false;
        for (int number = 1; number <= last && !mask; number++) {
            mask = showsMaskOf(png, SimulatedFrames.maskAlpha(number));
        }
        assertTrue(mask, "the mask panel shows the players of none of depth frames 1 to " + last);
        int bones = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                if (pixel(png, SKELETONS, x, y) != pixel(png, DEPTH, x, y)) bones++;
            }
        }
        assertTrue(bones > 300, "skeletons drawn: " + bones + " pixels");
    }

    // A recording that stopped by itself (a full disk) makes the viewer's exit status 1 and
    // says why; a playback cannot be recorded, and asking for both is a usage error (2).
    @Test
    void aRecordingThatFailedOrCannotBeIsTheExitStatus() throws Exception {
        Path file = temp.resolve("full.tvx");
        File png = temp.resolve("full.png").toFile();
        ChildJvm full = run(Map.of("TORVEXA_SIMULATOR", "frameRate=30",
                "TORVEXA_RECORDER", "writeLimit=300000"), "torvexa.viewer.Viewer", "--simulator",
                "--record", file.toString(), "--seconds", "2", "--snapshot", png.getPath());
        assertEquals(1, full.exitCode, full.output);
        assertTrue(full.output.contains("writing failed after"), full.output);

        ChildJvm both = run("torvexa.viewer.Viewer", "frameRate=30", "--play", file.toString(),
                "--record", temp.resolve("again.tvx").toString());
        assertEquals(2, both.exitCode, both.output);
        assertTrue(both.output.contains("a playback cannot be recorded"), both.output);
    }

    @Test
    void recordsWhatItShowsAndPlaysItBack() throws Exception {
        Path file = temp.resolve("new folder/session.tvx");
        File live = temp.resolve("live.png").toFile();
        ChildJvm recorded = run("torvexa.viewer.Viewer", "frameRate=30", "--simulator",
                "--record", file.toString(), "--seconds", "2", "--snapshot", live.getPath());
        assertEquals(0, recorded.exitCode, recorded.output);
        assertCheckedJni(recorded.output);
        assertTrue(recorded.output.contains("Init ok ... \nCreating Kinect object ...\n"),
                recorded.output);
        assertVerifies(file);
        int[] frames = depthFrames(file);
        // What the viewer says it recorded is what the file holds.
        Matcher figures = Pattern.compile("\nViewer: recorded " + Pattern.quote(file.toString())
                + ": stopped: " + frames[0] + " depth, .* bytes in (\\d+\\.\\d) s\n")
                .matcher(recorded.output);
        assertTrue(figures.find(), recorded.output);
        // --seconds 2: the recording stopped once it had run for two seconds.
        assertTrue(Double.parseDouble(figures.group(1)) >= 2.0, recorded.output);
        assertTrue(frames[0] >= 10, "depth frames in two seconds: " + frames[0]);
        // Recorded from before init, so numbered from 1; at 30 frames a second for two
        // seconds, never as far as frame 89, which a live scene passes after three seconds.
        int last = frames[0] + frames[1];
        assertTrue(last < 89, "depth frames numbered up to " + last);

        BufferedImage shown = ImageIO.read(live);
        assertEquals(Panels.HEIGHT + Panels.RECORDING_HEIGHT, shown.getHeight());
        assertEquals(Panels.RECORDING_BAND,
                shown.getRGB(Panels.WIDTH - 1, Panels.HEIGHT) & 0xFFFFFF,
                "the recording's line under the status line");
        assertShowsRecordedFrames(shown, last);

        // Played back for 90 frames drawn, three seconds and more: round and round through
        // the recorded frames. The environment's settings (no sensor) give way to the
        // playback.
        File played = temp.resolve("played.png").toFile();
        ChildJvm playback = run("torvexa.viewer.Viewer", "sensors=0", "--play", file.toString(),
                "--snapshot", played.getPath(), "--after", "90");
        assertEquals(0, playback.exitCode, playback.output);
        assertCheckedJni(playback.output);
        assertTrue(playback.output.contains("Init ok ... \n"), playback.output);
        BufferedImage replayed = ImageIO.read(played);
        assertEquals(Panels.HEIGHT, replayed.getHeight());
        assertShowsRecordedFrames(replayed, last);
    }

    // A disk that takes 30 ms a write: a stop then waits at least for the index and the
    // trailer. The window's event thread hands the stop on and goes on drawing; the files are
    // whole all the same.
    @Test
    void theRKeyDoesNotHoldTheWindowWhileTheDiskIsSlow() throws Exception {
        Path file = temp.resolve("slow.tvx");
        ChildJvm probe = run(Map.of("TORVEXA_SIMULATOR", "frameRate=30",
                "TORVEXA_RECORDER", "writeDelay=30"), "torvexa.viewer.KeyProbe", file.toString());
        assertEquals(0, probe.exitCode, probe.output);
        assertTrue(probe.output.contains("R returned before the stop ended: true"), probe.output);
        assertVerifies(file);
        assertVerifies(temp.resolve("slow-2.tvx"));
    }

    @Test
    void theRKeyStopsTheRecordingAndStartsTheNext() throws Exception {
        Path file = temp.resolve("keys.tvx");
        Path next = temp.resolve("keys-2.tvx");
        ChildJvm probe = run("torvexa.viewer.KeyProbe", "frameRate=30", file.toString());
        assertEquals(0, probe.exitCode, probe.output);
        assertCheckedJni(probe.output);
        Matcher first = Pattern.compile("\nfirst: stopped: (\\d+) depth").matcher(probe.output);
        assertTrue(first.find(), probe.output);
        assertTrue(probe.output.contains("Viewer: recorded " + next + ": stopped: "), probe.output);
        assertVerifies(file);
        assertVerifies(next);
        // The first file holds what it had when R stopped it, and nothing of the second.
        assertEquals(Integer.parseInt(first.group(1)), depthFrames(file)[0], probe.output);
        assertTrue(depthFrames(next)[0] >= 5, probe.output);
    }

    // A recording played in the window: the space bar pauses, the arrows step a frame either
    // way, the space bar resumes, and the status line starts with the file and the frame
    // shown. --from and --to are refused without --play, or in the wrong order.
    @Test
    void theSpaceBarPausesAndTheArrowsStep() throws Exception {
        Path file = temp.resolve("steered.tvx");
        File png = temp.resolve("steered.png").toFile();
        ChildJvm recorded = run("torvexa.viewer.Viewer", "frameRate=30", "--simulator",
                "--record", file.toString(), "--seconds", "1", "--snapshot", png.getPath());
        assertEquals(0, recorded.exitCode, recorded.output);
        ChildJvm probe = run("torvexa.viewer.PlaybackKeyProbe", "sensors=0", file.toString(),
                "3");
        assertEquals(0, probe.exitCode, probe.output);
        assertCheckedJni(probe.output);
        String[] lines = {"paused: true\n", "Right: 1 from the paused frame, paused: true\n",
            "Right: 2 from the paused frame, paused: true\n",
            "Left: 1 from the paused frame, paused: true\n", "resumed\n"};
        for (String line : lines) assertTrue(probe.output.contains(line), line + probe.output);
        Matcher status = Pattern.compile("\nstatus line: steered\\.tvx  at frame (\\d+)"
                + " of 0\\.\\.(\\d+), \\d+\\.\\d\\d s of \\d+\\.\\d\\d s  paused\n")
                .matcher(probe.output);
        assertTrue(status.find(), probe.output);
        assertTrue(Integer.parseInt(status.group(1)) >= 3, "played from frame 3: " + probe.output);
        assertEquals(depthFrames(file)[0] - 1, Integer.parseInt(status.group(2)), probe.output);

        ChildJvm alone = run("torvexa.viewer.Viewer", "frameRate=30", "--from", "2",
                "--snapshot", png.getPath());
        assertEquals(2, alone.exitCode, alone.output);
        assertTrue(alone.output.contains("--from and --to are for --play"), alone.output);
        ChildJvm backwards = run("torvexa.viewer.Viewer", "frameRate=30", "--play",
                file.toString(), "--from", "5", "--to", "2", "--snapshot", png.getPath());
        assertEquals(2, backwards.exitCode, backwards.output);
        assertTrue(backwards.output.contains("--to 2 comes before --from 5"), backwards.output);
    }
}
