package torvexa.viewer;

import java.io.File;
import java.util.Locale;
import torvexa.Recorder;

/**
 * The viewer's recording, through {@link Recorder}: started with the session, stopped and
 * started again with the R key, stopped after a time if one is given, and at the end. The
 * first recording goes to the file given; each later one to a numbered file beside it
 * (session-2.tvx, session-3.tvx, ...), never over an existing file.
 */
final class Recording {
    private final File first;
    private final long limitNanos;
    private int count;
    private File current;
    private long startedAt;
    private boolean on;
    private String problem = "";
    private Recorder.Figures figures;

    /** A recording to {@code file}, each stopping after {@code seconds} (0: no limit). */
    Recording(File file, int seconds) {
        this.first = file;
        this.limitNanos = seconds * 1_000_000_000L;
    }

    /** The file the next recording goes to. */
    File nextFile() {
        if (count == 0) return first;
        String name = first.getName();
        int dot = name.lastIndexOf('.');
        String stem = dot > 0 ? name.substring(0, dot) : name;
        String extension = dot > 0 ? name.substring(dot) : "";
        for (int number = count + 1;; number++) {
            File candidate = new File(first.getAbsoluteFile().getParentFile(),
                    stem + "-" + number + extension);
            if (!candidate.exists()) return candidate;
        }
    }

    /**
     * Starts recording to the next file; false if it could not be written ({@link #problem()}
     * then says why). The time limit counts from when the recording has started: the first
     * start loads the library, which takes a while.
     */
    boolean start() {
        if (on) return true;
        File file = nextFile();
        File parent = file.getAbsoluteFile().getParentFile();
        if (parent != null) parent.mkdirs();
        count++;
        current = file;
        figures = null;
        on = Recorder.start(file.getPath());
        startedAt = System.nanoTime();
        problem = on ? "" : Recorder.problem();
        return on;
    }

    /** Writes what is queued and closes the file. */
    void stop() {
        if (!on) return;
        Recorder.stop();
        on = false;
        figures = Recorder.figures();
        problem = Recorder.problem();
    }

    /** The R key: stops a recording, or starts the next one. */
    void toggle() {
        if (on) {
            stop();
        } else {
            start();
        }
    }

    /**
     * Called once a drawn frame: takes the figures, notices a recording that stopped by
     * itself (writing failed) and stops one that has run for its time.
     */
    void tick(long now) {
        if (!on) return;
        figures = Recorder.figures();
        if (!figures.recording) {
            on = false;
            problem = Recorder.problem();
        } else if (limitNanos > 0 && now - startedAt >= limitNanos) {
            stop();
        }
    }

    boolean recording() {
        return on;
    }

    /** Why the last recording stopped by itself or did not start; empty if it did not. */
    String problem() {
        return problem;
    }

    File file() {
        return current;
    }

    /** The figures of the last recording, or null before it has any. */
    Recorder.Figures figures() {
        return figures;
    }

    /**
     * The line the viewer shows under its status line; with {@code keys} (in the window) it
     * says what the R key does.
     */
    String line(boolean keys) {
        if (current == null) {
            return "Not recording" + (keys ? "   R records to " + nextFile().getName() : "");
        }
        StringBuilder text = new StringBuilder(on ? "Recording " : "Recorded ")
                .append(current.getName());
        if (figures != null) {
            text.append(String.format(Locale.ROOT, ": %.1f s, %d depth, %d colour, %d skeleton"
                    + " frames, %d dropped, %.1f MB", figures.elapsedMillis / 1000.0,
                    figures.depthFrames, figures.colorFrames, figures.skeletonFrames,
                    figures.dropped, figures.bytesWritten / 1e6));
        }
        if (!problem.isEmpty()) text.append("   stopped: ").append(problem);
        if (keys) text.append(on ? "   R stops" : "   R records to " + nextFile().getName());
        return text.toString();
    }
}
