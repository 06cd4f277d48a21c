package torvexa;

/**
 * A whole colour frame, read with {@link Companion#read(ColorFrame)} into an array that the
 * caller keeps (a {@code PImage}'s {@code pixels}, say) in the layout of
 * {@link Torvexa#Nui_GetImage()}: 640 &times; 480 opaque pixels {@code 0xAARRGGBB}, row 0 first.
 *
 * <pre>{@code
 * PImage image = createImage(640, 480, RGB);
 * ColorFrame colour = new ColorFrame(image.pixels);
 * if (Companion.read(colour)) image.updatePixels();   // only when a new frame came
 * }</pre>
 */
public final class ColorFrame {
    /** Pixels of the colour image: the length of {@link #pixels}. */
    public static final int PIXELS = 640 * 480;

    /** The image, pixel (x, y) at {@code y * 640 + x}. */
    public final int[] pixels;
    /** The frame's number from the sensor's runtime; &minus;1 until a frame has been read. */
    public long number = -1;
    /** The frame's time stamp from the sensor's runtime, in milliseconds. */
    public long timeStamp;

    // Which of the frames kept it holds (the companion's count, from 1; -1 for none), so that
    // the one it holds is not copied again: the runtime's numbers start again when the camera
    // stream is reopened. And what a read fills in: number, time stamp, mapped, kept.
    long kept = -1;
    final long[] stamp = new long[4];

    /**
     * A frame with a new array.
     */
    public ColorFrame() {
        this(new int[PIXELS]);
    }

    /**
     * A frame read into the caller's array.
     *
     * @param pixels {@value #PIXELS} values
     * @throws IllegalArgumentException if it is null or not {@value #PIXELS} long
     */
    public ColorFrame(int[] pixels) {
        this.pixels = DepthFrame.checked(pixels == null ? -1 : pixels.length, PIXELS, "pixels",
                pixels);
    }
}
