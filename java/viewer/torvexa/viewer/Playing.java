package torvexa.viewer;

import java.awt.event.ActionEvent;
import java.awt.event.KeyEvent;
import java.io.File;
import java.util.Locale;
import javax.swing.AbstractAction;
import javax.swing.InputMap;
import javax.swing.JComponent;
import javax.swing.KeyStroke;
import torvexa.Simulator;

/**
 * The recording the viewer plays ({@code --play FILE}, with {@code --from} and {@code --to}
 * its range of frames), steered through {@code torvexa.Simulator}: the space bar pauses and
 * resumes, the left and right arrows step a frame back and forwards (and pause), and the
 * status line starts with the file and where it stands.
 */
final class Playing {
    private final File file;
    private final long from;
    private final long to;

    /** {@code to} -1 for the recording's end. */
    Playing(File file, long from, long to) {
        this.file = file;
        this.from = from;
        this.to = to;
    }

    File file() {
        return file;
    }

    /** Chooses the recording for the sensor that {@code init} starts, round and round. */
    void start() {
        Simulator.play(file.getPath(), true, from, to);
    }

    /**
     * "FILE  at frame N of 0..LAST, S.SS s of T.TT s", and "paused" when it is (frames count from
     * 0, times from the first frame); "not playing" after the file when no sensor plays it.
     */
    String line() {
        String name = file.getName();
        try {
            long frame = Simulator.position();
            String position = frame < 0 ? "before its first frame"
                    : String.format(Locale.ROOT, "at frame %d of 0..%d, %.2f s of %.2f s", frame,
                            Simulator.length() - 1, Simulator.positionMicroseconds() / 1e6,
                            Simulator.lengthMicroseconds() / 1e6);
            return name + "  " + position + (Simulator.isPaused() ? "  paused" : "");
        } catch (IllegalStateException e) {
            return name + "  not playing";
        }
    }

    /** Space pauses and resumes; the arrows step a frame, pausing first. */
    void bindKeys(JComponent component) {
        InputMap keys = component.getInputMap(JComponent.WHEN_IN_FOCUSED_WINDOW);
        keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_SPACE, 0), "playback pause");
        keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_LEFT, 0), "playback back");
        keys.put(KeyStroke.getKeyStroke(KeyEvent.VK_RIGHT, 0), "playback forwards");
        component.getActionMap().put("playback pause", action(0));
        component.getActionMap().put("playback back", action(-1));
        component.getActionMap().put("playback forwards", action(1));
    }

    // 0: pause or resume; otherwise a step by that many frames.
    private static AbstractAction action(int step) {
        return new AbstractAction() {
            private static final long serialVersionUID = 1L;

            @Override
            public void actionPerformed(ActionEvent event) {
                try {
                    if (step == 0) {
                        if (Simulator.isPaused()) {
                            Simulator.resume();
                        } else {
                            Simulator.pause();
                        }
                    } else {
                        Simulator.pause();
                        Simulator.step(step);
                    }
                } catch (IllegalStateException e) {
                    // Nothing plays (the recording did not open): the status line says so.
                }
            }
        };
    }
}
