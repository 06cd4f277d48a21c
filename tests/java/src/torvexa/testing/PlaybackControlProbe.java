package torvexa.testing;

import java.util.Arrays;
import torvexa.Simulator;
import torvexa.Torvexa;

/**
 * Runs in a JVM of its own, with torvexa.runtime=simulator: steers a recording of frames 1 to
 * FRAMES of the simulated scene (as SampleRecording makes it) through torvexa.Simulator, one
 * frame delivered at a time (frameRate=manual, Simulator.deliver), and checks what the
 * library's depth image shows after each command against that frame of the scene as the
 * simulated runtime renders it (SimulatedFrames.depthImage), never against the playback.
 * Prints one line a command, "COMMAND -> frame N: same" or "...: DIFFERENT" (with whether it
 * is paused and finished), and what the calls that must be refused said. Usage: PlaybackControlProbe FILE FRAMES
 */
public final class PlaybackControlProbe {
    private PlaybackControlProbe() {}

    public static void main(String[] args) throws Exception {
        String file = args[0];
        int frames = Integer.parseInt(args[1]);
        // The scene's frames, rendered with the defaults (as they were recorded).
        Simulator.configure("frameRate=manual");
        int[][] scene = new int[frames][];
        for (int k = 0; k < frames; k++) scene[k] = SimulatedFrames.depthImage(k + 1);

        refused("before init", () -> Simulator.step(1));
        refused("deliver before init", Simulator::deliver);
        Simulator.configure("frameRate=manual;playback.end=stop;playback=" + file);
        Torvexa sensor = new Torvexa();
        sensor.init();
        refused("play after init", () -> Simulator.play(file));
        System.out.println("length: " + Simulator.length() + " frames, position "
                + Simulator.position() + ", finished " + Simulator.finished());

        String[] commands = {"deliver", "step 1", "step 2", "step -1", "step -2", "seek 3",
            "step -1", "step -9", "seek 99", "pause", "step -1", "resume", "deliver"};
        for (String command : commands) {
            String[] words = command.split(" ");
            switch (words[0]) {
                case "step":
                    Simulator.step(Long.parseLong(words[1]));
                    break;
                case "seek":
                    Simulator.seek(Long.parseLong(words[1]));
                    break;
                case "pause":
                    Simulator.pause();
                    break;
                case "resume":
                    Simulator.resume();
                    break;
                default:
                    break;
            }
            // A command that moves the recording, and a deliver, hand out a frame; pause and
            // resume leave the one shown.
            boolean moves = !words[0].equals("pause") && !words[0].equals("resume");
            if (moves) {
                SimulatorControl.clearCallLog();
                Simulator.deliver();
                SimulatedFrames.awaitHandBack(0, SimulatedFrames.DEPTH, 1);
            }
            long frame = Simulator.position();
            boolean same = frame >= 0 && frame < frames
                    && Arrays.equals(scene[(int) frame], sensor.Nui_GetDepth());
            System.out.println(command + " -> frame " + frame + ": "
                    + (same ? "same" : "DIFFERENT") + (Simulator.isPaused() ? ", paused" : "")
                    + (Simulator.finished() ? ", finished" : ""));
        }
    }

    interface Call {
        void run() throws Exception;
    }

    private static void refused(String what, Call call) throws Exception {
        try {
            call.run();
            System.out.println(what + ": not refused");
        } catch (IllegalStateException e) {
            System.out.println(what + ": " + e.getMessage());
        }
    }
}
