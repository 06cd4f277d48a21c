package torvexa;

/**
 * Live data from a depth sensor, through the native library Torvexa.
 *
 * <p>Call {@link #init()} once; it finds the first ready sensor and starts converting its
 * frames on a native thread. Then call the getters as often as you draw, typically once per
 * drawn frame: each returns a new array holding one whole frame, the latest the sensor
 * delivered. Without a sensor, {@code init} still succeeds and the getters return cleared
 * images (all zero) and a zero joint table.
 *
 * <pre>{@code
 * Torvexa sensor = new Torvexa();
 * sensor.init();
 * int[] colour = sensor.Nui_GetImage();      // colour[y * 640 + x] = 0xAARRGGBB
 * sensor.getFigure();
 * float[][] skeleton = sensor.joints[0];     // slot 0: 21 rows of 5 floats
 * if (skeleton[20][3] == 2) {                // slot 0 is tracked
 *     float headX = skeleton[3][0] * 640;    // row 3: the head
 *     float headY = skeleton[3][1] * 480;
 *     float headMillimetres = skeleton[3][2] / 8;
 * }
 * }</pre>
 *
 * <h2>Images</h2>
 *
 * <p>Every image is 640 &times; 480 ARGB pixels, row 0 (the top) first:
 * {@code pixel = image[y * 640 + x]}, with alpha in bits 24&ndash;31, red in 16&ndash;23,
 * green in 8&ndash;15 and blue in 0&ndash;7. The depth image's grey is 255 &minus;
 * millimetres / 32, black where the depth is unknown ({@link Joints#greyToMillimetres}
 * reads it back). The mask keeps the colour in its transparent pixels too: test a pixel's
 * alpha ({@link Joints#isPlayer}), not the pixel against 0.
 *
 * <h2>The joint table</h2>
 *
 * <p>{@link #getFigure()} fills {@link #joints}{@code [0..5]}, one element per skeleton slot,
 * each a {@code float[21][5]}. Rows 0&ndash;19 are the joints in the runtime's joint order:
 * 0 hip centre, 1 spine, 2 shoulder centre, 3 head, 4 left shoulder, 5 left elbow, 6 left
 * wrist, 7 left hand, 8 right shoulder, 9 right elbow, 10 right wrist, 11 right hand, 12 left
 * hip, 13 left knee, 14 left ankle, 15 left foot, 16 right hip, 17 right knee, 18 right
 * ankle, 19 right foot. Row 20 is the skeleton's position. The columns:
 *
 * <table>
 * <caption>Columns of a row</caption>
 * <tr><th>Column</th><th>Joint rows 0&ndash;19</th><th>Row 20</th></tr>
 * <tr><td>0</td><td colspan="2">x normalised to the depth image: 0 up to 1 inside it (times
 * 640 for a pixel column), below 0 or from 1 up outside it</td></tr>
 * <tr><td>1</td><td colspan="2">y normalised to the depth image: 0 (top) up to 1 (times 480
 * for a pixel row)</td></tr>
 * <tr><td>2</td><td colspan="2">the packed depth: millimetres &times; 8, modulo 65536 (divide
 * by 8 for millimetres)</td></tr>
 * <tr><td>3</td><td>joint tracking state: 0 not tracked, 1 inferred, 2 tracked</td>
 * <td>skeleton tracking state: 0 not tracked, 1 position only, 2 tracked</td></tr>
 * <tr><td>4</td><td>0</td><td>the tracking id, 0 in an empty slot</td></tr>
 * </table>
 *
 * <p>The positions belong to the depth image: on the colour image, whose camera sits beside
 * the depth camera, they are off by the cameras' offset (on the simulated scene, a point at
 * 2.5 m lies 5 to 6 pixels further left and 1 pixel lower on the colour image; 7 pixels
 * at 2 m, 5 at 3 m). {@link Joints} names the rows, columns and states.
 *
 * <h2>Loading</h2>
 *
 * <p>The class loads the native library when it is first used: the file that the system
 * property {@code torvexa.library} names if it is set; otherwise {@code Torvexa.dll} on
 * {@code java.library.path}, then {@code windows64/Torvexa.dll} or
 * {@code windows32/Torvexa.dll} (for a 64-bit or a 32-bit JVM) in the folder of the jar, then
 * for a 64-bit JVM {@code windows-amd64/Torvexa.dll} (the name Processing 4 gives the
 * folder), then {@code Torvexa.dll} beside the jar (a Processing application exported with
 * the library has it there). {@code Kinect10.dll}, the sensor's runtime, is found where
 * Windows finds it, or where {@code torvexa.runtime} says (below). Windows does not look for
 * it in the folder of {@code Torvexa.dll}, but in the program's folder (the JDK's
 * {@code bin}), the system folder (where the sensor's runtime installs it), the Windows
 * folder, the current folder and {@code PATH}, in this order. If none loads, an
 * {@link UnsatisfiedLinkError} names every file tried and the JVM's bitness.
 *
 * <p>The system property {@code torvexa.runtime} chooses the sensor runtime that the library
 * uses, when it is set before the class is first used: the path of a {@code Kinect10.dll}
 * ({@code libKinect10.so} on Linux), or {@code simulator} for the simulated sensor shipped
 * with Torvexa (the distribution's {@code library/windows64/simulator/Kinect10.dll}, or
 * {@code windows32/} or {@code windows-amd64/} beside it, for the JVM's bitness). The class
 * loads that file before the library, so it wins over an installed runtime. A sketch needs one line:
 * {@code System.setProperty("torvexa.runtime", "simulator");} before the first
 * {@code new Torvexa()}. {@code recorder} chooses the recording runtime shipped with Torvexa
 * ({@code library/windows64/recorder/Kinect10.dll} and so on), which passes every call to a runtime
 * under it and records what the library receives (see {@link Recorder}); {@code companion} chooses it too,
 * and with it {@link Companion} reads the frames in millimetres and metres; the system property
 * {@code torvexa.recorder.runtime} names that runtime, a path or {@code simulator}, and
 * without it the recording runtime takes the sensor's runtime from the system folder.
 * {@link Simulator} chooses what the simulated sensor shows, a recording among it.
 *
 * <p>Each {@code init} builds a further native context with its own worker thread; nothing
 * stops one before the process ends.
 */
public class Torvexa {
    /** The base name of the native library: Torvexa.dll on Windows. */
    public static final String LIBRARY_NAME = "Torvexa";

    /** The system property that chooses the sensor runtime; see {@link #RUNTIME_SIMULATOR}. */
    public static final String RUNTIME_PROPERTY = "torvexa.runtime";

    /**
     * The value of {@code torvexa.runtime} that chooses the simulated sensor shipped with
     * Torvexa: {@code System.setProperty("torvexa.runtime", "simulator")} before the first
     * {@code new Torvexa()}.
     */
    public static final String RUNTIME_SIMULATOR = "simulator";

    /**
     * The value of {@code torvexa.runtime} that chooses the recording runtime shipped with
     * Torvexa, through which {@link Recorder} records a session; {@link Recorder#RUNTIME_PROPERTY}
     * chooses the runtime it records.
     */
    public static final String RUNTIME_RECORDER = "recorder";

    /**
     * The value of {@code torvexa.runtime} that chooses the same runtime as
     * {@link #RUNTIME_RECORDER}, by the name of what it also does: it hands {@link Companion}
     * the whole frames that the library leaves out.
     */
    public static final String RUNTIME_COMPANION = "companion";

    static {
        NativeLoader.load();
    }

    /** Address of this object's native context, written by {@link #init()}; 0 without one. */
    private long ptr;

    /**
     * Receives the joint table on each {@link #getFigure()}: elements 0 to 5 are replaced by
     * new {@code float[21][5]} arrays; further elements are left alone.
     */
    public float[][][] joints = new float[6][][];

    /**
     * Makes an object without a native context; the native library is loaded when the class
     * is first used.
     */
    public Torvexa() {}

    /**
     * Creates the native context and starts the first ready sensor, if there is one. Prints
     * {@code Creating Kinect object ...}, preceded by {@code Init ok ... } when a sensor
     * started.
     */
    public native void init();

    /**
     * The latest colour image.
     *
     * @return a new array of 640 &times; 480 opaque ARGB pixels, row 0 first
     */
    public native int[] Nui_GetImage();

    /**
     * The latest depth image in grey: near bright, far dark, black where the depth is unknown.
     *
     * @return a new array of 640 &times; 480 opaque ARGB pixels, row 0 first
     */
    public native int[] Nui_GetDepth();

    /**
     * The player mask: for every depth pixel the colour it maps to, opaque on a player and
     * transparent (alpha 0) elsewhere.
     *
     * @return a new array of 640 &times; 480 ARGB pixels, row 0 first
     */
    public native int[] Nui_GetMask();

    /**
     * Replaces {@link #joints}{@code [0..5]} with new {@code float[21][5]} arrays holding the
     * latest joint table.
     */
    public native void getFigure();

    /**
     * The data model of this JVM, which must match the native library's.
     *
     * @return "64" or "32"
     */
    public static String jvmBitness() {
        String model = System.getProperty("sun.arch.data.model");
        if (model != null && !model.equals("unknown")) return model;
        String arch = System.getProperty("os.arch", "");
        return arch.contains("64") ? "64" : "32";
    }
}
