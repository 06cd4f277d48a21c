package torvexa;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.api.Test;

/**
 * Depth pixels to points in metres and back, against points worked out by hand from the
 * pinhole the library's joint table uses (285.63 cells per unit of x / z on the 320 x 240 grid,
 * its centre at column 160, row 120).
 */
class SpaceTest {
    // x_m = (x / 2 - 160) z / 285.63, y_m = -(y / 2 - 120) z / 285.63.
    @ParameterizedTest
    @CsvSource({
        "320, 240, 2000,  0,          0,          2",
        "0,   0,   1000,  -0.5601652, 0.4201239,  1",
        "639, 479, 4000,  2.2336589,  -1.6734937, 4",
        "462, 168, 2000,  0.4971466,  0.2520744,  2",
    })
    void aDepthPixelIsAPointInMetres(int x, int y, int mm, float px, float py, float pz) {
        float[] point = new float[3];
        Space.pointOf(x, y, mm, point);
        assertArrayEquals(new float[] {px, py, pz}, point, 1e-6f);
    }

    // The library's own examples of its projection: (0.5, 0.25, 2) lands in cell (231, 84),
    // (-1.2, 0, 2) in column -10 (truncated toward zero, not -11), (0, 0.9, 2) in row -8.
    @ParameterizedTest
    @CsvSource({
        "0,    0,    2, 320, 240",
        "0.5,  0.25, 2, 462, 168",
        "-1.2, 0,    2, -20, 240",
        "0,    0.9,  2, 320, -16",
    })
    void aPointFallsOnTheDepthPixelOfItsJointTableCell(float x, float y, float z, int column,
            int row) {
        int[] pixel = new int[2];
        assertTrue(Space.depthPixelOf(x, y, z, pixel));
        assertArrayEquals(new int[] {column, row}, pixel);
    }

    @Test
    void aPointNotInFrontOfTheSensorHasNoPixel() {
        int[] pixel = {7, 7};
        for (float z : new float[] {0, -1, Math.ulp(1f), Float.NaN}) {
            assertFalse(Space.depthPixelOf(0, 0, z, pixel), "z " + z);
        }
        assertArrayEquals(new int[] {7, 7}, pixel);
    }

    // A point in space, projected to its depth pixel and taken back at its distance in whole
    // millimetres (as a depth frame holds it), projects to the same pixel, and its distance is
    // within the millimetre of the frame's resolution.
    @Test
    void aPointTakenBackFromItsPixelLandsInTheSameCell() {
        java.util.Random random = new java.util.Random(42);
        int[] pixel = new int[2], again = new int[2];
        float[] point = new float[3];
        for (int k = 0; k < 10_000; k++) {
            float z = 0.8f + 3.2f * random.nextFloat();
            float x = (random.nextFloat() - 0.5f) * 1.1f * z;
            float y = (random.nextFloat() - 0.5f) * 0.8f * z;
            assertTrue(Space.depthPixelOf(x, y, z, pixel));
            int mm = (int) (z * 1000f);
            Space.pointOf(pixel[0], pixel[1], mm, point);
            assertTrue(Space.depthPixelOf(point[0], point[1], point[2], again));
            assertArrayEquals(pixel, again, x + ", " + y + ", " + z);
            assertTrue(z - point[2] >= 0 && z - point[2] < 0.001f, z + " " + point[2]);
        }
    }

    // A 2 x 2 step over a frame with four distances: pixels without one, or between the steps,
    // are left out; each point's colour comes from where its pixel maps in the colour image.
    @Test
    void aPointCloudHoldsThePixelsWithADistanceAndTheirColours() {
        DepthFrame depth = new DepthFrame(true);
        java.util.Arrays.fill(depth.colorIndex, -1);
        depth.mapped = true;
        ColorFrame colour = new ColorFrame();
        for (int i = 0; i < ColorFrame.PIXELS; i++) colour.pixels[i] = 0xFF000000 | i;
        int[][] set = {
            {0, 0, 1000, 5},          // a point, its colour at 5
            {2, 0, DepthFrame.TOO_FAR, 6},
            {3, 0, 1500, 7},          // an odd column: between the steps
            {320, 240, 2000, 640 * 240 + 330},
            {4, 2, DepthFrame.UNKNOWN, 8},
            {638, 478, 3000, -1},     // mapped outside the colour image
        };
        for (int[] pixel : set) {
            depth.millimetres[pixel[1] * 640 + pixel[0]] = (short) pixel[2];
            depth.colorIndex[pixel[1] * 640 + pixel[0]] = pixel[3];
        }
        float[] points = new float[3 * Space.pointsAtMost(2)];
        int[] colours = new int[Space.pointsAtMost(2)];
        assertEquals(320 * 240, Space.pointsAtMost(2));
        assertEquals(3, Space.pointCloud(depth, colour, 2, points, colours));
        float[] expected = {-0.5601652f, 0.4201239f, 1, 0, 0, 2, 1.6699926f, -1.2498687f, 3};
        assertArrayEquals(expected, java.util.Arrays.copyOf(points, 9), 1e-4f);
        assertArrayEquals(new int[] {0xFF000005, 0xFF000000 | (640 * 240 + 330), 0},
                java.util.Arrays.copyOf(colours, 3));
        // Without a mapping for the frame, no colour.
        depth.mapped = false;
        assertEquals(3, Space.pointCloud(depth, colour, 2, points, colours));
        assertArrayEquals(new int[3], java.util.Arrays.copyOf(colours, 3));
        // Every pixel: the odd column's point too.
        assertEquals(4, Space.pointCloud(depth, 1, new float[3 * DepthFrame.PIXELS]));
        assertEquals(80 * 60, Space.pointsAtMost(8));
        assertEquals(214 * 160, Space.pointsAtMost(3));
    }

    @Test
    void aPointCloudRefusesAStepOrArraysThatDoNotFit() {
        DepthFrame depth = new DepthFrame();
        assertThrows(IllegalArgumentException.class,
                () -> Space.pointCloud(depth, 0, new float[3 * DepthFrame.PIXELS]));
        IllegalArgumentException error = assertThrows(IllegalArgumentException.class,
                () -> Space.pointCloud(depth, 2, new float[3 * 76_799]));
        assertEquals("Torvexa: points must have at least 230400 elements for a step of 2",
                error.getMessage());
        error = assertThrows(IllegalArgumentException.class, () -> Space.pointCloud(depth,
                new ColorFrame(), 1, new float[3 * DepthFrame.PIXELS], new int[DepthFrame.PIXELS]));
        assertTrue(error.getMessage().contains("no colour index"), error.getMessage());
    }
}
