package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import torvexa.testing.ChildJvm;

/**
 * The whole frames that the companion runtime hands Java: read in a JVM of its own whose
 * runtime is the companion, against the simulated sensor's own frames and what the library made
 * of them; and the errors a program gets for a wrong array or without the companion.
 */
class CompanionTest {
    private static final Path BUILT = Paths.get(System.getProperty("java.library.path"));

    // A probe of torvexa.testing in a JVM of its own whose runtime is the companion, over the
    // simulated sensor with `settings`; `property` is a further torvexa.* property, or null.
    private static ChildJvm probe(String probe, String settings, String property,
            String... arguments) throws Exception {
        List<String> options = new java.util.ArrayList<>(List.of(
                "-Djava.library.path=" + BUILT, "-Dtorvexa.runtime=companion"));
        if (property != null) options.add("-Dtorvexa." + property);
        return ChildJvm.run(options, System.getProperty("torvexa.test.jar"),
                "torvexa.testing." + probe,
                Map.of("TORVEXA_SIMULATOR", settings, "TORVEXA_RECORDER", ""), List.of(arguments));
    }

    private static int count(String output, String pattern) {
        Matcher matcher = Pattern.compile(pattern).matcher(output);
        return matcher.find() ? Integer.parseInt(matcher.group(1)) : -1;
    }

    @Test
    void readsWholeFramesAsTheLibraryReceivedThem() throws Exception {
        ChildJvm probe = probe("CompanionProbe", "frameRate=manual", null);
        String output = probe.output;
        assertEquals(0, probe.exitCode, output);
        assertTrue(!output.contains("WARNING"), output);
        // Kept from the first read on: that read finds nothing.
        assertTrue(output.contains("before any frame: false false false\n"), output);
        assertTrue(output.contains("depth read: true number 1 mapped true\n"), output);
        assertTrue(output.contains("colour read: true number 1\n"), output);
        assertTrue(output.contains("skeletons read: true number 1\n"), output);
        assertTrue(output.contains("read again: false false false\n"), output);
        assertTrue(output.contains("depth: 0 pixels wrong, "), output);
        assertTrue(count(output, "depth: 0 pixels wrong, (\\d+) on players") > 1000, output);
        assertTrue(output.contains("colour: 0 pixels wrong\n"), output);
        assertTrue(output.contains("mapping: 0 of "), output);
        assertTrue(count(output, "mapping: 0 of (\\d+) mapped") > 200_000, output);
        assertTrue(output.contains("skeletons: 0 of "), output);
        assertTrue(count(output, "skeletons: 0 of (\\d+) joints") >= 20, output);
        assertTrue(output.contains("next depth: true 1\n"), output);
    }

    // Four reader threads against stamped frames coming as fast as the streams take them: no
    // read is ever of two frames.
    @Test
    void readersOnAnyThreadNeverGetATornFrame() throws Exception {
        ChildJvm probe = probe("CompanionStressProbe", "stamp=1;frameRate=0", null, "3");
        assertEquals(0, probe.exitCode, probe.output);
        assertTrue(probe.output.contains(" torn 0\n"), probe.output);
        assertTrue(count(probe.output, "reads (\\d+) torn") > 100, probe.output);
    }

    // The same while another thread switches the camera between colour and infrared every few
    // milliseconds: no read torn, and no camera frame of the library's caught by a reopen (the
    // simulator would refuse its lock or hand-back).
    @Test
    void switchingTheCameraWhileFramesPourInCatchesNoFrameOfTheLibrarys() throws Exception {
        ChildJvm probe = probe("CompanionStressProbe", "stamp=1;frameRate=0", null, "3",
                "switching");
        assertEquals(0, probe.exitCode, probe.output);
        assertTrue(probe.output.contains(" torn 0\n"), probe.output);
        assertTrue(probe.output.contains(" failed camera calls 0\n"), probe.output);
        assertTrue(count(probe.output, "switches (\\d+) ") > 100, probe.output);
        assertTrue(count(probe.output, "reads (\\d+) torn") > 100, probe.output);
    }

    // What the companion says of the start-up, in the doctor's words, with a sensor chosen or
    // not: a line the probe prints, for each case.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "sensors=0           |   | problem [no sensor is attached: plug the sensor into a USB port and its power supply into the mains, check that the system lists it as a device, or use the simulated sensor under the companion (torvexa.recorder.runtime=simulator)]",
        "status.0=notPowered |   | problem [no sensor started: sensor 0, getStatus: 0x8301027F not powered: the hub and the motor are connected but the camera is not; plug in the sensor's power supply]",
        "status.0=initialising | | problem [no sensor started: sensor 0, getStatus: 0x03010001 still initialising (not an error): try again in a few seconds]",
        "initialize=inUse    |   | problem [no sensor started: sensor 0, initialize: 0x83010009 in use by another program: close that program]",
        "frameRate=30        |   | later []",
        "frameRate=manual    |   | later [the sensor started but has sent no frame for 2 s: unplug it and plug it in again, or close any other program that uses it]",
        "frameRate=manual    |   | problem []",
        "sensors=2;status.0=inUse;frameRate=manual | 1 | log: createSensorByIndex 1 -> 0x00000000",
        "sensors=2;status.0=inUse;frameRate=manual | 1 | problem []",
        "sensors=3;frameRate=manual | SIMULATED-SENSOR-2 | log: createSensorByIndex 2 -> 0x00000000",
        "sensors=3;frameRate=manual;connectionId.1=USB-PORT-7 | USB-PORT-7 | log: createSensorByIndex 1 -> 0x00000000",
        "sensors=3;frameRate=manual | NO-SUCH-SENSOR | problem [no sensor started: the chosen sensor NO-SUCH-SENSOR is not among the 3 attached]",
        "sensors=2;frameRate=manual | 2 | problem [no sensor started: the chosen sensor 2 is not among the 2 attached]",
        "sensors=2;frameRate=manual | 2 | setting problem [the chosen sensor 2 is not among the 2 attached]",
    })
    void saysWhyNoSensorStarted(String settings, String sensor, String line) throws Exception {
        ChildJvm probe = probe("CompanionStartProbe", settings,
                sensor == null ? null : "sensor=" + sensor, "silent");
        assertEquals(0, probe.exitCode, probe.output);
        assertTrue(probe.output.contains("\n" + line + "\n"), probe.output);
    }

    // The controls the library never makes, against the simulated sensor: the motor moves at
    // its speed and a change asked for at once is deferred, the accelerometer agrees with the
    // angle, near mode cuts the range at 3 m (the room's far wall goes too far), the console
    // model says it has none, seated tracking leaves the legs and hips, infrared shows in the
    // library's colour image.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "tilt     | frameRate=manual               |                 | halfway 5",
        "tilt     | frameRate=manual               |                 | tilt 10",
        "tilt     | frameRate=manual               |                 | set -6 right after: deferred",
        "tilt     | frameRate=manual               |                 | accelerometer 0.000 -0.985 -0.174, 10.0 degrees",
        "near     | frameRate=manual               |                 | far before: 0",
        "near     | frameRate=manual               |                 | near mode: ok",
        "near     | frameRate=manual;model=console |                 | near mode: Torvexa: near mode: not available on this hardware (the sensor for the console has no near mode)",
        "near     | frameRate=manual;model=console |                 | far after: 0",
        "seated   | frameRate=manual               |                 | slot 0 joints 00222222222200000000",
        "infrared | frameRate=manual               | colour=infrared | infrared: 0 pixels wrong, 303360 not black",
        "infrared | frameRate=manual               | colour=infrared | setting problem []",
        "infrared | frameRate=manual;openColor=fail | colour=infrared | setting problem [infrared in place of colour is not possible on this sensor (0x80004005); the stream opens as the library asked]",
    })
    void makesTheControlsTheLibraryNeverMakes(String how, String settings, String property,
            String line) throws Exception {
        ChildJvm probe = probe("CompanionControlProbe", settings, property, how);
        assertTrue(probe.output.contains("\n" + line + "\n"), probe.output);
        if (!how.equals("infrared") || !settings.contains("fail")) {
            assertEquals(0, probe.exitCode, probe.output);
        }
    }

    // A session whose program read the tilt and the accelerometer (the sensor tilted 10 degrees
    // up) is recorded, then played by a simulated sensor standing level: the program reads
    // what it read live.
    @Test
    void aRecordedSessionAnswersTheControlsAsItDidLive(@org.junit.jupiter.api.io.TempDir Path temp)
            throws Exception {
        String file = temp.resolve("controls.tvx").toString();
        ChildJvm live = probe("CompanionReplayProbe", "frameRate=manual;tilt=10", null, "controls",
                "record", file);
        assertEquals(0, live.exitCode, live.output);
        String reading = "after frame 4: tilt 10, gravity 0.000 -0.985 -0.174\n";
        assertTrue(live.output.contains(reading), live.output);
        ChildJvm played = probe("CompanionReplayProbe",
                "frameRate=manual;playback.end=stop;playback=" + file, null, "controls", "play");
        assertEquals(0, played.exitCode, played.output);
        assertTrue(played.output.contains(reading), played.output);
    }

    // The camera switched to infrared while the sensor runs, from Java: the call, the one
    // open it makes of the runtime, and the library's image, the companion's colour frame and
    // the mapping of each depth pixel to its own place, all as the camera sends them; a
    // switch to what the camera is already makes no call; a runtime before 1.6 refuses, in
    // words, and the camera stays as it was.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "frameRate=manual |                 | infrared at the start: false",
        "frameRate=manual |                 | start: ok, runtime calls , read true, camera frame 1 colour, image 0 wrong, companion's 0 wrong, mapped to their own place 0",
        "frameRate=manual |                 | infrared: ok, runtime calls [openImageStream 0 5 2 0 2 handle -> 0x00000000], read true, camera frame 2 infrared, image 0 wrong, companion's 0 wrong, mapped to their own place 307200",
        "frameRate=manual |                 | infrared again: ok, runtime calls , read true, camera frame 3 infrared, image 0 wrong, companion's 0 wrong, mapped to their own place 307200",
        "frameRate=manual |                 | colour: ok, runtime calls [openImageStream 0 1 2 0 2 handle -> 0x00000000], read true, camera frame 4 colour, image 0 wrong, companion's 0 wrong, mapped to their own place 0",
        "frameRate=manual | colour=infrared | infrared at the start: true",
        "frameRate=manual | colour=infrared | colour: ok, runtime calls [openImageStream 0 1 2 0 2 handle -> 0x00000000], read true, camera frame 4 colour, image 0 wrong, companion's 0 wrong, mapped to their own place 0",
        "frameRate=manual;version=1.5.0.0 | | infrared: Torvexa: infrared in place of colour: 0x80070057 invalid argument: the runtime refuses a call made as its documentation says; reinstall the Kinect for Windows runtime 1.8 (the infrared image needs the sensor's runtime 1.6 or later, and this one is 1.5.0.0); the camera stays as it was, runtime calls [openImageStream 0 5 2 0 2 handle -> 0x80070057], read true, camera frame 2 colour, image 0 wrong, companion's 0 wrong, mapped to their own place 0",
    })
    void switchesTheCameraToInfraredAndBackWhileItRuns(String settings, String property,
            String line) throws Exception {
        ChildJvm probe = probe("CompanionControlProbe", settings, property, "switch");
        assertEquals(0, probe.exitCode, probe.output);
        assertTrue(!probe.output.contains("WARNING"), probe.output);
        assertTrue(probe.output.contains("\n" + line + "\n"), probe.output);
    }

    // A session that switched the camera to infrared is recorded (the switch as a control
    // chunk, the frames as infrared ones) and played back: the program that makes the same
    // switch, and one that makes none, see frame for frame what the session saw.
    @Test
    void aRecordedSwitchToInfraredPlaysBackAtItsFrame(@org.junit.jupiter.api.io.TempDir Path temp)
            throws Exception {
        String file = temp.resolve("infrared.tvx").toString();
        ChildJvm live = probe("CompanionReplayProbe", "frameRate=manual", null, "infrared",
                "record", file);
        assertEquals(0, live.exitCode, live.output);
        List<String> frames = new java.util.ArrayList<>();
        for (String line : live.output.split("\n")) {
            if (line.startsWith("frame ")) frames.add(line);
        }
        assertEquals(4, frames.size(), live.output);
        assertTrue(frames.get(1).endsWith(" mapped to their own place 0"), live.output);
        assertTrue(frames.get(2).endsWith(", 307200 grey, mapped to their own place 307200"),
                live.output);
        String info = torvexa.testing.RecordingTool.run(BUILT, "info", Paths.get(file));
        assertTrue(info.startsWith("0\n") && info.contains("\ncontrol: 1"), info);
        for (String program : new String[] {"infrared", "watch"}) {
            ChildJvm played = probe("CompanionReplayProbe",
                    "frameRate=manual;playback.end=stop;playback=" + file, null, program, "play");
            assertEquals(0, played.exitCode, played.output);
            for (String frame : frames) {
                assertTrue(played.output.contains(frame + "\n"), program + ":\n" + played.output);
            }
        }
    }

    @Test
    void nearModeTakesTheFarWallOutOfRange() throws Exception {
        ChildJvm probe = probe("CompanionControlProbe", "frameRate=manual", null, "near");
        assertEquals(0, probe.exitCode, probe.output);
        assertTrue(count(probe.output, "far after: (\\d+)") > 10_000, probe.output);
    }

    // A companion setting with another runtime cannot be kept: the library is not loaded, and
    // the error says what to set.
    @Test
    void aCompanionSettingWithoutTheCompanionIsRefused() throws Exception {
        ChildJvm probe = ChildJvm.run(List.of("-Djava.library.path=" + BUILT,
                        "-Dtorvexa.runtime=simulator", "-Dtorvexa.nearMode=true"),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.CompanionStartProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=manual"), List.of());
        assertTrue(probe.output.contains("Torvexa: the system properties torvexa.nearMode=true are"
                + " the companion runtime's, and it is not loaded: the runtime chosen by"
                + " torvexa.runtime=simulator is not it. Set torvexa.runtime=companion as well."),
                probe.output);
    }

    @Test
    void refusesATiltOutOfRangeAndAShortAccelerometerArray() {
        for (int degrees : new int[] {-28, 28, Integer.MIN_VALUE}) {
            IllegalArgumentException error = assertThrows(IllegalArgumentException.class,
                    () -> Companion.setTilt(degrees));
            assertEquals("Torvexa: a tilt must be from -27 to 27 degrees, not " + degrees,
                    error.getMessage());
        }
        assertThrows(IllegalArgumentException.class, () -> Companion.accelerometer(new float[2]));
        assertThrows(IllegalStateException.class, () -> Companion.setTilt(27));
    }

    @Test
    void refusesArraysOfTheWrongSizeNamingTheSize() {
        String[][] cases = {
            {"millimetres", "307200", "null"},
            {"players", "307200", "307199 elements"},
            {"colorIndex", "307200", "307201 elements"},
            {"pixels", "307200", "0 elements"},
        };
        List<org.junit.jupiter.api.function.Executable> makers = List.of(
            () -> new DepthFrame(null, new byte[307200], null),
            () -> new DepthFrame(new short[307200], new byte[307199], null),
            () -> new DepthFrame(new short[307200], new byte[307200], new int[307201]),
            () -> new ColorFrame(new int[0]));
        for (int k = 0; k < cases.length; k++) {
            IllegalArgumentException error =
                    assertThrows(IllegalArgumentException.class, makers.get(k));
            assertEquals("Torvexa: " + cases[k][0] + " must be an array of " + cases[k][1]
                    + " elements (640 * 480), not " + cases[k][2], error.getMessage());
        }
        assertThrows(IllegalArgumentException.class, () -> Companion.read((DepthFrame) null));
    }

    // This JVM's runtime is the simulated one, not the companion: each call says how to load it.
    @Test
    void withoutTheCompanionEachCallSaysHowToLoadIt() {
        List<org.junit.jupiter.api.function.Executable> reads = List.of(
            () -> Companion.read(new DepthFrame()),
            () -> Companion.read(new ColorFrame()),
            () -> Companion.read(new SkeletonFrame()),
            () -> Companion.tilt(),
            () -> Companion.setTilt(0),
            () -> Companion.setNearMode(true),
            () -> Companion.setSkeletonTracking(true, false),
            () -> Companion.setInfrared(true),
            () -> Companion.infrared(),
            () -> Companion.accelerometer(new float[3]),
            () -> Companion.problem());
        for (org.junit.jupiter.api.function.Executable read : reads) {
            IllegalStateException error = assertThrows(IllegalStateException.class, read);
            assertTrue(error.getMessage().contains("the companion runtime is not loaded. Set the"
                    + " system property torvexa.runtime=companion before the first use of"
                    + " Torvexa"), error.getMessage());
        }
    }
}
