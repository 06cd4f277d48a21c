package torvexa.viewer;

import java.awt.Component;
import java.awt.Container;
import java.awt.Window;
import java.awt.event.KeyEvent;
import javax.swing.SwingUtilities;

/** What the probes that press the viewer's keys share: its picture, a key, a wait. */
final class WindowProbe {
    private WindowProbe() {}

    interface Check<T> {
        T value() throws Exception;
    }

    // A key as the keyboard sends it, to the picture that fills the window, on the event thread.
    static void press(Component picture, int key, char typed) throws Exception {
        SwingUtilities.invokeAndWait(() -> picture.dispatchEvent(new KeyEvent(picture,
                KeyEvent.KEY_PRESSED, System.currentTimeMillis(), 0, key, typed)));
    }

    // The picture, once a window shows it with a size.
    static Component picture() {
        for (Window window : Window.getWindows()) {
            if (window.isShowing()) {
                Component found = find(window);
                if (found != null && found.getWidth() > 0) return found;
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

    // Waits up to 30 s for a value; otherwise the probe says what did not come and exits 3.
    static <T> T await(String probe, String what, Check<T> check) throws Exception {
        long deadline = System.nanoTime() + 30_000_000_000L;
        while (System.nanoTime() < deadline) {
            T value = check.value();
            if (value != null) return value;
            Thread.sleep(20);
        }
        System.out.println(probe + ": no " + what + " within 30 s");
        System.exit(3);
        return null;
    }
}
