package torvexa;

import java.io.File;

/**
 * Chooses what the simulated sensor shipped with Torvexa shows: its settings, and a recording
 * to play back ({@link Recorder} makes them). The simulated sensor must be the runtime loaded,
 * so set the system property {@code torvexa.runtime} to {@code simulator} before this class or
 * {@link Torvexa} is first used, and configure it before {@code init}, which creates the
 * sensor:
 *
 * <pre>{@code
 * System.setProperty("torvexa.runtime", "simulator");
 * Simulator.play("session.tvx");                 // or Simulator.configure("frameRate=15")
 * Torvexa sensor = new Torvexa();
 * sensor.init();                                 // the sensor plays the recording, round and round
 * }</pre>
 *
 * <h2>Settings</h2>
 *
 * <p>The settings are written {@code "key=value;key=value"}, blanks around keys and values
 * allowed; {@link #configure(String)} first puts every setting back to its default and then
 * applies the pairs, so the empty string means all the defaults. Sensors created afterwards
 * (by {@code init}) use them; a sensor already created keeps its own. They replace those of
 * the environment variable {@code TORVEXA_SIMULATOR}, which takes the same text. Among them:
 *
 * <table>
 * <caption>Settings of the simulated sensor</caption>
 * <tr><th>Key</th><th>Default</th><th>Meaning</th></tr>
 * <tr><td>{@code playback=FILE}</td><td>none</td><td>the sensor hands out the frames,
 * mappings, skeleton frames and statuses of this recording instead of its own scene</td></tr>
 * <tr><td>{@code playback.end=loop|stop}</td><td>{@code loop}</td><td>at the recording's end,
 * start it again, or leave the streams without frames (the getters then keep returning the
 * last ones)</td></tr>
 * <tr><td>{@code playback.pace=recorded|fast}</td><td>{@code recorded}</td><td>each frame when
 * it arrived in the session, or a frame whenever the library has room for one</td></tr>
 * <tr><td>{@code frameRate=N}</td><td>30</td><td>frames a second of the scene, 1 to 1000</td></tr>
 * <tr><td>{@code sensors=N}</td><td>1</td><td>the number of sensors; 0 for none at all</td></tr>
 * </table>
 *
 * <p>The full list, with the statuses the sensor can be made to answer, the faults it can
 * show, the frame rates and playback in detail, is in the distribution's
 * {@code simulator/README.txt} (beside {@code library/}), which is made from the simulator's
 * documentation in the sources, {@code simulator/README.md}. Among the others:
 * {@code sensors=0} for no sensor at all, {@code status.0=notPowered} for a sensor that
 * reports a missing power supply, {@code frameRate=0} for frames as fast as the library
 * takes them, {@code tilt=10} for the motor at 10 degrees, {@code nearer=1.5} for the people
 * 1.5 m nearer the sensor.
 */
public final class Simulator {
    static {
        // The simulated runtime is loaded with the library, by the class Torvexa.
        try {
            Class.forName("torvexa.Torvexa");
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError("torvexa.Torvexa");
        }
    }

    private Simulator() {}

    /**
     * Replaces every setting of the simulated sensor with its default, then applies the
     * settings given. Sensors created later use them.
     *
     * @param settings {@code "key=value;key=value"}, for example {@code "frameRate=15"}
     * @throws IllegalArgumentException if a key is unknown or a value malformed; then no
     *     setting changes
     * @throws IllegalStateException if the runtime loaded is not the simulated sensor's
     */
    public static void configure(String settings) {
        if (settings == null) throw new NullPointerException("settings");
        int result;
        try {
            result = nativeConfigure(settings);
        } catch (UnsatisfiedLinkError e) {
            throw notTheSimulator("configured", e);
        }
        if (result != 0) {
            throw new IllegalArgumentException("Torvexa: the simulated sensor does not take the"
                    + " settings \"" + settings + "\": a key is unknown or a value malformed");
        }
    }

    /**
     * Plays a recording round and round: the settings {@code playback=FILE}, all others at
     * their defaults. Call it before {@code init}.
     *
     * @param file the recording
     * @throws IllegalArgumentException if there is no such file, or the simulated sensor does
     *     not take it
     * @throws IllegalStateException if the runtime loaded is not the simulated sensor's, or
     *     {@code init} has already started a sensor (which would go on without the recording)
     */
    public static void play(String file) {
        play(file, true);
    }

    /**
     * Plays a recording with the timing it was recorded with: the settings
     * {@code playback=FILE;playback.end=loop} or {@code ...;playback.end=stop}, all others at
     * their defaults. Call it before {@code init}.
     *
     * @param file the recording
     * @param loop true to start it again at its end, false to stop there (the getters then
     *     keep returning the last frames)
     * @throws IllegalArgumentException if there is no such file, or the simulated sensor does
     *     not take it
     * @throws IllegalStateException if the runtime loaded is not the simulated sensor's, or
     *     {@code init} has already started a sensor (which would go on without the recording)
     */
    public static void play(String file, boolean loop) {
        play(file, loop, 0, -1);
    }

    /**
     * Plays frames {@code from} to {@code to} of a recording, both included, with the timing
     * they were recorded with: the settings {@code playback=FILE;playback.end=loop|stop;
     * playback.from=FROM;playback.to=TO}, all others at their defaults. Call it before
     * {@code init}. The frames are those of the recording's depth stream (of its colour
     * stream in a recording without depth, or else its skeleton frames), counted from 0, as
     * {@link #position()} and {@link #length()} count them.
     *
     * @param file the recording
     * @param loop true to play the range again after its last frame, false to stop there
     * @param from the first frame played, from 0
     * @param to the last frame played; -1 (or any number past the end) for the last of the
     *     recording
     * @throws IllegalArgumentException if there is no such file, the simulated sensor does not
     *     take it, or {@code from} is negative or after {@code to}; a {@code from} past the
     *     recording's end is found by {@code init}, which then starts no sensor and prints why
     * @throws IllegalStateException if the runtime loaded is not the simulated sensor's, or
     *     {@code init} has already started a sensor (which would go on without the recording)
     */
    public static void play(String file, boolean loop, long from, long to) {
        if (file == null) throw new NullPointerException("file");
        if (from < 0 || from > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("Torvexa: no frame " + from + " to play from:"
                    + " frames count from 0");
        }
        if (to != -1 && (to < from)) {
            throw new IllegalArgumentException("Torvexa: the range of frames " + from + " to "
                    + to + " is empty: the last frame comes before the first");
        }
        File recording = new File(file).getAbsoluteFile();
        if (!recording.isFile()) {
            throw new IllegalArgumentException("Torvexa: no recording to play: " + recording
                    + " is not a file");
        }
        // The settings are split at ';', so a path holding one cannot be passed.
        if (recording.getPath().indexOf(';') >= 0) {
            throw new IllegalArgumentException("Torvexa: the simulated sensor cannot play "
                    + recording + ": its path holds a ';'");
        }
        long[] state = state(STATUS, 0, false);
        if (state[SENSORS] > 0) {
            throw new IllegalStateException("Torvexa: Simulator.play comes before init: a"
                    + " sensor has already been started (by init), and it goes on with what it"
                    + " was started with, not the recording. Call Simulator.play first, then"
                    + " init");
        }
        String range = (from > 0 ? ";playback.from=" + from : "")
                + (to >= 0 ? ";playback.to=" + Math.min(to, Integer.MAX_VALUE) : "");
        configure("playback=" + recording.getPath() + ";playback.end=" + (loop ? "loop" : "stop")
                + range);
    }

    /**
     * With the setting {@code frameRate=manual}, the simulated sensor makes frames only when
     * asked: this makes one frame ready on each stream the first sensor has open (of a
     * recording played, its next recorded entries), as if it had just arrived. With any other
     * frame rate it adds one frame to those the sensor makes by itself.
     *
     * @throws IllegalStateException if no sensor has a stream open ({@code init} has not
     *     started one), or the runtime loaded is not the simulated sensor's
     */
    public static void deliver() {
        int result;
        try {
            result = nativeDeliver(0b111);
        } catch (UnsatisfiedLinkError e) {
            throw notTheSimulator("asked for frames", e);
        }
        if (result != 0) {
            throw new IllegalStateException("Torvexa: no simulated sensor to deliver a frame to:"
                    + " none has a stream open; call init first");
        }
    }

    /**
     * Pauses the recording the simulated sensor plays: its clock stands still and no frame
     * comes (the getters keep the last ones) but those a {@link #step(long)} or a seek moves
     * to. Pausing a paused playback changes nothing.
     *
     * @throws IllegalStateException if no sensor plays a recording (call {@link #play} before
     *     {@code init}), or the runtime loaded is not the simulated sensor's
     */
    public static void pause() {
        state(PAUSE, 0, true);
    }

    /**
     * Plays on from where the recording stands, at its recorded pace.
     *
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static void resume() {
        state(RESUME, 0, true);
    }

    /**
     * Whether the recording played is paused.
     *
     * @return true while paused
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static boolean isPaused() {
        return state(STATUS, 0, true)[PAUSED] != 0;
    }

    /**
     * Moves the recording by {@code frames} frames from the frame shown (back when negative)
     * and hands that frame out, paused or not; it stops at the first and the last frame of the
     * range played. Each stream then goes on from the entries recorded with that frame.
     *
     * @param frames how many frames to move, back when negative
     * @return the frame moved to, as {@link #position()}
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long step(long frames) {
        return state(STEP, frames, true)[FRAME];
    }

    /**
     * Moves the recording to frame {@code frame} (clamped to the range played) and hands it
     * out, paused or not.
     *
     * @param frame from 0
     * @return the frame moved to
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long seek(long frame) {
        return state(SEEK_FRAME, frame, true)[FRAME];
    }

    /**
     * Moves the recording to its frame at {@code microseconds} after its first frame (the
     * latest frame at or before that time, within the range played) and hands it out.
     *
     * @param microseconds from the recording's first frame
     * @return the frame moved to
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long seekTime(long microseconds) {
        return state(SEEK_TIME, microseconds, true)[FRAME];
    }

    /**
     * The frame the recording stands at: the one handed out last, or moved to; -1 before the
     * first.
     *
     * @return the frame, from 0, or -1
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long position() {
        return state(STATUS, 0, true)[FRAME];
    }

    /**
     * The time of {@link #position()}, in microseconds after the recording's first frame (0
     * before the first).
     *
     * @return microseconds
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long positionMicroseconds() {
        return state(STATUS, 0, true)[TIME];
    }

    /**
     * The number of frames in the recording (the whole file, whatever range is played).
     *
     * @return the number of frames
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long length() {
        return state(STATUS, 0, true)[FRAMES];
    }

    /**
     * The time of the recording's last frame, in microseconds after its first.
     *
     * @return microseconds
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static long lengthMicroseconds() {
        return state(STATUS, 0, true)[LENGTH];
    }

    /**
     * Whether a recording played with {@code playback.end=stop} ({@code play(file, false)})
     * has handed out all it has: the getters keep its last frames from then on. Always false
     * in a loop.
     *
     * @return true once all is handed out
     * @throws IllegalStateException as {@link #pause()} does
     */
    public static boolean finished() {
        return state(STATUS, 0, true)[FINISHED] != 0;
    }

    // The commands and the state of the runtime's playback controls, in its order.
    private static final int STATUS = 0, PAUSE = 1, RESUME = 2, STEP = 3, SEEK_FRAME = 4,
            SEEK_TIME = 5;
    private static final int SENSORS = 0, PAUSED = 2, FINISHED = 3, FRAME = 4, FRAMES = 5,
            TIME = 6, LENGTH = 7, STATE_COUNT = 10;

    // Gives the runtime a command and returns the state after it; `playing`: a sensor must
    // be playing a recording.
    private static long[] state(int command, long value, boolean playing) {
        long[] state = new long[STATE_COUNT];
        int result;
        try {
            result = nativePlayback(command, value, state);
        } catch (UnsatisfiedLinkError e) {
            throw notTheSimulator(playing ? "steered" : "configured", e);
        }
        if (result == -1 && playing) {
            throw new IllegalStateException("Torvexa: no recording is playing: "
                    + (state[SENSORS] == 0 ? "no sensor has been started; call"
                            + " Simulator.play(file) and then init"
                            : "the sensor started shows the simulated scene; call"
                                    + " Simulator.play(file) before init"));
        }
        if (result == -2) throw new IllegalStateException("Torvexa: playback command " + command);
        return state;
    }

    private static IllegalStateException notTheSimulator(String what, UnsatisfiedLinkError e) {
        String property = Torvexa.RUNTIME_PROPERTY;
        String runtime = System.getProperty(property);
        String simulator = Torvexa.RUNTIME_SIMULATOR;
        IllegalStateException error = new IllegalStateException("Torvexa: the runtime loaded"
                + " is not the simulated sensor's (" + (runtime == null
                        ? property + " is not set" : property + "=" + runtime)
                + "), so it cannot be " + what + ". Set the system property " + property + "="
                + simulator + " before the first use of Torvexa (System.setProperty(\""
                + property + "\", \"" + simulator + "\") or -D" + property + "=" + simulator
                + ")");
        error.initCause(e);
        return error;
    }

    private static native int nativeConfigure(String settings);

    private static native int nativePlayback(int command, long value, long[] state);

    private static native int nativeDeliver(int streams);
}
