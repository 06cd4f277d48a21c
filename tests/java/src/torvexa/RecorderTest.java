package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;
import torvexa.testing.ChildJvm;
import torvexa.testing.RecordingTool;

/**
 * Recording a session from Java through the recording runtime, chosen with torvexa.runtime,
 * each case in a JVM of its own: the program runs as without it, and the file holds its
 * frames whole.
 */
class RecorderTest {
    private static final Path BUILT = Paths.get(System.getProperty("java.library.path"));
    private static final String RECORDING_RUNTIME =
            BUILT.resolve("recording-runtime").resolve("libKinect10.so").toString();

    @TempDir
    Path temp;

    static String verify(Path file) throws Exception {
        return RecordingTool.run(BUILT, "verify", file);
    }

    // The probe in a JVM whose runtime is the recording runtime, with its settings.
    static ChildJvm record(Path file, String recorderSettings, String... more) throws Exception {
        List<String> arguments = new java.util.ArrayList<>(List.of(file.toString()));
        arguments.addAll(List.of(more));
        return ChildJvm.run(List.of("-Djava.library.path=" + BUILT,
                        "-Dtorvexa.runtime=" + RECORDING_RUNTIME),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.RecordProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=30", "TORVEXA_RECORDER", recorderSettings),
                arguments);
    }

    static long figure(String output, String name) {
        Matcher matcher = Pattern.compile(name + " (\\d+)").matcher(output);
        return matcher.find() ? Long.parseLong(matcher.group(1)) : -1;
    }

    // A path with a character outside the Basic Multilingual Plane (a user's folder may hold
    // one) names the file that Java names by it: the native side takes the string as UTF-16,
    // not as the VM's modified UTF-8. The probe's JVM reads file names as UTF-8.
    @Test
    void recordsUnderAPathWithACharacterOutsideTheBasicPlane() throws Exception {
        ChildJvm recording = ChildJvm.run(List.of("-Djava.library.path=" + BUILT,
                        "-Dtorvexa.runtime=" + RECORDING_RUNTIME),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.RecordProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=manual", "TORVEXA_RECORDER", "",
                        "LC_ALL", "C.UTF-8"),
                List.of(temp.resolve("session-{face}.tvx").toString()));
        assertEquals(0, recording.exitCode, recording.output);
        assertTrue(recording.output.contains("start: true"), recording.output);
        assertTrue(recording.output.matches("(?s).*\\nfile: \\d+ bytes\\n.*"), recording.output);
    }

    // Told to record itself, the recording runtime would call itself for ever and take the VM
    // down; it refuses, the sensor does not start, and the recording and problem() say why.
    @Test
    void theRecordingRuntimeRefusesToRecordItself() throws Exception {
        Path file = temp.resolve("itself.tvx");
        ChildJvm recording = record(file, "runtime=" + RECORDING_RUNTIME);
        String output = recording.output;
        assertEquals(0, recording.exitCode, output);
        assertTrue(output.contains("start: true\nCreating Kinect object ...\n"), output);
        assertTrue(output.contains("problem [cannot load the runtime "), output);
        assertTrue(output.contains(": is this recording runtime itself, which cannot record itself]"),
                output);
        String info = RecordingTool.run(BUILT, "info", file);
        assertTrue(info.startsWith("0\n") && info.contains("\nstatus: 1\n"), info);
    }

    @Test
    void recordsTheSessionThroughTheRecordingRuntime() throws Exception {
        Path file = temp.resolve("session.tvx");
        ChildJvm recording = record(file, "");
        String output = recording.output;
        assertEquals(0, recording.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        assertTrue(output.contains("start: true\nInit ok ... \nCreating Kinect object ...\n"), output);
        assertTrue(figure(output, "depth") >= 15, output);
        assertTrue(figure(output, "colour") >= 15, output);
        assertTrue(figure(output, "skeleton") >= 15, output);
        assertEquals(0, figure(output, "dropped"), output);
        assertTrue(output.contains("recording false problem []"), output);
        // The recording's time: about the 30 frames' second, and never more than the probe's.
        Matcher elapsed = Pattern.compile("\nelapsed (\\d+) ms of (\\d+) ms\n").matcher(output);
        assertTrue(elapsed.find(), output);
        long recorded = Long.parseLong(elapsed.group(1));
        assertTrue(recorded >= 900 && recorded <= Long.parseLong(elapsed.group(2)), output);
        String verified = verify(file);
        assertTrue(verified.startsWith("0\n"), verified);
        assertTrue(verified.contains("every checksum right, index and trailer right"), verified);
        assertTrue(Files.size(file) > 100_000, verified);
    }

    // A disk that cannot keep up, and one that fills: the program loses nothing (its frames
    // keep coming), the recording counts what it left out or stops with a reason, and the
    // file reads up to its last whole chunk.
    @Test
    void aSlowOrFullDiskNeverHoldsTheProgramBack() throws Exception {
        Path slow = temp.resolve("slow.tvx");
        ChildJvm slowRun = record(slow, "writeDelay=10");
        assertEquals(0, slowRun.exitCode, slowRun.output);
        assertTrue(figure(slowRun.output, "dropped") > 0, slowRun.output);
        assertTrue(verify(slow).startsWith("0\n"), verify(slow));

        Path full = temp.resolve("full.tvx");
        ChildJvm fullRun = record(full, "writeLimit=300000");
        assertEquals(0, fullRun.exitCode, fullRun.output);
        assertTrue(fullRun.output.contains("Torvexa recorder: writing failed after"), fullRun.output);
        assertTrue(fullRun.output.contains("problem [writing failed after"), fullRun.output);
        String verified = verify(full);
        assertTrue(verified.startsWith("1\n"), verified);  // cut off, not damaged before
        assertTrue(verified.contains("whole chunks before it"), verified);
        assertTrue(Files.size(full) <= 300_000, verified);
    }

    // A recording that stopped by itself keeps saying why, and what it held when it stopped:
    // at once, a moment later, and after stop(), which has nothing left to stop. Its time
    // stands still from the failure on (within the probe's own), and nothing more is taken in
    // or counted. The disk fills in the file's header (no byte of it whole, and maybe before
    // a millisecond has passed), or at a frame, one frame's time at least after the start.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "10     | 0         | \\d+",
        "300000 | [1-9]\\d* | [1-9]\\d*",
    })
    void aRecordingThatStoppedByItselfKeepsItsReason(long writeLimit, String wholeBytes,
            String elapsed) throws Exception {
        Path file = temp.resolve("full.tvx");
        ChildJvm run = record(file, "writeLimit=" + writeLimit, "until-stopped");
        String output = run.output;
        assertEquals(0, run.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        Matcher said = Pattern.compile("\nwall (\\d+) ms\nstopped by itself: (.*)\n"
                + "a moment later: (.*)\nafter stop: (.*)\n").matcher(output);
        assertTrue(said.find(), output);
        String first = said.group(2);
        assertTrue(first.matches("recording false dropped \\d+ elapsed " + elapsed
                + " ms problem \\[writing failed after " + wholeBytes
                + " bytes \\(a full disk\\?\\); the recording stopped\\]"), output);
        assertEquals(first, said.group(3), output);
        assertEquals(first, said.group(4), output);
        assertTrue(figure(first, "elapsed") <= Long.parseLong(said.group(1)), output);
        assertTrue(Files.size(file) <= writeLimit, output);
    }

    // The distribution's layout: the library with the simulated runtime beside it in
    // library/linux64/, the recording runtime (with the kernel stand-in) in
    // library/linux64/recorder/.
    // torvexa.runtime=recorder finds the recording runtime there, and torvexa.recorder.runtime
    // the runtime it loads under itself: the word simulator or a path. Unset, the recording
    // runtime takes the simulated runtime of the distribution's library/linux64/, the only
    // runtime there is on Linux; without that one, it says which file it could not load.
    @ParameterizedTest
    @ValueSource(strings = {"simulator", "path", "unset"})
    void theRecordingRuntimeIsFoundByNameAndToldItsRuntime(String how) throws Exception {
        Path library = Files.createDirectories(temp.resolve("Torvexa/library"));
        Files.copy(Paths.get(System.getProperty("torvexa.test.jar")),
                library.resolve("Torvexa.jar"));
        Path native64 = Files.createDirectories(library.resolve("linux64"));
        for (String name : new String[] {"libTorvexa.so", "libKinect10.so", "libhostkernel.so"}) {
            Files.copy(BUILT.resolve(name), native64.resolve(name));
        }
        Path recorder = Files.createDirectories(native64.resolve("recorder"));
        Files.copy(Paths.get(RECORDING_RUNTIME), recorder.resolve("libKinect10.so"));
        Files.copy(BUILT.resolve("libhostkernel.so"), recorder.resolve("libhostkernel.so"));
        List<String> options = new java.util.ArrayList<>(List.of(
                "-Djava.library.path=" + Files.createDirectories(temp.resolve("empty")),
                "-Dtorvexa.runtime=recorder"));
        if (how.equals("simulator")) options.add("-Dtorvexa.recorder.runtime=simulator");
        if (how.equals("path")) {
            options.add("-Dtorvexa.recorder.runtime=" + native64.resolve("libKinect10.so"));
        }
        Path file = temp.resolve("session.tvx");
        ChildJvm jvm = ChildJvm.run(options, library.resolve("Torvexa.jar").toString(),
                "torvexa.testing.RecordProbe", Map.of("TORVEXA_SIMULATOR", "frameRate=30"),
                List.of(file.toString()));
        String output = jvm.output;
        assertEquals(0, jvm.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        assertTrue(output.contains("start: true\n"), output);
        assertTrue(output.contains("Init ok ... \nCreating Kinect object ...\n"), output);
        assertTrue(figure(output, "depth") >= 15, output);
        String verified = verify(file);
        assertTrue(verified.startsWith("0\n"), verified);
        if (!how.equals("unset")) return;

        // libTorvexa.so still loads: the recording runtime, loaded first, is its libKinect10.so.
        Files.delete(native64.resolve("libKinect10.so"));
        jvm = ChildJvm.run(options, library.resolve("Torvexa.jar").toString(),
                "torvexa.testing.RecordProbe", Map.of("TORVEXA_SIMULATOR", "frameRate=30"),
                List.of(file.toString()));
        assertTrue(jvm.output.contains("Torvexa recorder: cannot load the runtime "
                + recorder.resolve("../libKinect10.so")), jvm.output);
        assertFalse(jvm.output.contains("Init ok"), jvm.output);
    }

    // torvexa.recorder.runtime where it cannot be used: a file that is not there, or a
    // runtime that is not the recording runtime. The class does not load, and says why.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "recorder  | /nowhere/libKinect10.so | Torvexa: cannot load the sensor runtime chosen by torvexa.recorder.runtime=/nowhere/libKinect10.so in this 64-bit JVM: /nowhere/libKinect10.so: no such file",
        "simulator | simulator               | Torvexa: torvexa.recorder.runtime=simulator chooses the runtime that the recording runtime records, but the runtime chosen by torvexa.runtime=simulator is not the recording runtime. Set torvexa.runtime=recorder as well.",
        "          | simulator               | Torvexa: torvexa.recorder.runtime=simulator chooses the runtime that the recording runtime records, but torvexa.runtime is not set. Set torvexa.runtime=recorder as well.",
    })
    void aRecordedRuntimeThatCannotBeUsedIsNamed(String runtime, String recorded, String expected)
            throws Exception {
        List<String> options = new java.util.ArrayList<>(List.of("-Djava.library.path=" + BUILT,
                "-Dtorvexa.recorder.runtime=" + recorded));
        if (runtime != null) options.add("-Dtorvexa.runtime=" + runtime);
        ChildJvm jvm = ChildJvm.run(options, System.getProperty("torvexa.test.jar"),
                "torvexa.testing.RecordProbe", Map.of("TORVEXA_SIMULATOR", "frameRate=30"),
                List.of(temp.resolve("none.tvx").toString()));
        assertNotEquals(0, jvm.exitCode, jvm.output);
        assertTrue(jvm.output.contains("java.lang.UnsatisfiedLinkError: "
                + expected.replace("64-bit", Torvexa.jvmBitness() + "-bit")), jvm.output);
        assertFalse(jvm.output.contains("Creating Kinect object"), jvm.output);
    }

    @Test
    void withoutTheRecordingRuntimeTheClassSaysSo() throws Exception {
        ChildJvm jvm = ChildJvm.run(List.of("-Djava.library.path=" + BUILT),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.RecordProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=30"),
                List.of(temp.resolve("none.tvx").toString()));
        assertTrue(jvm.output.contains("start: Torvexa: the recording runtime is not loaded"),
                jvm.output);
    }
}
