package torvexa.viewer;

import java.awt.Component;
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
        Component picture = await("the window", WindowProbe::picture);
        await("a frame played", () -> Simulator.position() >= 0 ? 1 : null);
        WindowProbe.press(picture, KeyEvent.VK_SPACE, ' ');
        await("the pause", () -> Simulator.isPaused() ? 1 : null);
        long paused = Simulator.position();
        System.out.println("paused: " + Simulator.isPaused());
        int[] keys = {KeyEvent.VK_RIGHT, KeyEvent.VK_RIGHT, KeyEvent.VK_LEFT};
        long expected = paused;
        for (int key : keys) {
            WindowProbe.press(picture, key, KeyEvent.CHAR_UNDEFINED);
            expected += key == KeyEvent.VK_RIGHT ? 1 : -1;
            long wanted = expected;
            await("frame " + wanted, () -> Simulator.position() == wanted ? 1 : null);
            System.out.println(KeyEvent.getKeyText(key) + ": " + (Simulator.position() - paused)
                    + " from the paused frame, paused: " + Simulator.isPaused());
        }
        System.out.println("status line: " + new Playing(file, 0, -1).line());
        WindowProbe.press(picture, KeyEvent.VK_SPACE, ' ');
        await("the resume", () -> Simulator.isPaused() ? null : 1);
        System.out.println("resumed");
        SwingUtilities.invokeAndWait(() -> SwingUtilities.getWindowAncestor(picture).dispose());
        viewer.join();
        System.exit(status.get());
    }

    private static <T> T await(String what, WindowProbe.Check<T> check) throws Exception {
        return WindowProbe.await("PlaybackKeyProbe", what, check);
    }
}
