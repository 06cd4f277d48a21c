package torvexa.viewer;

import java.io.File;
import java.io.PrintStream;
import java.util.ArrayDeque;
import java.util.Locale;
import torvexa.Torvexa;

/**
 * The viewer's side of one sensor: fetches the frames, counts the frames drawn per second,
 * and notices when nothing comes.
 */
final class Session {
    /** How long all images must stay empty before the viewer says there is no sensor. */
    static final long EMPTY_NANOS = 1_000_000_000L;

    static final String NO_SENSOR =
            "No sensor: all images stayed empty for a second; torvexa-doctor tells why";

    private final Torvexa sensor;
    private final String loadError;
    private final Recording recording;
    private Playing playing;
    private final ArrayDeque<Long> drawTimes = new ArrayDeque<>();
    private long emptySince = -1;
    private boolean empty = true;
    private boolean noSensor;
    private int framesDrawn;
    private Frame last;
    private File played;  // the recording the simulated sensor plays, if it plays one

    private Session(Torvexa sensor, String loadError, Recording recording) {
        this.sensor = sensor;
        this.loadError = loadError;
        this.recording = recording;
    }

    /** Loads the library and calls {@code init} once; a library that fails to load is shown. */
    static Session start(PrintStream console) {
        return start(console, null, null);
    }

    /**
     * Loads the library and calls {@code init} once, after it has chosen the recording for
     * the simulated sensor to play ({@code play}, if not null) or started the recording (if
     * not null): before {@code init}, so that the sensor's start is recorded too. A library
     * that fails to load, or a recording that cannot be played, is shown.
     */
    static Session start(PrintStream console, Recording recording, File play) {
        return startPlaying(console, recording, play != null ? new Playing(play, 0, -1) : null);
    }

    /** The same, for a recording played with its range and keys. */
    static Session startPlaying(PrintStream console, Recording recording, Playing playing) {
        Session session = startSensor(console, recording, playing);
        session.playing = playing;
        return session;
    }

    private static Session startSensor(PrintStream console, Recording recording,
            Playing playing) {
        Torvexa sensor;
        try {
            if (playing != null) playing.start();
            if (recording != null && !recording.start()) {
                console.println("Viewer: cannot record to " + recording.file() + ": "
                        + recording.problem());
            }
            sensor = new Torvexa();
        } catch (LinkageError e) {
            console.println("Viewer: " + e.getMessage());
            return new Session(null, "The Torvexa library did not load. " + e.getMessage(),
                    recording);
        } catch (IllegalArgumentException | IllegalStateException e) {
            console.println("Viewer: " + e.getMessage());
            return new Session(null, e.getMessage(), recording);
        }
        sensor.init();
        Session session = new Session(sensor, null, recording);
        if (playing != null) session.played = playing.file();
        return session;
    }

    /** A session on a sensor whose {@code init} the caller has done. */
    static Session of(Torvexa sensor) {
        return new Session(sensor, null, null);
    }

    /** The recording played, or null when the viewer plays none. */
    Playing playing() {
        return playing;
    }

    /** The recording, or null when the viewer does not record. */
    Recording recording() {
        return recording;
    }

    boolean loaded() {
        return sensor != null;
    }

    /** The frame fetched last, or null before the first. */
    Frame lastFrame() {
        return last;
    }

    int framesDrawn() {
        return framesDrawn;
    }

    /** Calls the four getters (nothing without a library) and notes whether all were empty. */
    Frame fetch(long now) {
        last = sensor != null ? Frame.fetch(sensor) : Frame.empty();
        if (recording != null && sensor != null) recording.tick(now);
        empty = last.imagesEmpty();
        if (!empty) {
            emptySince = -1;
            noSensor = false;
        } else if (emptySince < 0) {
            emptySince = now;
        } else if (now - emptySince >= EMPTY_NANOS) {
            noSensor = true;
        }
        return last;
    }

    /** Records that the frame fetched last has been drawn. */
    void drawn(long now) {
        framesDrawn++;
        drawTimes.addLast(now);
        while (drawTimes.size() > 2 && now - drawTimes.peekFirst() > 1_000_000_000L) {
            drawTimes.removeFirst();
        }
    }

    /** Frames drawn per second over the last second; 0 until two frames have been drawn. */
    double framesPerSecond() {
        if (drawTimes.size() < 2) return 0;
        long span = drawTimes.peekLast() - drawTimes.peekFirst();
        return span <= 0 ? 0 : (drawTimes.size() - 1) * 1e9 / span;
    }

    /** What the big box across the picture says, or null when the picture speaks for itself. */
    String alert() {
        if (sensor == null) return loadError;
        if (noSensor && played != null) return cannotPlay(played);
        return noSensor ? NO_SENSOR + ".\nDid init find a sensor? The console says "
                + "\"Init ok ...\" when it started one." : null;
    }

    /**
     * What a recording that sends nothing is: one the simulated sensor could not play (it
     * says why on the console), or one damaged before its first frame.
     */
    static String cannotPlay(File recording) {
        return "The recording " + recording.getName() + " cannot be played: it sent no frame"
                + " for a second. The console's \"Kinect10 simulator:\" line says why;"
                + " torvexa-recording verify " + recording.getName() + " finds where it is"
                + " damaged.";
    }

    /** The status line: frames per second drawn, the frame count and the skeleton slots. */
    String status() {
        String status = sensorStatus();
        return playing != null && sensor != null ? playing.line() + "   " + status : status;
    }

    private String sensorStatus() {
        StringBuilder text = new StringBuilder(String.format(Locale.ROOT,
                "%.1f fps drawn   frame %d", framesPerSecond(), framesDrawn + 1));
        if (sensor == null) return text.append("   no library").toString();
        if (noSensor && played != null) {
            return text.append("   the recording cannot be played").toString();
        }
        if (noSensor) return text.append("   ").append(NO_SENSOR).toString();
        if (empty) return text.append("   waiting for the first frame").toString();
        int shown = 0;
        for (int slot = 0; slot < Frame.SLOTS; slot++) {
            int state = last.slotState(slot);
            if (state == 0) continue;
            float[] position = last.skeletons[slot][20];
            text.append(String.format(Locale.ROOT, "   slot %d: %s, id %d, %.2f m", slot,
                    state == 2 ? "tracked" : "position only", Math.round(position[4]),
                    position[2] / 8 / 1000));
            shown++;
        }
        if (shown == 0) text.append("   no skeleton");
        return text.toString();
    }
}
