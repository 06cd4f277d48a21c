package torvexa;

import java.io.File;
import java.net.URISyntaxException;
import java.net.URL;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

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
 * the depth camera, they are off by the cameras' offset (8 to 10 pixels at 2.5 m on the
 * simulated scene). {@link Joints} names the rows, columns and states.
 *
 * <h2>Loading</h2>
 *
 * <p>The class loads the native library when it is first used: the file that the system
 * property {@code torvexa.library} names if it is set; otherwise {@code Torvexa.dll} on
 * {@code java.library.path}, then {@code windows64/Torvexa.dll} or
 * {@code windows32/Torvexa.dll} (for a 64-bit or a 32-bit JVM) in the folder of the jar, then
 * for a 64-bit JVM {@code windows-amd64/Torvexa.dll} (the name Processing 4 gives the
 * folder). {@code Kinect10.dll}, the sensor's runtime, is found where Windows finds it, or
 * where {@code torvexa.runtime} says (below). If none loads, an
 * {@link UnsatisfiedLinkError} names every file tried and the JVM's bitness.
 *
 * <p>The system property {@code torvexa.runtime} chooses the sensor runtime that the library
 * uses, when it is set before the class is first used: the path of a {@code Kinect10.dll}
 * ({@code libKinect10.so} on Linux), or {@code simulator} for the simulated sensor shipped
 * with Torvexa (the distribution's {@code simulator/windows64/Kinect10.dll} or
 * {@code windows32/} for the JVM's bitness). The class loads that file before the library, so
 * it wins over an installed runtime. A sketch needs one line:
 * {@code System.setProperty("torvexa.runtime", "simulator");} before the first
 * {@code new Torvexa()}. {@code recorder} chooses the recording runtime shipped with Torvexa
 * ({@code recorder/windows64/Kinect10.dll} and so on), which passes every call to a runtime
 * under it and records what the library receives (see {@link Recorder}); the system property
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

    static {
        loadNativeLibrary();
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

    // Where the library is looked for, in order:
    // 1. the file that the system property torvexa.library names, if it is set (then only it);
    // 2. Torvexa.dll (libTorvexa.so on the host) on java.library.path;
    // 3. next to the jar this class came from, in the folder for this JVM: windows64/ or
    //    windows32/ (linux64/ for the host build), then for a 64-bit JVM windows-amd64/ (or
    //    linux-amd64/): the layouts of the distribution and of Processing 3 and 4.
    // The error a user hits most is a DLL that is missing or built for the other bitness, so
    // the error names every file tried and the JVM's bitness.
    // On Windows, loading Torvexa.dll by its full path does not put its folder on the DLL
    // search path: Kinect10.dll must still be found there (the sensor runtime installs it
    // system-wide; the simulated one has to be put on PATH).
    private static void loadNativeLibrary() {
        loadRuntime();
        String explicit = System.getProperty("torvexa.library");
        if (explicit != null) {
            try {
                System.load(explicit);
                return;
            } catch (UnsatisfiedLinkError e) {
                throw loadError("tried " + explicit + " (system property torvexa.library): "
                        + e.getMessage(), e);
            }
        }
        String fileName = System.mapLibraryName(LIBRARY_NAME);
        StringBuilder tried = new StringBuilder();
        UnsatisfiedLinkError first;
        try {
            System.loadLibrary(LIBRARY_NAME);
            return;
        } catch (UnsatisfiedLinkError e) {
            first = e;
            // The VM's message usually names the path already; name it once.
            String path = System.getProperty("java.library.path");
            String message = String.valueOf(e.getMessage());
            tried.append("tried ").append(fileName).append(" on java.library.path");
            if (path != null && !message.contains(path)) tried.append(" (").append(path).append(")");
            tried.append(": ").append(message);
        }
        File folder;
        try {
            folder = jarFolder();
        } catch (Exception e) {
            tried.append("; the folder of the jar is unknown (").append(e).append(")");
            throw loadError(tried.toString(), first);
        }
        UnsatisfiedLinkError last = first;
        for (String platform : platformFolders()) {
            File candidate = new File(new File(folder, platform), fileName);
            tried.append("; tried ").append(candidate.getPath());
            if (!candidate.isFile()) {
                tried.append(": no such file");
                continue;
            }
            try {
                System.load(candidate.getAbsolutePath());
                return;
            } catch (UnsatisfiedLinkError e) {
                tried.append(": ").append(e.getMessage());
                last = e;
            }
        }
        throw loadError(tried.toString(), last);
    }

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

    // torvexa.runtime: the sensor runtime to load before the library, a path to a
    // Kinect10.dll (libKinect10.so on the host), "simulator" or "recorder". A module already
    // loaded under the runtime's name serves the library's import, wherever its folder:
    // Windows looks in the system folder, where the sensor's runtime installs Kinect10.dll,
    // before PATH, so loading the chosen file first is the one way that always wins. Unset,
    // nothing is loaded here and the system finds the runtime as it would.
    // torvexa.recorder.runtime then tells the recording runtime which runtime to load under
    // itself; it must hear that before its first call, which the library makes in init.
    private static void loadRuntime() {
        String choice = System.getProperty(RUNTIME_PROPERTY);
        String recorded = System.getProperty(Recorder.RUNTIME_PROPERTY);
        boolean chooseRecorded = recorded != null && !recorded.isEmpty();
        if (choice == null || choice.isEmpty()) {
            if (chooseRecorded) throw notRecording(null);
            return;
        }
        String runtime = System.mapLibraryName("Kinect10");
        File file;
        if (choice.equals(RUNTIME_SIMULATOR)) {
            file = shippedRuntime("simulator", RUNTIME_PROPERTY);
        } else if (choice.equals(RUNTIME_RECORDER)) {
            file = shippedRuntime("recorder", RUNTIME_PROPERTY);
        } else {
            file = new File(choice);
            if (!file.isFile()) {
                throw runtimeError(RUNTIME_PROPERTY, file.getPath() + ": no such file. Give the"
                        + " path of a " + runtime + ", " + RUNTIME_SIMULATOR + " for the simulated"
                        + " sensor or " + RUNTIME_RECORDER + " for the recording runtime", null);
            }
        }
        try {
            System.load(file.getAbsolutePath());
        } catch (UnsatisfiedLinkError e) {
            throw runtimeError(RUNTIME_PROPERTY, file.getAbsolutePath() + ": " + e.getMessage()
                    + ". It must be a " + runtime + " built for a " + jvmBitness() + "-bit JVM", e);
        }
        if (chooseRecorded) chooseRecordedRuntime(recorded);
    }

    // Hands the runtime that torvexa.recorder.runtime names to the recording runtime just
    // loaded. Its native method lives in that runtime, so it is missing when the runtime
    // loaded is another one.
    private static void chooseRecordedRuntime(String recorded) {
        File file;
        if (recorded.equals(RUNTIME_SIMULATOR)) {
            file = shippedRuntime("simulator", Recorder.RUNTIME_PROPERTY);
        } else {
            file = new File(recorded);
            if (!file.isFile()) {
                throw runtimeError(Recorder.RUNTIME_PROPERTY, file.getPath() + ": no such file."
                        + " Give the path of a " + System.mapLibraryName("Kinect10") + ", or "
                        + RUNTIME_SIMULATOR + " for the simulated sensor", null);
            }
        }
        boolean chosen;
        try {
            chosen = Recorder.nativeUseRuntime(file.getAbsolutePath());
        } catch (UnsatisfiedLinkError e) {
            throw notRecording(e);
        }
        if (!chosen) {
            throw runtimeError(Recorder.RUNTIME_PROPERTY, "the recording runtime has loaded its"
                    + " runtime already, so it cannot take " + file.getAbsolutePath(), null);
        }
    }

    // The simulated runtime or the recording runtime shipped with Torvexa: in the
    // distribution, simulator/<platform>/ or recorder/<platform>/ beside library/; in the
    // build tree, the host build's folder of the library and the runtime, or its
    // recording-runtime/ folder.
    private static File shippedRuntime(String kind, String property) {
        String runtime = System.mapLibraryName("Kinect10");
        boolean simulator = kind.equals("simulator");
        String what = simulator ? "simulated " + runtime : "recording runtime " + runtime;
        List<File> candidates = new ArrayList<>();
        try {
            File folder = jarFolder();
            File top = folder.getParentFile();
            for (String platform : platformFolders()) {
                if (top != null) {
                    candidates.add(new File(new File(new File(top, kind), platform), runtime));
                }
                if (simulator) candidates.add(new File(new File(folder, platform), runtime));
            }
            candidates.add(simulator ? new File(folder, runtime)
                    : new File(new File(folder, "recording-runtime"), runtime));
        } catch (Exception e) {
            throw runtimeError(property, "the " + what + " is looked for beside the jar, whose"
                    + " folder is unknown (" + e + ")", null);
        }
        for (File candidate : candidates) {
            if (candidate.isFile()) return candidate;
        }
        throw runtimeError(property, "no " + what + " for a " + jvmBitness() + "-bit JVM: tried "
                + candidates + ". The distribution has it in " + kind + "/" + platformFolder()
                + "/", null);
    }

    private static UnsatisfiedLinkError notRecording(Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: "
                + Recorder.RUNTIME_PROPERTY + "=" + System.getProperty(Recorder.RUNTIME_PROPERTY)
                + " chooses the runtime that the recording runtime records, but "
                + (System.getProperty(RUNTIME_PROPERTY) == null ? RUNTIME_PROPERTY + " is not set"
                        : "the runtime chosen by " + RUNTIME_PROPERTY + "="
                                + System.getProperty(RUNTIME_PROPERTY)
                                + " is not the recording runtime")
                + ". Set " + RUNTIME_PROPERTY + "=" + RUNTIME_RECORDER + " as well.");
        if (cause != null) error.initCause(cause);
        return error;
    }

    private static UnsatisfiedLinkError runtimeError(String property, String what,
            Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: cannot load the sensor"
                + " runtime chosen by " + property + "=" + System.getProperty(property)
                + " in this " + jvmBitness() + "-bit JVM: " + what + ".");
        if (cause != null) error.initCause(cause);
        return error;
    }

    // The folder holding the jar (or the class folder) that this class was loaded from. The
    // location is a URL; going through its URI decodes escapes such as %20 exactly once and
    // keeps characters such as '#' or '+' as they are in the file name.
    private static File jarFolder() throws URISyntaxException {
        URL location = Torvexa.class.getProtectionDomain().getCodeSource().getLocation();
        File file = new File(location.toURI());
        return file.isDirectory() ? file : file.getAbsoluteFile().getParentFile();
    }

    // The folders for this JVM, the older name first: windows64 and windows-amd64 and so on.
    private static List<String> platformFolders() {
        List<String> folders = new ArrayList<>();
        folders.add(platformFolder());
        if (jvmBitness().equals("64")) {
            folders.add(platformFolder().replace("64", "-amd64"));
        }
        return folders;
    }

    // windows64, windows32, linux64: the folder names that Processing gives native libraries.
    private static String platformFolder() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String family = os.startsWith("windows") ? "windows" : os.startsWith("mac") ? "macosx"
                : "linux";
        return family + jvmBitness();
    }

    private static UnsatisfiedLinkError loadError(String tried, Throwable cause) {
        String wanted = System.mapLibraryName(LIBRARY_NAME);
        String runtime = System.mapLibraryName("Kinect10");
        // A library that was found but needs a runtime that is not there: Windows says only
        // that a dependent library is missing, Linux names it.
        boolean runtimeMissing = tried.contains("dependent librar") || tried.contains(runtime);
        String advice = runtimeMissing
                ? "The sensor runtime " + runtime + " is missing: install the sensor's runtime, or"
                        + " use the simulated sensor with the system property " + RUNTIME_PROPERTY
                        + "=" + RUNTIME_SIMULATOR + " (System.setProperty(\"" + RUNTIME_PROPERTY
                        + "\", \"" + RUNTIME_SIMULATOR + "\") before the first new Torvexa())."
                : "Use the " + jvmBitness() + "-bit build of " + wanted + " and put it on"
                        + " java.library.path or into " + platformFolder() + "/ next to the jar. "
                        + runtime + ", of the same bitness, must be found as well; "
                        + RUNTIME_PROPERTY + " chooses one.";
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: cannot load " + wanted
                + " for this " + jvmBitness() + "-bit JVM (os.arch "
                + System.getProperty("os.arch") + "); " + tried + ". " + advice);
        error.initCause(cause);
        return error;
    }
}
