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
import torvexa.testing.Probe;
import torvexa.testing.SimulatedFrames;
import torvexa.testing.SimulatorControl;

/**
 * Cases that need a JVM of their own: the exact console output of the native library, and
 * Torvexa class variants whose fields are missing or mistyped.
 */
class SeparateJvmTest {
    private static final String CLEARED = Probe.describeImage(new int[SimulatedFrames.PIXEL_COUNT]);
    private static final String ZERO_TABLE = "ok joints 6 first 21x5 "
            + Probe.describeSlots(new float[6][2]);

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

    // The probe's lines for the calls; without the init line when init is null.
    static String probeLines(String init, String images, String figure) {
        return (init == null ? "" : "init: " + init + "\n") + "Nui_GetImage: " + images
                + "\nNui_GetDepth: " + images + "\nNui_GetMask: " + images + "\ngetFigure: "
                + figure + "\n";
    }

    // The started sensor gets frame 1 of every stream, and the getters show it: colour and
    // depth pixel by pixel (by their hashes), the mask's alpha, each slot's state and id. The
    // colours that the mask takes from the colour frame through the depth-to-colour mapping
    // are left to the unit tests: the mask's count of non-zero pixels and its whole hash are
    // blanked out.
    @Test
    void startedSensorPrintsBothProgressLinesInOrder() throws Exception {
        String output = run(System.getProperty("torvexa.test.jar"), "frameRate=manual",
                "-Dtorvexa.probe.deliver=" + SimulatedFrames.ALL, "--", "torvexa.testing.Probe");
        assertEquals(0, SimulatorControl.configure("frameRate=manual;sensors=0"));
        float[][][] codes = SimulatedFrames.jointCodes(1);
        float[][] slots = new float[6][];
        for (int slot = 0; slot < 6; slot++) slots[slot] = codes[slot][20];
        assertEquals("Init ok ... \nCreating Kinect object ...\n"
                + "init: ok\ndeliver: 0\n"
                + "Nui_GetImage: " + Probe.describeImage(SimulatedFrames.colourImage(1)) + "\n"
                + "Nui_GetDepth: " + Probe.describeImage(SimulatedFrames.depthImage(1)) + "\n"
                + "Nui_GetMask: int[307200] nonzero * alpha "
                + Arrays.hashCode(SimulatedFrames.maskAlpha(1)) + " hash *\n"
                + "getFigure: ok joints 6 first 21x5 " + Probe.describeSlots(slots) + "\n",
                blankMaskColours(output));
    }

    static String blankMaskColours(String output) {
        return output.replaceFirst(
                "(Nui_GetMask: int\\[\\d+\\] nonzero )\\d+( alpha -?\\d+ hash )-?\\d+", "$1*$2*");
    }

    // Nothing was started, so there is nothing to deliver to, and the getters stay cleared.
    @Test
    void failedStartPrintsOnlyTheCreationLine() throws Exception {
        String output = run(System.getProperty("torvexa.test.jar"), "sensors=1;initialize=fail",
                "-Dtorvexa.probe.deliver=" + SimulatedFrames.ALL, "--", "torvexa.testing.Probe");
        assertEquals("Creating Kinect object ...\ninit: ok\ndeliver: -1\n"
                + probeLines(null, CLEARED, ZERO_TABLE), output);
    }

    // A runtime whose create claims success but hands back no sensor: a failed create, not a
    // crash of the VM. With a second sensor behind it, that one starts.
    @ParameterizedTest
    @CsvSource({
        "'sensors=1;create.0=null', false",
        "'sensors=2;create.0=null;frameRate=manual', true",
    })
    void createWithoutASensorIsAFailedCreate(String settings, boolean starts) throws Exception {
        String output = run(System.getProperty("torvexa.test.jar"), settings);
        assertEquals((starts ? "Init ok ... \n" : "") + "Creating Kinect object ...\n"
                + probeLines("ok", CLEARED, ZERO_TABLE), output);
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

    // A missing or mistyped field leaves the VM's NoSuchFieldError for the caller. "cleared"
    // stands for the line of an image without a frame.
    @ParameterizedTest
    @CsvSource({
        "no-fields, threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError",
        "int-ptr,   threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError, threw java.lang.NoSuchFieldError",
        "no-joints, ok,                               cleared,                          threw java.lang.NoSuchFieldError",
    })
    void classVariants(String variant, String init, String images, String figure)
            throws Exception {
        String jar = System.getProperty("torvexa.test.variants") + File.separator
                + "torvexa-variant-" + variant + ".jar";
        String output = run(jar, "sensors=0");
        assertEquals("Creating Kinect object ...\n" + probeLines(init,
                images.equals("cleared") ? CLEARED : images, figure), output);
    }
}
