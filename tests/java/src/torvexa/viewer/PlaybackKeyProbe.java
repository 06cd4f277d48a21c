package torvexa.viewer;

import java.awt.Component;
import java.awt.Container;
import java.awt.Window;
import java.awt.event.KeyEvent;
import java.io.File;
import java.util.concurrent.atomic.AtomicInteger;
import javax.swing.SwingUtilities;
import torvexa.Simulator;

/**
 * Runs in a JVM of its own, on a display: the viewer's window playing FILE (--play FILE
 * --from FROM); the space bar, sent to the window, pauses; the right arrow steps a frame
 * forwards, twice, and the left arrow one back; the space bar resumes. Prints the position
 * after each key and the status line's start (the file and where it stands), then closes the
 * window. Usage: PlaybackKeyProbe FILE FROM
 */
public final class PlaybackKeyProbe {
    private PlaybackKeyProbe() {}

    public static void main(String[] args) throws Exception {
        File file = new File(args[0]);
        AtomicInteger status = new AtomicInteger(-1);
        Thread viewer = new Thread(() -> {
            try {
                status.set(Viewer.run(new String[] {"--play", file.getPath(), "--from", args[1]}));
            } catch (Exception e) {
                e.printStackTrace();
            }
        });
        viewer.start();
        Component picture = await("the window", PlaybackKeyProbe::picture);
        await("a frame played", () -> Simulator.position() >= 0 ? 1 : null);
        press(picture, KeyEvent.VK_SPACE);
        await("the pause", () -> Simulator.isPaused() ? 1 : null);
        long paused = Simulator.position();
        System.out.println("paused: " + Simulator.isPaused());
        int[] keys = {KeyEvent.VK_RIGHT, KeyEvent.VK_RIGHT, KeyEvent.VK_LEFT};
        long expected = paused;
        for (int key : keys) {
            press(picture, key);
            expected += key == KeyEvent.VK_RIGHT ? 1 : -1;
            long wanted = expected;
            await("frame " + wanted, () -> Simulator.position() == wanted ? 1 : null);
            System.out.println(KeyEvent.getKeyText(key) + ": " + (Simulator.position() - paused)
                    + " from the paused frame, paused: " + Simulator.isPaused());
        }
        System.out.println("status line: " + new Playing(file, 0, -1).line());
        press(picture, KeyEvent.VK_SPACE);
        await("the resume", () -> Simulator.isPaused() ? null : 1);
        System.out.println("resumed");
        SwingUtilities.invokeAndWait(() -> SwingUtilities.getWindowAncestor(picture).dispose());
        viewer.join();
        System.exit(status.get());
    }

    // A key as the keyboard sends it, to the picture that fills the window, on the event thread.
    private static void press(Component picture, int key) throws Exception {
        SwingUtilities.invokeAndWait(() -> picture.dispatchEvent(new KeyEvent(picture,
                KeyEvent.KEY_PRESSED, System.currentTimeMillis(), 0, key,
                key == KeyEvent.VK_SPACE ? ' ' : KeyEvent.CHAR_UNDEFINED)));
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
        System.out.println("PlaybackKeyProbe: no " + what + " within 30 s");
        System.exit(3);
        return null;
    }
}
