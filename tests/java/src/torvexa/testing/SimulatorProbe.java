package torvexa.testing;

import torvexa.Torvexa;

/**
 * Runs in a JVM of its own: hands the simulated sensor settings (configure SETTINGS) or a
 * recording (play FILE) through torvexa.Simulator, says what that did, then starts Torvexa,
 * whose init line shows whether a sensor started. Usage: SimulatorProbe configure|play TEXT
 */
public final class SimulatorProbe {
    private SimulatorProbe() {}

    public static void main(String[] args) {
        try {
            if (args[0].equals("configure")) {
                torvexa.Simulator.configure(args[1]);
            } else {
                torvexa.Simulator.play(args[1]);
            }
            System.out.println("simulator: ok");
        } catch (RuntimeException e) {
            System.out.println("simulator: " + e.getClass().getName() + ": " + e.getMessage());
        }
        new Torvexa().init();
    }
}
