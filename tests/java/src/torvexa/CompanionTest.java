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
import torvexa.testing.ChildJvm;

/**
 * The whole frames that the companion runtime hands Java: read in a JVM of its own whose
 * runtime is the companion, against the simulated sensor's own frames and what the library made
 * of them; and the errors a program gets for a wrong array or without the companion.
 */
class CompanionTest {
    private static final Path BUILT = Paths.get(System.getProperty("java.library.path"));

    private static int count(String output, String pattern) {
        Matcher matcher = Pattern.compile(pattern).matcher(output);
        return matcher.find() ? Integer.parseInt(matcher.group(1)) : -1;
    }

    @Test
    void readsWholeFramesAsTheLibraryReceivedThem() throws Exception {
        ChildJvm probe = ChildJvm.run(List.of("-Djava.library.path=" + BUILT,
                        "-Dtorvexa.runtime=companion"),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.CompanionProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=manual", "TORVEXA_RECORDER", ""),
                List.of());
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

    // This JVM's runtime is the simulated one, not the companion: each read says how to load it.
    @Test
    void withoutTheCompanionEachReadSaysHowToLoadIt() {
        List<org.junit.jupiter.api.function.Executable> reads = List.of(
            () -> Companion.read(new DepthFrame()),
            () -> Companion.read(new ColorFrame()),
            () -> Companion.read(new SkeletonFrame()));
        for (org.junit.jupiter.api.function.Executable read : reads) {
            IllegalStateException error = assertThrows(IllegalStateException.class, read);
            assertTrue(error.getMessage().contains("the companion runtime is not loaded. Set the"
                    + " system property torvexa.runtime=companion before the first use of"
                    + " Torvexa"), error.getMessage());
        }
    }
}
