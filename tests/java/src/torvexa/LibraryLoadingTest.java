package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;
import torvexa.testing.ChildJvm;

/**
 * How the class finds the native library, each case in a JVM of its own: on
 * java.library.path, else beside the jar in the folder for the JVM (linux64/ on this host, as
 * windows64/ on Windows), else an error that names every file tried.
 */
class LibraryLoadingTest {
    // A folder name that a URL must escape: spaces, a literal "%20", '#' and '+'.
    private static final String AWKWARD = "sketch book/libraries %20 #1+/Torvexa/library";
    // The build's bin folder: the library, the simulated runtime and the kernel stand-in.
    private static final Path BUILT = Paths.get(System.getProperty("java.library.path"));

    @TempDir
    Path temp;

    static String run(List<String> options, Path jar) throws Exception {
        ChildJvm jvm = ChildJvm.run(options, jar.toString(), "torvexa.testing.Probe", "sensors=0");
        return jvm.exitCode + "\n" + jvm.output;
    }

    Path jarIn(String folder) throws Exception {
        Path library = temp.resolve(folder);
        Files.createDirectories(library);
        Path jar = library.resolve("Torvexa.jar");
        Files.copy(Paths.get(System.getProperty("torvexa.test.jar")), jar);
        return jar;
    }

    Path emptyLibraryPath() throws Exception {
        return Files.createDirectories(temp.resolve("empty"));
    }

    // The library beside the jar, with the neighbours it needs or with one of them left out.
    // A copied libTorvexa.so looks for libKinect10.so and libhostkernel.so beside itself
    // ($ORIGIN) and nowhere else: without one of them the load fails with the class's error,
    // which names the file tried and what the system loader missed, rather than quietly
    // taking the build folder's.
    @ParameterizedTest
    @ValueSource(strings = {"", "libKinect10.so", "libhostkernel.so"})
    void loadsTheLibraryBesideTheJarWithItsNeighboursOnly(String leftOut) throws Exception {
        Path jar = jarIn(AWKWARD);
        Path platform = Files.createDirectories(jar.resolveSibling("linux64"));
        for (String name : new String[] {"libTorvexa.so", "libKinect10.so", "libhostkernel.so"}) {
            if (!name.equals(leftOut)) Files.copy(BUILT.resolve(name), platform.resolve(name));
        }
        String result = run(List.of("-Djava.library.path=" + emptyLibraryPath()), jar);
        assertFalse(result.contains("WARNING"), result);
        if (leftOut.isEmpty()) {
            assertTrue(result.startsWith("0\n"), result);
            assertTrue(result.contains("Creating Kinect object ...\ninit: ok\n"), result);
            return;
        }
        assertNotEquals("0", result.substring(0, result.indexOf('\n')), result);
        assertTrue(result.contains("java.lang.UnsatisfiedLinkError: Torvexa: cannot load "
                + "libTorvexa.so for this " + Torvexa.jvmBitness() + "-bit JVM"), result);
        String tried = "tried " + platform.resolve("libTorvexa.so") + ": ";
        assertTrue(result.contains(tried), result);
        String reason = result.substring(result.indexOf(tried) + tried.length());
        assertTrue(reason.contains(leftOut + ": cannot open shared object file"), result);
        assertFalse(result.contains("Creating Kinect object"), result);
    }

    // Both places hold a libTorvexa.so that loads. On java.library.path is the build's; beside
    // the jar is a stand-in without the native methods (the kernel stand-in under the
    // library's name), which the probe sees as an UnsatisfiedLinkError from init. With the
    // build's on the path it must serve init: the path is tried before the jar's folder.
    // Without it, the stand-in is loaded, which shows that the case tells the two apart.
    @ParameterizedTest
    @CsvSource({
        "true,  ok",
        "false, threw java.lang.UnsatisfiedLinkError",
    })
    void theLibraryPathComesBeforeTheJarsFolder(boolean onPath, String init) throws Exception {
        Path jar = jarIn("plain");
        Path platform = Files.createDirectories(jar.resolveSibling("linux64"));
        Files.copy(BUILT.resolve("libhostkernel.so"), platform.resolve("libTorvexa.so"));
        Path path = onPath ? BUILT : emptyLibraryPath();
        String result = run(List.of("-Djava.library.path=" + path), jar);
        assertTrue(result.startsWith("0\n"), result);
        assertTrue(result.contains("\ninit: " + init + "\n"), result);
        assertEquals(onPath, result.contains("Creating Kinect object ...\n"), result);
        assertFalse(result.contains("WARNING"), result);
    }

    // The distribution's layout with the library alone in library/linux64/ and the simulated
    // runtime in library/linux64/simulator/ (where the Windows builds have it), a folder on no
    // search path. torvexa.runtime, a path or
    // the word simulator, loads the runtime first, and the library's import takes it; without
    // the property the library cannot find its runtime, and the error says so and how to
    // choose the simulator.
    @ParameterizedTest
    @ValueSource(strings = {"path", "simulator", "unset"})
    void theRuntimePropertyLoadsTheChosenRuntimeFirst(String how) throws Exception {
        Path jar = jarIn("Torvexa/library");
        Path library = Files.createDirectories(jar.resolveSibling("linux64"));
        Files.copy(BUILT.resolve("libTorvexa.so"), library.resolve("libTorvexa.so"));
        Path simulator = Files.createDirectories(library.resolve("simulator"));
        for (String name : new String[] {"libKinect10.so", "libhostkernel.so"}) {
            Files.copy(BUILT.resolve(name), simulator.resolve(name));
        }
        List<String> options = new java.util.ArrayList<>(
                List.of("-Djava.library.path=" + emptyLibraryPath()));
        if (how.equals("path")) {
            options.add("-Dtorvexa.runtime=" + simulator.resolve("libKinect10.so"));
        } else if (how.equals("simulator")) {
            options.add("-Dtorvexa.runtime=simulator");
        }
        ChildJvm jvm = ChildJvm.run(options, jar.toString(), "torvexa.testing.Probe", "");
        String result = jvm.exitCode + "\n" + jvm.output;
        assertFalse(result.contains("WARNING"), result);
        if (!how.equals("unset")) {
            assertTrue(result.startsWith("0\n"), result);
            assertTrue(result.contains("Init ok ... \nCreating Kinect object ...\ninit: ok\n"),
                    result);
            return;
        }
        assertNotEquals(0, jvm.exitCode, result);
        assertTrue(result.contains("libKinect10.so: cannot open shared object file"), result);
        assertTrue(result.contains("The sensor runtime libKinect10.so is missing"), result);
        assertTrue(result.contains("torvexa.runtime=simulator"), result);
    }

    // A runtime that is not there, a folder, a library that is no sensor runtime, or the
    // simulator or the recording runtime where none is shipped: the error names what was
    // looked for, the JVM's bitness and the way out, and nothing is loaded. {built} stands for
    // the build's folder.
    @ParameterizedTest
    @CsvSource({
        "/nowhere/libKinect10.so,   /nowhere/libKinect10.so: no such file",
        "{built},                   {built}: is a folder, not a file",
        "{built}/libTorvexa.so,     {built}/libTorvexa.so: is not a sensor runtime (its file would be named libKinect10.so)",
        "{built}/libhostkernel.so,  {built}/libhostkernel.so: is not a sensor runtime",
        "simulator,                 no simulated libKinect10.so for a",
        "recorder,                  no recording runtime libKinect10.so for a",
    })
    void aRuntimeThatCannotBeLoadedIsNamed(String given, String expectedGiven) throws Exception {
        String choice = given.replace("{built}", BUILT.toString());
        String expected = expectedGiven.replace("{built}", BUILT.toString());
        Path jar = jarIn("bare");
        ChildJvm jvm = ChildJvm.run(List.of("-Djava.library.path=" + BUILT,
                "-Dtorvexa.runtime=" + choice), jar.toString(), "torvexa.testing.Probe", "");
        String result = jvm.exitCode + "\n" + jvm.output;
        assertNotEquals(0, jvm.exitCode, result);
        assertTrue(result.contains("Torvexa: cannot load the sensor runtime chosen by "
                + "torvexa.runtime=" + choice + " in this " + Torvexa.jvmBitness()
                + "-bit JVM: "), result);
        assertTrue(result.contains(expected), result);
        assertFalse(result.contains("Creating Kinect object"), result);
    }

    @Test
    void failureNamesEveryFileTriedAndTheBitness() throws Exception {
        Path jar = jarIn(AWKWARD);
        Path empty = emptyLibraryPath();
        String result = run(List.of("-Djava.library.path=" + empty), jar);
        assertNotEquals("0", result.substring(0, result.indexOf('\n')), result);
        assertTrue(result.contains("java.lang.UnsatisfiedLinkError: Torvexa: cannot load "
                + "libTorvexa.so for this " + Torvexa.jvmBitness() + "-bit JVM"), result);
        assertTrue(result.contains("tried libTorvexa.so on java.library.path"), result);
        assertTrue(result.contains(empty.toString()), result);
        // The folder as it is on disk: no %20 decoded to a space, no '+' to a space.
        assertTrue(result.contains("tried " + jar.resolveSibling("linux64")
                .resolve("libTorvexa.so") + ": no such file"), result);
    }

    @Test
    void thePropertyNamesTheOnlyFileTried() throws Exception {
        Path jar = jarIn("plain");
        Path missing = temp.resolve("elsewhere/libTorvexa.so");
        String result = run(List.of("-Djava.library.path=" + System.getProperty(
                "java.library.path"), "-Dtorvexa.library=" + missing), jar);
        assertNotEquals("0", result.substring(0, result.indexOf('\n')), result);
        assertTrue(result.contains("tried " + missing + " (system property torvexa.library)"),
                result);
        assertFalse(result.contains("on java.library.path:"), result);
    }
}
