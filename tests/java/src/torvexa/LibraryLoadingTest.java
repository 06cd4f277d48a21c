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
import torvexa.testing.ChildJvm;

/**
 * How the class finds the native library, each case in a JVM of its own: on
 * java.library.path, else beside the jar in the folder for the JVM (linux64/ on this host, as
 * windows64/ on Windows), else an error that names every file tried.
 */
class LibraryLoadingTest {
    // A folder name that a URL must escape: spaces, a literal "%20", '#' and '+'.
    private static final String AWKWARD = "sketch book/libraries %20 #1+/Torvexa/library";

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

    @Test
    void loadsTheLibraryBesideTheJarWhenNotOnTheLibraryPath() throws Exception {
        Path jar = jarIn(AWKWARD);
        Path platform = Files.createDirectories(jar.resolveSibling("linux64"));
        Path built = Paths.get(System.getProperty("java.library.path"));
        // libTorvexa.so finds the simulated runtime and the kernel stand-in beside itself.
        for (String name : new String[] {"libTorvexa.so", "libKinect10.so", "libhostkernel.so"}) {
            Files.copy(built.resolve(name), platform.resolve(name));
        }
        String result = run(List.of("-Djava.library.path=" + emptyLibraryPath()), jar);
        assertTrue(result.startsWith("0\n"), result);
        assertTrue(result.contains("Creating Kinect object ...\ninit: ok\n"), result);
        assertFalse(result.contains("WARNING"), result);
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
