package torvexa.viewer;

import java.awt.Component;
import java.awt.Container;
import java.awt.Window;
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
        Component picture = await("the window", KeyProbe::picture);
        await("frames in the first recording",
                () -> Recorder.figures().depthFrames >= 5 ? 1 : null);
        pressR(picture);
        // The event thread hands the stop on and returns: with a slow disk the recording is
        // still ending when it has.
        boolean stillStopping = Recorder.figures().recording;
        await("the first recording to stop", () -> Recorder.figures().recording ? null : 1);
        Recorder.Figures first = Recorder.figures();
        System.out.println("R returned before the stop ended: " + stillStopping);
        System.out.println("first: " + first);
        pressR(picture);
        await("frames in the second recording", () -> {
            Recorder.Figures figures = Recorder.figures();
            return figures.recording && figures.depthFrames >= 5 ? 1 : null;
        });
        SwingUtilities.invokeAndWait(() -> SwingUtilities.getWindowAncestor(picture).dispose());
        viewer.join();
        System.exit(status.get());
    }

    // R as the keyboard sends it, to the picture that fills the window, on the event thread.
    private static void pressR(Component picture) throws Exception {
        SwingUtilities.invokeAndWait(() -> picture.dispatchEvent(new KeyEvent(picture,
                KeyEvent.KEY_PRESSED, System.currentTimeMillis(), 0, KeyEvent.VK_R, 'r')));
    }

    private static Component picture() {
        for (Window window : Window.getWindows()) {
            if (window.isShowing()) {
                Component found = find(window);
                if (found != null) return found;
            }
        }
        return null;
    }

    private static Component find(Component component) {
        if (component instanceof Picture) return component;
        if (!(component instanceof Container)) return null;
        for (Component child : ((Container) component).getComponents()) {
            Component found = find(child);
            if (found != null) return found;
        }
        return null;
    }

    interface Check<T> {
        T value() throws Exception;
    }

    // Waits up to 30 s for a value; the test fails on the message otherwise.
    private static <T> T await(String what, Check<T> check) throws Exception {
        long deadline = System.nanoTime() + 30_000_000_000L;
        while (System.nanoTime() < deadline) {
            T value = check.value();
            if (value != null) return value;
            Thread.sleep(20);
        }
        System.out.println("KeyProbe: no " + what + " within 30 s");
        System.exit(3);
        return null;
    }
}
