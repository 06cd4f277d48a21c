package torvexa;

/**
 * A whole depth frame in millimetres, as the sensor's runtime handed it to the library, read
 * with {@link Companion#read(DepthFrame)} into arrays that the caller keeps and passes again
 * for every frame, so that a sketch drawing 60 times a second allocates nothing.
 *
 * <p>Each array holds one value per pixel of the 640 &times; 480 depth image, row 0 (the top)
 * first: the pixel at (x, y) is index {@code y * 640 + x}, the same pixel as in
 * {@link Torvexa#Nui_GetDepth()}.
 *
 * <pre>{@code
 * DepthFrame depth = new DepthFrame();
 * if (Companion.read(depth)) {            // a frame newer than the one it held
 *     int mm = depth.millimetres[y * 640 + x];
 *     boolean player = depth.players[y * 640 + x] != 0;
 * }
 * }</pre>
 */
public final class DepthFrame {
    /** Width of the depth image in pixels. */
    public static final int WIDTH = 640;
    /** Height of the depth image in pixels. */
    public static final int HEIGHT = 480;
    /** Pixels of the depth image: the length of each array. */
    public static final int PIXELS = WIDTH * HEIGHT;

    /** A millimetre value meaning: no distance was measured at this pixel. */
    public static final int NO_VALUE = 0;
    /** A millimetre value meaning: beyond the sensor's range. */
    public static final int TOO_FAR = 0x0fff;
    /** A millimetre value meaning: the distance is unknown. */
    public static final int UNKNOWN = 0x1fff;

    /**
     * The distance of each pixel from the sensor's plane, in millimetres (0 to 8191; see
     * {@link #NO_VALUE}, {@link #TOO_FAR} and {@link #UNKNOWN}).
     */
    public final short[] millimetres;
    /**
     * The player at each pixel: 0 for none, 1 to 6 for the person whose skeleton is in slot
     * {@code players[i] - 1} of a {@link SkeletonFrame}.
     */
    public final byte[] players;
    /**
     * Where each depth pixel is in the colour image ({@code y * 640 + x} of
     * {@link ColorFrame#pixels}), or &minus;1 where it falls outside it; null unless asked for
     * with {@link #DepthFrame(boolean)}.
     */
    public final int[] colorIndex;
    /** The frame's number from the sensor's runtime; &minus;1 until a frame has been read. */
    public long number = -1;
    /** The frame's time stamp from the sensor's runtime, in milliseconds. */
    public long timeStamp;
    /** Whether {@link #colorIndex} holds this frame's mapping (false before the library mapped it). */
    public boolean mapped;

    // Which of the frames kept it holds (the companion's count, from 1; -1 for none), so that
    // the one it holds is not copied again: the runtime's numbers start again when the camera
    // stream is reopened. And what a read fills in: number, time stamp, mapped, kept.
    long kept = -1;
    final long[] stamp = new long[4];

    /**
     * A frame with new arrays, without the mapping to the colour image.
     */
    public DepthFrame() {
        this(false);
    }

    /**
     * A frame with new arrays.
     *
     * @param withColorIndex whether to read where each pixel is in the colour image too
     */
    public DepthFrame(boolean withColorIndex) {
        this(new short[PIXELS], new byte[PIXELS], withColorIndex ? new int[PIXELS] : null);
    }

    /**
     * A frame read into the caller's arrays.
     *
     * @param millimetres {@value #PIXELS} values: the distances, in millimetres
     * @param players {@value #PIXELS} values: the player at each pixel
     * @param colorIndex {@value #PIXELS} values: indices into the colour image, or null
     * @throws IllegalArgumentException if an array is null (but colorIndex) or not
     *     {@value #PIXELS} long
     */
    public DepthFrame(short[] millimetres, byte[] players, int[] colorIndex) {
        this.millimetres = checked(millimetres == null ? -1 : millimetres.length,
                PIXELS, "millimetres", millimetres);
        this.players = checked(players == null ? -1 : players.length, PIXELS,
                "players", players);
        this.colorIndex = colorIndex == null ? null
                : checked(colorIndex.length, PIXELS, "colorIndex", colorIndex);
    }

    /**
     * The distance at a pixel in metres, or 0 where there is none (no value, too far or unknown).
     *
     * @param x column in pixels, 0 to 639
     * @param y row in pixels, 0 to 479
     * @return metres
     */
    public float metresAt(int x, int y) {
        int mm = millimetres[y * WIDTH + x];
        return hasDistance(mm) ? mm / 1000f : 0f;
    }

    /**
     * Whether a millimetre value is a measured distance.
     *
     * @param millimetres a value of {@link #millimetres}, in millimetres
     * @return false for {@link #NO_VALUE}, {@link #TOO_FAR} and {@link #UNKNOWN}
     */
    public static boolean hasDistance(int millimetres) {
        return millimetres != NO_VALUE && millimetres != TOO_FAR && millimetres != UNKNOWN;
    }

    // The caller's array, if it is there and of the length the frames need. Here rather than
    // in Companion, so that making a frame does not load the native library (a sketch may make
    // its frames before it chooses the runtime).
    static <T> T checked(int length, int expected, String name, T array) {
        if (array == null || length != expected) {
            throw new IllegalArgumentException("Torvexa: " + name + " must be an array of "
                    + expected + " elements (640 * 480), not " + (array == null ? "null"
                            : length + " elements"));
        }
        return array;
    }
}
