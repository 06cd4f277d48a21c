package torvexa;

/**
 * Between the depth image and the sensor's skeleton space (metres; x to the right of the
 * image, y up, z away from the sensor): a depth pixel and its distance to a point, a whole
 * depth frame to a point cloud, and a point back to its depth pixel. The projection is the one
 * the library uses for the joint table ({@link Joints}): a pinhole with the depth image's centre
 * at its middle and {@value #FOCAL} cells per unit of x / z on the 320 &times; 240 grid, that
 * is twice as many depth pixels. Pure Java: it works as well on recorded and simulated frames.
 *
 * <pre>{@code
 * float[] points = new float[3 * DepthFrame.PIXELS];
 * int[] colours = new int[DepthFrame.PIXELS];
 * int count = Space.pointCloud(depth, colour, 2, points, colours);   // every second pixel
 * for (int i = 0; i < count; i++) point(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
 * }</pre>
 */
public final class Space {
    private Space() {}

    /**
     * Grid cells of the 320 &times; 240 grid per unit of x / z and of y / z (x, y and z all in
     * metres, so the ratios have no unit); two depth pixels a cell.
     */
    public static final float FOCAL = 285.63f;

    /**
     * The point in skeleton space of a depth pixel.
     *
     * @param x the pixel's column in pixels, 0 to 639
     * @param y the pixel's row in pixels, 0 to 479
     * @param millimetres its distance in millimetres ({@link DepthFrame#millimetres})
     * @param point receives x, y, z in metres at 0, 1, 2
     */
    public static void pointOf(int x, int y, int millimetres, float[] point) {
        float z = millimetres / 1000f;
        point[0] = (x / 2f - 160f) * z / FOCAL;
        point[1] = -(y / 2f - 120f) * z / FOCAL;
        point[2] = z;
    }

    /**
     * The depth pixel a point in skeleton space falls on, as the library projects joints (its
     * cell of the 320 &times; 240 grid, times two); it may lie outside the image.
     *
     * @param x metres
     * @param y metres
     * @param z metres, in front of the sensor
     * @param pixel receives the column and the row, in depth-image pixels
     * @return false, with nothing written, for a point not in front of the sensor
     */
    public static boolean depthPixelOf(float x, float y, float z, int[] pixel) {
        if (!(z > Math.ulp(1f))) return false;
        pixel[0] = 2 * (int) ((x * FOCAL) / z + 160f + 0.5f);
        pixel[1] = 2 * (int) ((120f - (y * FOCAL) / z) + 0.5f);
        return true;
    }

    /**
     * A depth frame as points in space: every {@code step}-th pixel of every {@code step}-th
     * row that has a distance ({@link DepthFrame#hasDistance(int)}), in the image's order.
     *
     * @param depth the frame
     * @param step in pixels: 1 for every pixel, 2 for every second one, and so on
     * @param points receives x, y, z in metres of each point, at {@code 3 * i}; at least
     *     {@code 3 * pointsAtMost(step)} long
     * @return how many points were written
     * @throws IllegalArgumentException if step is below 1 or points is too short
     */
    public static int pointCloud(DepthFrame depth, int step, float[] points) {
        return pointCloud(depth, null, step, points, null);
    }

    /**
     * A depth frame as points in space, each with its colour: where the depth pixel is in the
     * colour image ({@link DepthFrame#colorIndex}, so the frame must have been read with it),
     * 0 where it falls outside or the frame has no mapping.
     *
     * @param depth the frame, read with its colour index
     * @param color the colour frame, or null for points only
     * @param step in pixels: 1 for every pixel, 2 for every second one, and so on
     * @param points receives x, y, z in metres of each point, at {@code 3 * i}
     * @param colors receives each point's colour, 0xAARRGGBB, at {@code i}; null with a null colour
     * @return how many points were written
     * @throws IllegalArgumentException if step is below 1, an array is too short, or colours
     *     are asked for from a frame without a colour index
     */
    public static int pointCloud(DepthFrame depth, ColorFrame color, int step, float[] points,
            int[] colors) {
        if (depth == null) throw new IllegalArgumentException("Torvexa: the DepthFrame is null");
        if (step < 1) throw new IllegalArgumentException("Torvexa: step must be 1 or more");
        int most = pointsAtMost(step);
        if (points == null || points.length < 3 * most) {
            throw new IllegalArgumentException("Torvexa: points must have at least " + 3 * most
                    + " elements for a step of " + step);
        }
        if (color != null) {
            if (colors == null || colors.length < most) {
                throw new IllegalArgumentException("Torvexa: colors must have at least " + most
                        + " elements for a step of " + step);
            }
            if (depth.colorIndex == null) {
                throw new IllegalArgumentException("Torvexa: the DepthFrame has no colour index;"
                        + " make it with new DepthFrame(true)");
            }
        }
        int count = 0;
        for (int y = 0; y < DepthFrame.HEIGHT; y += step) {
            float rowScale = -(y / 2f - 120f);
            for (int x = 0; x < DepthFrame.WIDTH; x += step) {
                int i = y * DepthFrame.WIDTH + x;
                int mm = depth.millimetres[i];
                if (!DepthFrame.hasDistance(mm)) continue;
                float z = mm / 1000f;
                points[3 * count] = (x / 2f - 160f) * z / FOCAL;
                points[3 * count + 1] = rowScale * z / FOCAL;
                points[3 * count + 2] = z;
                if (color != null) {
                    int at = depth.mapped ? depth.colorIndex[i] : -1;
                    colors[count] = at >= 0 ? color.pixels[at] : 0;
                }
                count++;
            }
        }
        return count;
    }

    /**
     * The most points {@link #pointCloud(DepthFrame, int, float[])} writes for a step.
     *
     * @param step in pixels, 1 or more
     * @return pixels in every step-th column of every step-th row
     */
    public static int pointsAtMost(int step) {
        return ((DepthFrame.WIDTH + step - 1) / step) * ((DepthFrame.HEIGHT + step - 1) / step);
    }
}
