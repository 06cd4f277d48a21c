import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * Records a few seconds of the sensor into a file that the simulated sensor plays back on any
 * machine (the Processing example Playback, or the viewer's --play). It prints the
 * recording's figures once a second.
 *
 * <pre>
 * javac -cp library/Torvexa.jar -d plain-java plain-java/RecordSession.java
 * java -cp library/Torvexa.jar;plain-java RecordSession session.tvx 5
 *     (on Windows; ':' elsewhere)
 * java -Dtorvexa.recorder.runtime=simulator -cp ... RecordSession session.tvx 5
 *     (the simulated sensor)
 * </pre>
 *
 * The recording runtime in library/windows64/recorder/ (or windows32/recorder/,
 * linux64/recorder/) stands in for the sensor's runtime: it loads the runtime that
 * torvexa.recorder.runtime names, or the sensor's own from the system folder (on Linux the
 * simulated one in library/linux64/), passes every call to it and records what the library
 * receives. Recording never holds a frame back from the program.
 */
public class RecordSession {
    public static void main(String[] args) throws InterruptedException {
        if (args.length != 2) {
            System.err.println("usage: RecordSession FILE.tvx SECONDS");
            System.exit(2);
        }
        // Chosen before the first use of Torvexa or Recorder, which loads the runtime.
        System.setProperty("torvexa.runtime", "recorder");
        // Before init, so that the sensor's start is recorded too.
        if (!Recorder.start(args[0])) {
            System.err.println("Cannot record to " + args[0] + ": " + Recorder.problem());
            System.exit(1);
        }
        Torvexa sensor = new Torvexa();
        sensor.init();
        int seconds = Integer.parseInt(args[1]);
        for (int second = 1; second <= seconds; second++) {
            Thread.sleep(1000);
            sensor.Nui_GetImage();  // a program draws as usual meanwhile
            System.out.println(Recorder.figures());
        }
        Recorder.stop();  // writes what is still queued and closes the file
        System.out.println(Recorder.figures());
        String problem = Recorder.problem();
        if (!problem.isEmpty()) {
            System.out.println("The recording stopped early: " + problem);
            System.exit(1);
        }
    }
}
