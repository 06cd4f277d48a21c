package torvexa.viewer;

import java.awt.Component;
import java.awt.event.KeyEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.concurrent.atomic.AtomicInteger;
import javax.imageio.ImageIO;
import javax.swing.SwingUtilities;

/**
 * Runs in a JVM of its own, on a display, in a working folder of its own (the saves of an
 * earlier run are removed first): the viewer's window on
 * the simulated sensor; once it shows the scene, the E key is sent to the window, twice, and
 * the window closed when both saves are there. Prints the files in the folder and, for the
 * first save's depth image, whether it shows the scene; exits with the viewer's status, or 3
 * when something did not come within 30 s. Usage: ExportKeyProbe
 */
public final class ExportKeyProbe {
    private ExportKeyProbe() {}

    public static void main(String[] args) throws Exception {
        File folder = new File(".").getAbsoluteFile();
        File[] earlier = folder.listFiles((dir, name) -> name.startsWith("viewer-"));
        for (File file : earlier != null ? earlier : new File[0]) {
            if (!file.delete()) throw new IllegalStateException("cannot remove " + file);
        }
        AtomicInteger status = new AtomicInteger(-1);
        Thread viewer = new Thread(() -> {
            try {
                status.set(Viewer.run(new String[] {"--simulator"}));
            } catch (Exception e) {
                e.printStackTrace();
            }
        });
        viewer.start();
        Component picture = await("the window", WindowProbe::picture);
        // The simulated scene comes within a few frames.
        Thread.sleep(1500);
        File depth = new File(folder, "viewer-0001-depth.png");
        for (File second = new File(folder, "viewer-0002-joints.csv"); !second.exists(); ) {
            WindowProbe.press(picture, KeyEvent.VK_E, 'e');
            await("a save", () -> depth.exists() ? 1 : null);
            Thread.sleep(300);
        }
        SwingUtilities.invokeAndWait(() -> SwingUtilities.getWindowAncestor(picture).dispose());
        viewer.join();
        String[] names = folder.list((dir, name) -> name.startsWith("viewer-"));
        java.util.Arrays.sort(names);
        for (String name : names) System.out.println("file " + name);
        BufferedImage image = ImageIO.read(depth);
        int lit = 0;
        for (int y = 0; y < image.getHeight(); y += 4) {
            for (int x = 0; x < image.getWidth(); x += 4) {
                if ((image.getRGB(x, y) & 0xFFFFFF) != 0) lit++;
            }
        }
        System.out.println("depth shows the scene: " + (lit > 1000));
        System.exit(status.get());
    }

    private static <T> T await(String what, WindowProbe.Check<T> check) throws Exception {
        return WindowProbe.await("ExportKeyProbe", what, check);
    }
}
