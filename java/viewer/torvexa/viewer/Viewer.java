package torvexa.viewer;

import java.awt.AWTError;
import java.awt.Dimension;
import java.awt.GraphicsEnvironment;
import java.awt.HeadlessException;
import java.awt.Rectangle;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.CountDownLatch;
import javax.imageio.ImageIO;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;
import javax.swing.Timer;
import javax.swing.WindowConstants;

/**
 * Shows what the sensor sends, through {@code torvexa.Torvexa}: the colour image, the depth
 * image, the player mask over a checkerboard and the skeletons over the depth image, side by
 * side, with the frames per second drawn.
 *
 * <pre>
 * java -cp torvexa.jar:torvexa-viewer.jar torvexa.viewer.Viewer [--simulator] [--frames N]
 * java -cp torvexa.jar:torvexa-viewer.jar torvexa.viewer.Viewer [--simulator] --snapshot FILE.png [--after N]
 * </pre>
 *
 * <p>{@code --simulator} shows the simulated sensor shipped with Torvexa instead of the
 * sensor's runtime, even where that is installed (the system property
 * {@code torvexa.runtime=simulator}).
 *
 * <p>In a window it draws until the window is closed, or N frames with {@code --frames N}.
 * With {@code --snapshot} it needs no display: it draws N frames (default 30) off screen,
 * writes the last one as a PNG and exits.
 */
public final class Viewer {
    /** Frames drawn per second at most; the sensor sends 30. */
    static final int RATE = 30;

    private static final String USAGE = "usage: torvexa.viewer.Viewer [--simulator] [--frames N]\n"
            + "       torvexa.viewer.Viewer [--simulator] --snapshot FILE.png [--after N]";

    private Viewer() {}

    public static void main(String[] args) throws Exception {
        System.exit(run(args));
    }

    /** Runs the viewer; returns the process's exit status. */
    static int run(String[] args) throws Exception {
        File snapshot = null;
        int after = 30;
        int frames = 0;
        try {
            for (int i = 0; i < args.length; i++) {
                String option = args[i];
                if (option.equals("--help") || option.equals("-h")) {
                    System.out.println(USAGE);
                    return 0;
                }
                if (option.equals("--simulator")) {
                    // Read when the class torvexa.Torvexa is first used, which is later.
                    System.setProperty("torvexa.runtime", "simulator");
                    continue;
                }
                if (i + 1 >= args.length) throw new IllegalArgumentException(option);
                String value = args[++i];
                if (option.equals("--snapshot")) {
                    snapshot = new File(value);
                } else if (option.equals("--after")) {
                    after = positive(value);
                } else if (option.equals("--frames")) {
                    frames = positive(value);
                } else {
                    throw new IllegalArgumentException(option);
                }
            }
        } catch (IllegalArgumentException e) {
            System.err.println("Viewer: bad option or value " + e.getMessage() + "\n" + USAGE);
            return 2;
        }
        if (snapshot != null) {
            if (frames != 0) {
                System.err.println("Viewer: --frames is for the window; use --after\n" + USAGE);
                return 2;
            }
            // Off screen only: no display is needed, and none is opened if there is one.
            System.setProperty("java.awt.headless", "true");
            Session session = Session.start(System.out);
            snapshot(session, after, snapshot);
            return session.loaded() ? 0 : 1;
        }
        if (GraphicsEnvironment.isHeadless()) {
            System.err.println("Viewer: no display; write a picture with --snapshot FILE.png\n"
                    + USAGE);
            return 2;
        }
        try {
            GraphicsEnvironment.getLocalGraphicsEnvironment().getDefaultScreenDevice();
        } catch (AWTError | HeadlessException e) {
            System.err.println("Viewer: cannot open a window: " + e.getMessage()
                    + "\nWrite a picture instead with --snapshot FILE.png");
            return 2;
        }
        return window(Session.start(System.out), frames);
    }

    private static int positive(String value) {
        int number;
        try {
            number = Integer.parseInt(value);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(value);
        }
        if (number < 1) throw new IllegalArgumentException(value);
        return number;
    }

    /** Draws {@code frames} frames off screen at the sensor's rate and writes the last one. */
    static void snapshot(Session session, int frames, File file)
            throws IOException, InterruptedException {
        BufferedImage canvas = Panels.newCanvas();
        long period = 1_000_000_000L / RATE;
        long next = System.nanoTime();
        for (int i = 0; i < frames; i++) {
            long now = System.nanoTime();
            Frame frame = session.fetch(now);
            Panels.compose(frame, session.status(), session.alert(), canvas);
            session.drawn(now);
            next += period;
            long wait = next - System.nanoTime();
            if (wait > 0 && i + 1 < frames) Thread.sleep(wait / 1_000_000, (int) (wait % 1_000_000));
        }
        File parent = file.getAbsoluteFile().getParentFile();
        if (parent != null && !parent.isDirectory() && !parent.mkdirs()) {
            throw new IOException("cannot create " + parent);
        }
        if (!ImageIO.write(canvas, "png", file)) throw new IOException("no PNG writer");
        System.out.printf("Viewer: drew %d frames off screen (%.1f fps), wrote %s%n",
                session.framesDrawn(), session.framesPerSecond(), file.getPath());
    }

    /** Shows the frames in a window until it is closed, or for {@code limit} frames if > 0. */
    private static int window(Session session, int limit)
            throws InterruptedException, InvocationTargetException {
        CountDownLatch closed = new CountDownLatch(1);
        SwingUtilities.invokeAndWait(() -> {
            BufferedImage canvas = Panels.newCanvas();
            JFrame window = new JFrame("Torvexa viewer");
            Picture picture = new Picture(canvas);
            Rectangle screen = GraphicsEnvironment.getLocalGraphicsEnvironment()
                    .getMaximumWindowBounds();
            double scale = Math.min(1.0, Math.min((screen.width - 40.0) / Panels.WIDTH,
                    (screen.height - 80.0) / Panels.HEIGHT));
            picture.setPreferredSize(new Dimension((int) (Panels.WIDTH * scale),
                    (int) (Panels.HEIGHT * scale)));
            window.setDefaultCloseOperation(WindowConstants.DISPOSE_ON_CLOSE);
            window.add(picture);
            window.pack();
            window.setLocationRelativeTo(null);

            Timer timer = new Timer(1000 / RATE, null);
            timer.addActionListener(event -> {
                long now = System.nanoTime();
                Frame frame = session.fetch(now);
                Panels.compose(frame, session.status(), session.alert(), canvas);
                picture.paintImmediately(0, 0, picture.getWidth(), picture.getHeight());
                session.drawn(now);
                if (limit > 0 && session.framesDrawn() >= limit) {
                    ((Timer) event.getSource()).stop();
                    window.dispose();
                }
            });
            window.addWindowListener(new WindowAdapter() {
                @Override
                public void windowClosed(WindowEvent event) {
                    timer.stop();
                    closed.countDown();
                }
            });
            window.setVisible(true);
            timer.start();
        });
        closed.await();
        System.out.printf("Viewer: drew %d frames in a window (%.1f fps)%n",
                session.framesDrawn(), session.framesPerSecond());
        return session.loaded() ? 0 : 1;
    }
}
