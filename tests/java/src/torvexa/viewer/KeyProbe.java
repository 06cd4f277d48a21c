package torvexa.viewer;

import java.awt.Component;
import java.awt.event.KeyEvent;
import java.util.concurrent.atomic.AtomicInteger;
import javax.swing.SwingUtilities;
import torvexa.Recorder;

/**
 * Runs in a JVM of its own, on a display: the viewer's window recording the simulated sensor
 * to FILE; the R key, sent to the window, stops the recording once the first has frames and
 * starts the next once it has stopped; the window is closed when the second has frames, and
 * the viewer ends. Prints whether the first R returned before its stop ended, and the first
 * recording's figures as it stopped. Usage: KeyProbe FILE
 */
public final class KeyProbe {
    private KeyProbe() {}

    public static void main(String[] args) throws Exception {
        AtomicInteger status = new AtomicInteger(-1);
        Thread viewer = new Thread(() -> {
            try {
                status.set(Viewer.run(new String[] {"--simulator", "--record", args[0]}));
            } catch (Exception e) {
                e.printStackTrace();
            }
        });
        viewer.start();
        Component picture = await("the window", WindowProbe::picture);
        await("frames in the first recording",
                () -> Recorder.figures().depthFrames >= 5 ? 1 : null);
        WindowProbe.press(picture, KeyEvent.VK_R, 'r');
        // The event thread hands the stop on and returns: with a slow disk the recording is
        // still ending when it has.
        boolean stillStopping = Recorder.figures().recording;
        await("the first recording to stop", () -> Recorder.figures().recording ? null : 1);
        Recorder.Figures first = Recorder.figures();
        System.out.println("R returned before the stop ended: " + stillStopping);
        System.out.println("first: " + first);
        WindowProbe.press(picture, KeyEvent.VK_R, 'r');
        await("frames in the second recording", () -> {
            Recorder.Figures figures = Recorder.figures();
            return figures.recording && figures.depthFrames >= 5 ? 1 : null;
        });
        SwingUtilities.invokeAndWait(() -> SwingUtilities.getWindowAncestor(picture).dispose());
        viewer.join();
        System.exit(status.get());
    }

    private static <T> T await(String what, WindowProbe.Check<T> check) throws Exception {
        return WindowProbe.await("KeyProbe", what, check);
    }
}
