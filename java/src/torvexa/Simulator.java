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
            String property = Torvexa.RUNTIME_PROPERTY;
            String runtime = System.getProperty(property);
            String simulator = Torvexa.RUNTIME_SIMULATOR;
            IllegalStateException error = new IllegalStateException("Torvexa: the runtime loaded"
                    + " is not the simulated sensor's (" + (runtime == null
                            ? property + " is not set" : property + "=" + runtime)
                    + "), so it cannot be configured. Set the system property " + property + "="
                    + simulator + " before the first use of Torvexa (System.setProperty(\""
                    + property + "\", \"" + simulator + "\") or -D" + property + "=" + simulator
                    + ")");
            error.initCause(e);
            throw error;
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
     * @throws IllegalStateException if the runtime loaded is not the simulated sensor's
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
     * @throws IllegalStateException if the runtime loaded is not the simulated sensor's
     */
    public static void play(String file, boolean loop) {
        if (file == null) throw new NullPointerException("file");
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
        configure("playback=" + recording.getPath() + ";playback.end=" + (loop ? "loop" : "stop"));
    }

    private static native int nativeConfigure(String settings);
}
