package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import torvexa.testing.ChildJvm;

/**
 * Cases that need a JVM of their own: the exact console output of the native library, and
 * Torvexa class variants whose fields are missing or mistyped.
 */
class SeparateJvmTest {
    private static final String IMAGE = "int[307200] nonzero 0";

    // Runs the probe (or, after "--", the main class named next) in a JVM of its own, with
    // the JVM options given before "--"; it must exit 0 and print no WARNING.
    static String run(String classPath, String simulatorSettings, String... jvmAndProbeArgs)
            throws Exception {
        int separator = Arrays.asList(jvmAndProbeArgs).indexOf("--");
        List<String> options = Arrays.asList(jvmAndProbeArgs).subList(0, Math.max(separator, 0));
        String mainClass = separator >= 0 ? jvmAndProbeArgs[separator + 1] : "torvexa.testing.Probe";
        List<String> withLibraryPath = new ArrayList<>(options);
        withLibraryPath.add(0, "-Djava.library.path=" + System.getProperty("java.library.path"));
        ChildJvm jvm = ChildJvm.run(withLibraryPath, classPath, mainClass, simulatorSettings);
        assertEquals(0, jvm.exitCode, jvm.output);
        assertFalse(jvm.output.contains("WARNING"), jvm.output);
        return jvm.output;
    }

    static String probeLines(String init, String images, String figure) {
        return "init: " + init + "\nNui_GetImage: " + images + "\nNui_GetDepth: " + images
                + "\nNui_GetMask: " + images + "\ngetFigure: " + figure + "\n";
    }

    @Test
    void startedSensorPrintsBothProgressLinesInOrder() throws Exception {
        String output = run(System.getProperty("torvexa.test.jar"), "frameRate=manual");
        assertEquals("Init ok ... \nCreating Kinect object ...\n"
                + probeLines("ok", IMAGE, "ok joints 6 first 21x5"), output);
    }

    @Test
    void failedStartPrintsOnlyTheCreationLine() throws Exception {
        String output = run(System.getProperty("torvexa.test.jar"), "sensors=1;initialize=fail");
        assertEquals("Creating Kinect object ...\n"
                + probeLines("ok", IMAGE, "ok joints 6 first 21x5"), output);
    }

    // Arrays the VM cannot allocate: the VM's OutOfMemoryError reaches the caller, nothing
    // crashes, and the same calls work once there is memory again.
    @Test
    void fullHeapGivesTheVmsOutOfMemoryError() throws Exception {
        String output = run(System.getProperty("torvexa.test.jar"), "frameRate=manual",
                "-Xmx32m", "-XX:-UseGCOverheadLimit", "--", "torvexa.testing.FullHeapProbe");
        assertEquals("Init ok ... \nCreating Kinect object ...\n"
                + "Nui_GetImage with a full heap: OutOfMemoryError\n"
                + "Nui_GetDepth with a full heap: OutOfMemoryError\n"
                + "Nui_GetMask with a full heap: OutOfMemoryError\n"
                + "getFigure with a full heap: OutOfMemoryError\n"
                + "Nui_GetImage afterwards: ok\n"
                + "Nui_GetDepth afterwards: ok\n"
                + "Nui_GetMask afterwards: ok\n"
                + "getFigure afterwards: ok\n"
                + "joints 6 first 21x5\n", output);
    }

    // A missing or mistyped field leaves the VM's NoSuchFieldError for the caller.
    @ParameterizedTest
    @CsvSource({
        "no-fields, threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError",
        "int-ptr,   threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError",
        "no-joints, ok,                               " + IMAGE + ",                   threw java.lang.NoSuchFieldError",
    })
    void classVariants(String variant, String init, String images, String figure)
            throws Exception {
        String jar = System.getProperty("torvexa.test.variants") + File.separator
                + "torvexa-variant-" + variant + ".jar";
        String output = run(jar, "sensors=0");
        assertEquals("Creating Kinect object ...\n" + probeLines(init, images, figure), output);
    }
}
