package torvexa.viewer;

import java.io.File;
import java.util.Locale;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import torvexa.Recorder;

/**
 * The viewer's recording, through {@link Recorder}: started with the session, stopped and
 * started again with the R key, stopped after a time if one is given, and at the end. The
 * first recording goes to the file given, unless that exists; each later one (and a first
 * one whose file exists, from an earlier run) to a numbered file beside it (session-2.tvx,
 * session-3.tvx, ...): never over an existing file. While it records, its line shows the data
 * rate and warns when the disk would be full within minutes ({@link DiskSpace}).
 *
 * <p>Every start and stop runs on a thread of its own, one after the other: a stop waits for
 * the disk (for a slow one, a second or two), and the window's event thread, which calls
 * {@link #toggle} and {@link #tick}, never waits for it. The fields are read under the
 * object's lock, which no call into the recorder holds.
 */
final class Recording {
    private final ExecutorService worker = Executors.newSingleThreadExecutor(task -> {
        Thread thread = new Thread(task, "torvexa-viewer-recording");
        thread.setDaemon(true);
        return thread;
    });
    private final File first;
    private final long limitNanos;
    private int count;
    private File current;
    private long startedAt;
    private boolean on;
    private String problem = "";
    private Recorder.Figures figures;
    private boolean stopAsked;  // a stop handed to the worker and not yet done
    private DiskSpace space;  // of the current recording's disk, while it records

    /** A recording to {@code file}, each stopping after {@code seconds} (0: no limit). */
    Recording(File file, int seconds) {
        this.first = file;
        this.limitNanos = seconds * 1_000_000_000L;
    }

    /**
     * The file the next recording goes to: the file given if it does not exist, else the
     * first numbered one beside it that does not. A file that exists is never replaced.
     */
    synchronized File nextFile() {
        if (count == 0 && !first.exists()) return first;
        String name = first.getName();
        int dot = name.lastIndexOf('.');
        String stem = dot > 0 ? name.substring(0, dot) : name;
        String extension = dot > 0 ? name.substring(dot) : "";
        for (int number = Math.max(count + 1, 2);; number++) {
            File candidate = new File(first.getAbsoluteFile().getParentFile(),
                    stem + "-" + number + extension);
            if (!candidate.exists()) return candidate;
        }
    }

    /**
     * Starts recording to the next file; false if it could not be written ({@link #problem()}
     * then says why). The time limit counts from when the recording has started: the first
     * start loads the library, which takes a while. Waits for the start.
     */
    boolean start() {
        return onWorker(this::startNow);
    }

    /** Writes what is queued and closes the file; waits for the stop. */
    void stop() {
        onWorker(() -> {
            stopNow();
            return true;
        });
    }

    /** The R key: stops a recording, or starts the next one; returns at once. */
    void toggle() {
        worker.execute(() -> {
            if (recording()) {
                stopNow();
            } else {
                startNow();
            }
        });
    }

    private boolean startNow() {
        File file;
        synchronized (this) {
            if (on) return true;
            file = nextFile();
            count++;
            current = file;
            figures = null;
            space = new DiskSpace(file);
        }
        File parent = file.getAbsoluteFile().getParentFile();
        if (parent != null) parent.mkdirs();
        boolean started = Recorder.start(file.getPath());
        String why = started ? "" : Recorder.problem();
        synchronized (this) {
            on = started;
            stopAsked = false;
            startedAt = System.nanoTime();
            problem = why;
            return on;
        }
    }

    private void stopNow() {
        synchronized (this) {
            if (!on) return;
        }
        Recorder.stop();
        Recorder.Figures last = Recorder.figures();
        String why = Recorder.problem();
        synchronized (this) {
            on = false;
            stopAsked = false;
            figures = last;
            problem = why;
        }
    }

    // Runs `call` on the worker after whatever was handed to it before, and waits for it.
    private <T> T onWorker(java.util.concurrent.Callable<T> call) {
        Future<T> result = worker.submit(call);
        try {
            return result.get();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted while the recording was waited for", e);
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException) throw (RuntimeException) cause;
            if (cause instanceof Error) throw (Error) cause;
            throw new IllegalStateException(cause);
        }
    }

    /**
     * Called once a drawn frame: takes the figures, notices a recording that stopped by
     * itself (writing failed) and has one that has run for its time stopped.
     */
    void tick(long now) {
        synchronized (this) {
            if (!on || stopAsked) return;
        }
        Recorder.Figures latest = Recorder.figures();
        String why = latest.recording ? "" : Recorder.problem();
        synchronized (this) {
            if (!on || stopAsked) return;
            figures = latest;
            if (space != null) space.update(now, latest.bytesWritten);
            if (!latest.recording) {
                on = false;
                problem = why;
            } else if (limitNanos > 0 && now - startedAt >= limitNanos) {
                stopAsked = true;
                worker.execute(this::stopNow);
            }
        }
    }

    synchronized boolean recording() {
        return on;
    }

    /** Why the last recording stopped by itself or did not start; empty if it did not. */
    synchronized String problem() {
        return problem;
    }

    synchronized File file() {
        return current;
    }

    /** The figures of the last recording, or null before it has any. */
    synchronized Recorder.Figures figures() {
        return figures;
    }

    /**
     * The line the viewer shows under its status line; with {@code keys} (in the window) it
     * says what the R key does.
     */
    synchronized String line(boolean keys) {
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
        if (on && space != null && !space.text().isEmpty()) {
            text.append(", ").append(space.text());
        }
        if (!problem.isEmpty()) text.append("   stopped: ").append(problem);
        if (keys) text.append(on ? "   R stops" : "   R records to " + nextFile().getName());
        return text.toString();
    }
}
