package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Map;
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
        ChildJvm jvm = ChildJvm.run(List.of("-Djava.library.path="
                        + System.getProperty("java.library.path"), "-Dtorvexa.runtime=" + runtime),
                System.getProperty("torvexa.test.jar"), "torvexa.testing.SimulatorProbe",
                Map.of("TORVEXA_SIMULATOR", "frameRate=30"), List.of(call, text));
        String output = jvm.output;
        assertEquals(0, jvm.exitCode, output);
        assertFalse(output.contains("WARNING"), output);
        assertTrue(output.contains("simulator: ") && output.contains(expected), output);
        assertTrue(output.endsWith("Creating Kinect object ...\n"), output);
        assertEquals(sensorStarts, output.contains("Init ok ... \n"), output);
    }
}
