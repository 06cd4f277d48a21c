package torvexa.viewer;

import java.awt.AWTError;
import java.awt.Dimension;
import java.awt.GraphicsEnvironment;
import java.awt.HeadlessException;
import java.awt.Rectangle;
import java.awt.event.ActionEvent;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.CountDownLatch;
import javax.imageio.ImageIO;
import javax.swing.AbstractAction;
import javax.swing.Action;
import javax.swing.InputMap;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.KeyStroke;
import javax.swing.SwingUtilities;
import javax.swing.Timer;
import javax.swing.WindowConstants;
import torvexa.Recorder;

/**
 * Shows what the sensor sends, through {@code torvexa.Torvexa}: the colour image, the depth
 * image, the player mask over a checkerboard and the skeletons over the depth image, side by
 * side, with the frames per second drawn.
 *
 * <pre>
 * java -cp torvexa.jar:torvexa-viewer.jar torvexa.viewer.Viewer [--simulator | --play FILE.tvx
 *     [--from N] [--to N]] [--record FILE.tvx [--seconds N]] [--frames N]
 * java -cp torvexa.jar:torvexa-viewer.jar torvexa.viewer.Viewer [--simulator | --play FILE.tvx
 *     [--from N] [--to N]] [--record FILE.tvx [--seconds N]] --snapshot FILE.png [--after N]
 * </pre>
 *
 * <p>{@code --simulator} shows the simulated sensor shipped with Torvexa instead of the
 * sensor's runtime, even where that is installed (the system property
 * {@code torvexa.runtime=simulator}). {@code --play FILE} shows the simulated sensor playing
 * that recording, round and round ({@code torvexa.Simulator.play}); {@code --from N} and
 * {@code --to N} play its frames N to N only (from 0, both included). In the window the space
 * bar pauses and resumes it and the left and right arrows step a frame back and forwards; the
 * status line starts with the file, the frame shown and its time.
 *
 * <p>{@code --record FILE} records what the viewer shows, from its start, through the
 * recording runtime ({@code torvexa.runtime=recorder}; with {@code --simulator} it records the
 * simulated sensor, otherwise the runtime that {@code torvexa.recorder.runtime} names or the
 * sensor's own). A line under the picture shows the recording's figures. In the window the R
 * key stops the recording and starts the next one, to FILE-2, FILE-3 and so on beside FILE
 * (a FILE that exists is kept: the first recording then goes to the first numbered name
 * free). The line shows the data rate and warns when the disk would be full within minutes.
 * {@code --seconds N} stops each recording after N seconds.
 *
 * <p>In the window the E key saves the picture shown into the working folder: the colour,
 * depth and mask images as the library returned them and the skeletons over the depth image
 * as PNG files, and the joint table as CSV ({@code viewer-0001-colour.png} and so on, never
 * over a file that exists).
 *
 * <p>In a window it draws until the window is closed, or N frames with {@code --frames N}.
 * With {@code --snapshot} it needs no display: it draws N frames (default 30) off screen,
 * writes the last one as a PNG and exits; with {@code --record} and {@code --seconds} it draws
 * until the recording has stopped instead. A recording stops, and its file is complete, when
 * the viewer ends.
 */
public final class Viewer {
    /** Frames drawn per second at most; the sensor sends 30. */
    static final int RATE = 30;

    private static final String USAGE = "usage: torvexa.viewer.Viewer"
            + " [--simulator | --play FILE.tvx [--from N] [--to N]] [--record FILE.tvx"
            + " [--seconds N]] [--frames N]\n"
            + "       torvexa.viewer.Viewer [--simulator | --play FILE.tvx [--from N] [--to N]]"
            + " [--record FILE.tvx [--seconds N]] --snapshot FILE.png [--after N]";

    private Viewer() {}

    public static void main(String[] args) throws Exception {
        String missing = Classes.missing();
        if (missing != null) {
            System.err.println(missing);
            System.exit(2);
        }
        System.exit(run(args));
    }

    /** Runs the viewer; returns the process's exit status. */
    static int run(String[] args) throws Exception {
        File snapshot = null;
        File record = null;
        File play = null;
        long from = 0;
        long to = -1;
        boolean simulator = false;
        int after = 0;
        int frames = 0;
        int seconds = 0;
        try {
            for (int i = 0; i < args.length; i++) {
                String option = args[i];
                if (option.equals("--help") || option.equals("-h")) {
                    System.out.println(USAGE);
                    return 0;
                }
                if (option.equals("--simulator")) {
                    simulator = true;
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
                } else if (option.equals("--record")) {
                    record = new File(value);
                } else if (option.equals("--seconds")) {
                    seconds = positive(value);
                } else if (option.equals("--play")) {
                    play = new File(value);
                } else if (option.equals("--from")) {
                    from = frameNumber(value);
                } else if (option.equals("--to")) {
                    to = frameNumber(value);
                } else {
                    throw new IllegalArgumentException(option);
                }
            }
        } catch (IllegalArgumentException e) {
            System.err.println("Viewer: bad option or value " + e.getMessage() + "\n" + USAGE);
            return 2;
        }
        String conflict = snapshot != null && frames != 0
                ? "--frames is for the window; use --after"
                : seconds != 0 && record == null ? "--seconds is for --record"
                : snapshot != null && seconds != 0 && after != 0
                        ? "with --record and --seconds the snapshot is of the last frame recorded;"
                                + " leave out --after"
                : play != null && record != null ? "a playback cannot be recorded: --play and"
                        + " --record are two runtimes; record the session itself"
                : play == null && (from != 0 || to != -1) ? "--from and --to are for --play"
                : to != -1 && to < from ? "--to " + to + " comes before --from " + from
                : play != null && !play.isFile()
                        ? "no recording to play: " + play + " is not a file"
                : play != null && Playable.problem(play) != null
                        ? "the recording " + play + " cannot be played: " + Playable.problem(play)
                : null;
        if (conflict != null) {
            System.err.println("Viewer: " + conflict + "\n" + USAGE);
            return 2;
        }
        // Read when the class torvexa.Torvexa is first used, which is later.
        if (record != null) {
            System.setProperty("torvexa.runtime", "recorder");
            if (simulator) System.setProperty("torvexa.recorder.runtime", "simulator");
        } else if (simulator || play != null) {
            System.setProperty("torvexa.runtime", "simulator");
        }
        Recording recording = record != null ? new Recording(record, seconds) : null;
        Playing playing = play != null ? new Playing(play, from, to) : null;
        if (snapshot != null) {
            // Off screen only: no display is needed, and none is opened if there is one.
            System.setProperty("java.awt.headless", "true");
            Session session = Session.startPlaying(System.out, recording, playing);
            boolean untilStopped = recording != null && seconds != 0;
            try {
                snapshot(session, untilStopped ? Integer.MAX_VALUE : after != 0 ? after : 30,
                        snapshot);
            } finally {
                finish(session);
            }
            return exitStatus(session);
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
        Session session = Session.startPlaying(System.out, recording, playing);
        try {
            window(session, frames);
        } finally {
            finish(session);
        }
        return exitStatus(session);
    }

    // Stops the recording, so that its file is complete, and says what it holds.
    private static void finish(Session session) {
        Recording recording = session.recording();
        if (recording == null || recording.file() == null) return;
        recording.stop();
        Recorder.Figures figures = recording.figures();
        String problem = recording.problem().isEmpty() ? "" : "; " + recording.problem();
        System.out.println(figures != null
                ? "Viewer: recorded " + recording.file().getPath() + ": " + figures + problem
                : "Viewer: nothing recorded to " + recording.file().getPath() + problem);
    }

    // 0 when the library loaded and the recording, if any, was written without a problem.
    private static int exitStatus(Session session) {
        Recording recording = session.recording();
        boolean recorded = recording == null || recording.problem().isEmpty();
        return session.loaded() && recorded ? 0 : 1;
    }

    // A frame of a recording, from 0.
    private static long frameNumber(String value) {
        long number;
        try {
            number = Long.parseLong(value);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(value);
        }
        if (number < 0 || number > Integer.MAX_VALUE) throw new IllegalArgumentException(value);
        return number;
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

    /**
     * Draws {@code frames} frames off screen at the sensor's rate, or fewer if the session's
     * recording stops at its time limit first, and writes the last one.
     */
    static void snapshot(Session session, int frames, File file)
            throws IOException, InterruptedException {
        Recording recording = session.recording();
        BufferedImage canvas = Panels.newCanvas(recording != null);
        long period = 1_000_000_000L / RATE;
        long next = System.nanoTime();
        for (int i = 0; i < frames; i++) {
            long now = System.nanoTime();
            Frame frame = session.fetch(now);
            Panels.compose(frame, session.status(), session.alert(),
                    recording != null ? recording.line(false) : null, canvas);
            session.drawn(now);
            // A recording that has stopped (at its time, or because writing failed) ends it.
            if (recording != null && !recording.recording()) break;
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

    /**
     * Shows the frames in a window until it is closed, or for {@code limit} frames if > 0. The
     * R key stops and starts the session's recording, if it has one.
     */
    private static void window(Session session, int limit)
            throws InterruptedException, InvocationTargetException {
        CountDownLatch closed = new CountDownLatch(1);
        Recording recording = session.recording();
        SwingUtilities.invokeAndWait(() -> {
            BufferedImage canvas = Panels.newCanvas(recording != null);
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
                Panels.compose(frame, session.status(), session.alert(),
                        recording != null ? recording.line(session.loaded()) : null, canvas);
                picture.paintImmediately(0, 0, picture.getWidth(), picture.getHeight());
                session.drawn(now);
                if (limit > 0 && session.framesDrawn() >= limit) {
                    ((Timer) event.getSource()).stop();
                    window.dispose();
                }
            });
            if (recording != null && session.loaded()) {
                // On the whole window, whichever part has the focus: R or shift-R.
                Action toggle = new AbstractAction() {
                    private static final long serialVersionUID = 1L;

                    @Override
                    public void actionPerformed(ActionEvent event) {
                        recording.toggle();
                    }
                };
                InputMap keys = picture.getInputMap(JComponent.WHEN_IN_FOCUSED_WINDOW);
                keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_R, 0), "record");
                keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_R, InputEvent.SHIFT_DOWN_MASK),
                        "record");
                picture.getActionMap().put("record", toggle);
            }
            bindExportKey(picture, session);
            if (session.playing() != null && session.loaded()) {
                session.playing().bindKeys(picture);
            }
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
    }

    /**
     * The E key saves the frame shown last ({@link Export}) into the working folder, and says
     * on the console what it wrote; the window's event thread writes it (a few tens of
     * milliseconds).
     */
    private static void bindExportKey(JComponent picture, Session session) {
        Action save = new AbstractAction() {
            private static final long serialVersionUID = 1L;

            @Override
            public void actionPerformed(ActionEvent event) {
                Frame frame = session.lastFrame();
                if (frame == null) return;
                try {
                    java.util.List<File> files = Export.save(frame, new File("."));
                    System.out.println("Viewer: saved frame " + session.framesDrawn() + " as "
                            + files.get(0).getName().replace("-colour.png", "-*") + " in "
                            + new File(".").getAbsoluteFile().getParentFile());
                } catch (IOException e) {
                    System.out.println("Viewer: cannot save the frame: " + e.getMessage());
                }
            }
        };
        InputMap keys = picture.getInputMap(JComponent.WHEN_IN_FOCUSED_WINDOW);
        keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_E, 0), "export");
        keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_E, InputEvent.SHIFT_DOWN_MASK), "export");
        picture.getActionMap().put("export", save);
    }
}
