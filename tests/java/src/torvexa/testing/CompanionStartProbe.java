package torvexa.testing;

import torvexa.Companion;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own whose runtime is the companion, over the simulated sensor with the
 * settings of TORVEXA_SIMULATOR: starts the library and prints what the companion says of the
 * start-up, then, with the argument "silent", again once 2.5 s have passed without a frame;
 * and which sensors the library created, from the simulated runtime's call log.
 */
public final class CompanionStartProbe {
    private CompanionStartProbe() {}

    public static void main(String[] args) throws Exception {
        Torvexa sensor = new Torvexa();
        sensor.init();
        System.out.println("problem [" + Companion.problem() + "]");
        System.out.println("setting problem [" + Companion.settingProblem() + "]");
        if (args.length > 0 && args[0].equals("silent")) {
            Thread.sleep(2500);
            System.out.println("later [" + Companion.problem() + "]");
        }
        // The library's create comes last, after any the companion made to find a sensor.
        String last = "none";
        for (String line : SimulatorControl.callLog().split("\n")) {
            if (line.startsWith("createSensorByIndex")) last = line;
        }
        System.out.println("log: " + last);
    }
}
