package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import torvexa.testing.ChildJvm;

/**
 * torvexa.Simulator, each case in a JVM of its own with the runtime it names: settings the
 * simulated sensor takes reach the sensor that init then creates, settings it does not take
 * are refused with the text in the message, and without the simulated runtime the class says
 * how to choose it. The environment asks for one sensor at 30 frames a second, so a sensor
 * starts unless the settings given took its place.
 */
class SimulatorTest {
    private static final Path BUILT = Paths.get(System.getProperty("java.library.path"));

    @TempDir
    static Path temp;

    // A recording of one frame of each stream, as the distribution's sample is made.
    static Path oneFrame;

    @BeforeAll
    static void recordOneFrame() throws Exception {
        oneFrame = temp.resolve("one-frame.tvx");
        ChildJvm jvm = ChildJvm.run(List.of("-Djava.library.path=" + BUILT),
                System.getProperty("torvexa.test.jar") + java.io.File.pathSeparator
                        + BUILT.resolve("torvexa-sample.jar"),
                "torvexa.testing.SampleRecording",
                Map.of("TORVEXA_SIMULATOR", "", "TORVEXA_RECORDER", ""),
                List.of(oneFrame.toString(), "1", "0"));
        assertEquals(0, jvm.exitCode, jvm.output);
    }

    static ChildJvm probe(String runtime, List<String> arguments) throws Exception {
        return ChildJvm.run(List.of("-Djava.library.path=" + BUILT, "-Dtorvexa.runtime=" + runtime),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.SimulatorProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=30"), arguments);
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', quoteCharacter = '`', value = {
        "simulator | configure | sensors=0         | simulator: ok                                 | false",
        "simulator | configure | frameRate=15      | simulator: ok                                 | true",
        "simulator | configure | frameRate=fast    | IllegalArgumentException: Torvexa: the simulated sensor does not take the settings \"frameRate=fast\" | true",
        "simulator | configure | noSuchKey=1       | does not take the settings \"noSuchKey=1\"   | true",
        "recorder  | configure | sensors=0         | IllegalStateException: Torvexa: the runtime loaded is not the simulated sensor's (torvexa.runtime=recorder), so it cannot be configured. Set the system property torvexa.runtime=simulator before the first use of Torvexa | true",
        "simulator | play      | /nowhere/left.tvx | IllegalArgumentException: Torvexa: no recording to play: /nowhere/left.tvx is not a file | true",
    })
    void configuresTheSimulatedSensorOrSaysWhyNot(String runtime, String call, String text,
            String expected, boolean sensorStarts) throws Exception {
        ChildJvm jvm = probe(runtime, List.of(call, text));
        String output = jvm.output;
        assertEquals(0, jvm.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        assertTrue(output.contains("simulator: ") && output.contains(expected), output);
        assertTrue(output.endsWith("Creating Kinect object ...\n"), output);
        assertEquals(sensorStarts, output.contains("Init ok ... \n"), output);
    }

    // A recording of one frame, played: round and round, its frame is handed out again after
    // each pass (one frame's time apart), so a second comes soon; played once, the frame comes
    // and no other after it. A second frame is waited for up to 10 s where one must come, and
    // watched for 1.5 s where none may.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "play      | 10000 | more than 1",
        "play-loop | 10000 | more than 1",
        "play-stop | 1500  | 1",
    })
    void aRecordingPlaysRoundAndRoundOrOnce(String call, String watchMillis, String frames)
            throws Exception {
        ChildJvm jvm = probe("simulator", List.of(call, oneFrame.toString(), watchMillis));
        String output = jvm.output;
        assertEquals(0, jvm.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        assertTrue(output.contains("simulator: ok\n"), output);
        assertTrue(output.contains("Init ok ... \n"), output);
        assertTrue(output.contains("\ndepth frames: " + frames + "\n"), output);
    }

    // Steered from Java: each step, seek, pause and resume hands out the frame it moved to,
    // the very frame of the scene recorded there (a recording of frames 1 to 6); the calls
    // that cannot be obeyed say why.
    @Test
    void aRecordingIsSteeredFrameByFrame() throws Exception {
        Path six = temp.resolve("six-frames.tvx");
        ChildJvm recorded = ChildJvm.run(List.of("-Djava.library.path=" + BUILT),
                System.getProperty("torvexa.test.jar") + java.io.File.pathSeparator
                        + BUILT.resolve("torvexa-sample.jar"),
                "torvexa.testing.SampleRecording",
                Map.of("TORVEXA_SIMULATOR", "", "TORVEXA_RECORDER", ""),
                List.of(six.toString(), "6", "0"));
        assertEquals(0, recorded.exitCode, recorded.output);
        ChildJvm jvm = ChildJvm.run(
                List.of("-Djava.library.path=" + BUILT, "-Dtorvexa.runtime=simulator"),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.PlaybackControlProbe",
                Map.of("TORVEXA_SIMULATOR", ""),
                List.of(six.toString(), "6"));
        String output = jvm.output;
        assertEquals(0, jvm.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        String[] expected = {
            "before init: Torvexa: no recording is playing: no sensor has been started; call"
                    + " Simulator.play(file) and then init",
            "deliver before init: Torvexa: no simulated sensor to deliver a frame to: none has a"
                    + " stream open; call init first",
            "play after init: Torvexa: Simulator.play comes before init: a sensor has already"
                    + " been started (by init)",
            "length: 6 frames, position -1, finished false",
            "deliver -> frame 0: same",
            "step 1 -> frame 1: same",
            "step 2 -> frame 3: same",
            "step -1 -> frame 2: same",
            "step -2 -> frame 0: same",
            "seek 3 -> frame 3: same",
            "step -1 -> frame 2: same",
            "step -9 -> frame 0: same",
            "seek 99 -> frame 5: same, finished",
            "pause -> frame 5: same, paused, finished",
            "step -1 -> frame 4: same, paused",
            "resume -> frame 4: same\n",
            "deliver -> frame 5: same, finished",
        };
        int at = 0;
        for (String line : expected) {
            int found = output.indexOf(line, at);
            assertTrue(found >= 0, "no \"" + line + "\" after offset " + at + ":\n" + output);
            at = found + line.length();
        }
    }
}
