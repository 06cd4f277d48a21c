package torvexa;

/**
 * Live data from a depth sensor, through the native library Torvexa.
 *
 * <p>Call {@link #init()} once; it finds the first ready sensor and starts converting its
 * frames on a native thread. Then call the getters as often as you draw: each returns a new
 * array holding one whole frame. Without a sensor, {@code init} still succeeds and the getters
 * return cleared images and a zero joint table.
 *
 * <p>Images are 640 &times; 480 ARGB pixels, row 0 first ({@code pixel = image[y * 640 + x]}).
 * The joint table has six skeleton slots of 21 rows of 5 floats: rows 0&ndash;19 are the
 * joints in the runtime's joint order and row 20 the skeleton's position; columns are x and y
 * normalised to the image (0 up to 1 inside it), the packed depth (millimetres &times; 8), the
 * tracking state, and for row 20 the tracking id.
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

    /** Creates the native context and starts the first ready sensor, if there is one. */
    public native void init();

    /** The latest colour image: 640 &times; 480 opaque ARGB pixels. */
    public native int[] Nui_GetImage();

    /** The latest depth image in grey: near bright, far dark, black where unknown. */
    public native int[] Nui_GetDepth();

    /**
     * The player mask: for every depth pixel the colour it maps to, opaque on a player and
     * transparent (alpha 0) elsewhere.
     */
    public native int[] Nui_GetMask();

    /** Copies the latest joint table into {@link #joints}. */
    public native void getFigure();

    /** "64" or "32": the data model of this JVM, which must match the DLL's. */
    public static String jvmBitness() {
        String model = System.getProperty("sun.arch.data.model");
        if (model != null && !model.equals("unknown")) return model;
        String arch = System.getProperty("os.arch", "");
        return arch.contains("64") ? "64" : "32";
    }

    // The library is looked for on java.library.path, or taken from the file that the system
    // property torvexa.library names. The error a user hits most is a DLL that is missing or
    // built for the other bitness; say which file was wanted and for which JVM.
    private static void loadNativeLibrary() {
        String explicit = System.getProperty("torvexa.library");
        String wanted = explicit != null ? explicit : System.mapLibraryName(LIBRARY_NAME);
        try {
            if (explicit != null) {
                System.load(explicit);
            } else {
                System.loadLibrary(LIBRARY_NAME);
            }
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(
                    "Torvexa: cannot load " + wanted + " for this " + jvmBitness()
                            + "-bit JVM (os.arch " + System.getProperty("os.arch")
                            + "; java.library.path " + System.getProperty("java.library.path")
                            + "). Use the " + jvmBitness() + "-bit build of " + wanted
                            + " and put it, with Kinect10.dll, on that path. Cause: "
                            + e.getMessage());
            error.initCause(e);
            throw error;
        }
    }
}
