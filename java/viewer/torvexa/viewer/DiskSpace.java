package torvexa.viewer;

import java.io.File;
import java.util.Locale;

/**
 * The recording's pace against the disk: the data rate, measured over the last seconds, and
 * a warning when the free space would last less than {@link #WARN_MINUTES} minutes at it.
 * Before the rate is known it is taken as a live recording's, {@link #LIVE_BYTES_PER_SECOND}
 * (colour frames stored as they are, depth frames and mappings compressed: about 2.4 GB a
 * minute).
 */
final class DiskSpace {
    static final double LIVE_BYTES_PER_SECOND = 2.4e9 / 60;
    static final int WARN_MINUTES = 5;
    /** The free space is asked of the system at most this often. */
    private static final long CHECK_NANOS = 1_000_000_000L;
    /** The rate is measured over at least this long. */
    private static final long RATE_NANOS = 2_000_000_000L;

    private final File folder;
    private long checkedAt = Long.MIN_VALUE;
    private long free = -1;
    private long sampleAt;
    private long sampleBytes = -1;
    private double rate = -1;

    DiskSpace(File file) {
        File parent = file.getAbsoluteFile().getParentFile();
        this.folder = parent != null ? parent : new File(".");
    }

    /** Notes the bytes written so far, at {@code now} (System.nanoTime()). */
    void update(long now, long bytesWritten) {
        if (sampleBytes < 0 || bytesWritten < sampleBytes) {
            sampleAt = now;
            sampleBytes = bytesWritten;
        } else if (now - sampleAt >= RATE_NANOS) {
            rate = (bytesWritten - sampleBytes) * 1e9 / (now - sampleAt);
            sampleAt = now;
            sampleBytes = bytesWritten;
        }
        if (checkedAt == Long.MIN_VALUE || now - checkedAt >= CHECK_NANOS) {
            checkedAt = now;
            long usable = folder.getUsableSpace();
            free = usable > 0 || folder.isDirectory() ? usable : -1;
        }
    }

    /** Bytes a second, measured; negative before it is. */
    double rate() {
        return rate;
    }

    /** The data rate and, when it runs short, how long the disk lasts; empty before either. */
    String text() {
        String shown = rate >= 0 ? String.format(Locale.ROOT, "%.1f MB/s", rate / 1e6) : "";
        String warning = free >= 0 ? warning(free, rate >= 0 ? rate : LIVE_BYTES_PER_SECOND) : null;
        if (warning == null) return shown;
        return shown.isEmpty() ? warning : shown + ", " + warning;
    }

    /**
     * What to say of {@code freeBytes} at {@code bytesPerSecond}: null while they last
     * {@link #WARN_MINUTES} minutes or more.
     */
    static String warning(long freeBytes, double bytesPerSecond) {
        if (bytesPerSecond <= 0) return null;
        double seconds = freeBytes / bytesPerSecond;
        if (seconds >= WARN_MINUTES * 60.0) return null;
        String left = seconds < 90 ? Math.round(seconds) + " s" : Math.round(seconds / 60) + " min";
        return String.format(Locale.ROOT, "DISK NEARLY FULL: %.1f GB free, about %s at this rate",
                freeBytes / 1e9, left);
    }
}
