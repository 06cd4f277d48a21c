import java.awt.image.BufferedImage;
import java.io.File;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.function.IntPredicate;
import javax.imageio.ImageIO;

/**
 * Checks the picture an example sketch saved after its frames (ten, more for Tilt and
 * NearAndInfrared):
 * java SketchPicture SKETCH FILE.png [without-sensor]. With the simulated scene each sketch
 * must draw its own picture and no problem band; without a sensor, a sketch on the companion
 * runtime must draw the companion's words on the band across its top instead of a black
 * picture. Prints each measure with its bounds; exits 1 when one is out of them.
 */
public final class SketchPicture {
    private SketchPicture() {}

    // Colours the sketches draw with.
    private static final int BONE = 0x00E650;           // bones, tracked at both ends (0, 230, 80)
    private static final int BONE_INFERRED = 0x007828;  // bones with an inferred end (0, 120, 40)
    private static final int BAND = 0x961414;           // the problem band (150, 20, 20)
    private static final int MASK_BACKGROUND = 0x1E5AA0;  // Mask's background (30, 90, 160)
    private static final int CLOUD_BACKGROUND = 0x0A0A14;  // PointCloud's (10, 10, 20)
    private static final int GRID = 0x5A5A8C;           // SkeletonsInMetres' floor (90, 90, 140)
    private static final int JOINT_TRACKED = 0xFFFFFF;  // its joints seen
    // The problem band's rows, and the status strip's (black, yellow text) of Tilt and
    // NearAndInfrared.
    private static final int BAND_ROWS = 64;
    private static final int STRIP_ROWS = 42;
    private static final int MANY = Integer.MAX_VALUE;

    // The sketches that run on the companion runtime (all but Playback, which plays a
    // recording through the simulated sensor).
    private static final String[] COMPANION = {"Colour", "Depth", "Mask", "Skeleton",
        "PointCloud", "SkeletonsInMetres", "Tilt", "NearAndInfrared"};

    public static void main(String[] args) throws Exception {
        String sketch = args[0];
        BufferedImage picture = ImageIO.read(new File(args[1]));
        boolean withoutSensor = args.length > 2 && args[2].equals("without-sensor");
        int width = sketch.equals("Playback") || sketch.equals("NearAndInfrared") ? 1280 : 640;
        if (picture == null || picture.getWidth() != width || picture.getHeight() != 480) {
            fail(sketch + ": not a " + width + " x 480 picture");
        }
        List<Check> checks = withoutSensor ? withoutSensor(sketch, picture)
                : withTheScene(sketch, picture);
        boolean ok = true;
        for (Check check : checks) {
            boolean within = check.value >= check.min && check.value <= check.max;
            System.out.printf("%s%s: %s %d (%s)%s%n", sketch, withoutSensor ? " without a sensor"
                    : "", check.what, check.value, check.bounds(), within ? "" : "  FAIL");
            ok &= within;
        }
        if (!ok) fail(sketch + " drew the wrong picture");
    }

    // With the simulated scene at 30 frames a second.
    private static List<Check> withTheScene(String sketch, BufferedImage picture) {
        Region all = new Region(picture, 0, 0, picture.getWidth(), 480);
        List<Check> checks = new ArrayList<>();
        switch (sketch) {
            case "Colour":  // the room and its people in colour
                checks.add(new Check("colours", all.colours(rgb -> true), 1000, MANY));
                checks.add(new Check("% grey", all.percent(SketchPicture::grey), 0, 50));
                break;
            case "Depth":  // grey but for the text, and a range of distances
                checks.add(new Check("% grey", all.percent(SketchPicture::grey), 95, 100));
                checks.add(new Check("colours", all.colours(rgb -> true), 30, MANY));
                break;
            case "Mask":  // the people over the background, which shows around them
                checks.add(new Check("% background", all.percent(rgb -> rgb == MASK_BACKGROUND),
                        50, 95));
                break;
            case "Skeleton":  // bones over the grey depth picture
                checks.add(new Check("bone pixels", all.count(rgb -> rgb == BONE), 200, MANY));
                checks.add(new Check("% grey", all.percent(SketchPicture::grey), 80, 100));
                break;
            case "Playback":
                playback(picture, checks);
                break;
            case "PointCloud":
                pointCloud(picture, checks);
                break;
            case "SkeletonsInMetres":
                skeletonsInMetres(picture, checks);
                break;
            case "Tilt": {  // the status lines over the depth picture, seen from 6 degrees up
                statusStrip(picture, checks);
                Region depth = new Region(picture, 0, STRIP_ROWS, 640, 480 - STRIP_ROWS);
                checks.add(new Check("% grey under the lines", depth.percent(SketchPicture::grey),
                        95, 100));
                checks.add(new Check("greys under the lines", depth.colours(SketchPicture::grey),
                        30, MANY));
                tilted(picture, checks, TILT_DEGREES);
                break;
            }
            case "NearAndInfrared": {
                // The status lines; the depth picture with the skeletons on the left; the
                // camera's image on the right, switched to infrared (the I key): greys only,
                // many of them, black exactly where the depth picture is (the depth camera's
                // columns without a reading), and not where it is not.
                statusStrip(picture, checks);
                Region depth = new Region(picture, 0, STRIP_ROWS, 640, 480 - STRIP_ROWS);
                Region camera = new Region(picture, 640, STRIP_ROWS, 640, 480 - STRIP_ROWS);
                checks.add(new Check("% grey on the left", depth.percent(SketchPicture::grey),
                        80, 100));
                // Whole bones, 4 pixels wide: some 7,000 pixels with two people in view.
                checks.add(new Check("bone pixels on the left", depth.count(rgb -> rgb == BONE),
                        1500, MANY));
                checks.add(new Check("pixels on the right not grey (R = G = B)",
                        camera.count(rgb -> !grey(rgb)), 0, 0));
                checks.add(new Check("greys on the right", camera.colours(SketchPicture::grey),
                        30, MANY));
                checks.add(new Check("% black in the right's first 8 columns",
                        new Region(picture, 640, STRIP_ROWS, 8, 480 - STRIP_ROWS)
                                .percent(rgb -> rgb == 0), 100, 100));
                // Infrared comes from the depth camera: none where the depth has no value
                // (black on the left) or is out of range (the too-far word, grey 128 on the
                // left: in near mode the wall), some everywhere else. Bones on the left are
                // skipped, and the edges of people who moved between the two frames allowed.
                int unlike = 0, compared = 0;
                for (int i = 0; i < depth.rgb.length; i++) {
                    int left = depth.rgb[i];
                    if (!grey(left)) continue;
                    boolean none = left == 0 || left == 0x808080;
                    compared++;
                    if (none != (camera.rgb[i] == 0)) unlike++;
                }
                checks.add(new Check("% of the right black exactly where the left has no depth",
                        (int) (100L * (compared - unlike) / compared), 98, 100));
                break;
            }
            default:
                fail("unknown sketch " + sketch);
        }
        // While frames arrive the companion has nothing to say: no band.
        if (isCompanion(sketch)) {
            Region band = new Region(picture, 0, 0, picture.getWidth(), BAND_ROWS);
            checks.add(new Check("% problem band", band.percent(rgb -> rgb == BAND), 0, 5));
        }
        return checks;
    }

    // No sensor attached: the band across the top with the companion's words in white.
    private static List<Check> withoutSensor(String sketch, BufferedImage picture) {
        if (!isCompanion(sketch)) fail(sketch + " does not run on the companion runtime");
        Region band = new Region(picture, 0, 0, picture.getWidth(), BAND_ROWS);
        List<Check> checks = new ArrayList<>();
        checks.add(new Check("% problem band", band.percent(rgb -> rgb == BAND), 60, 100));
        checks.add(new Check("white text pixels on it", band.count(SketchPicture::white), 150,
                MANY));
        return checks;
    }

    // The Playback sketch, 1280 x 480: the recorded colour image on the left, the recorded
    // depth image with the skeletons over it on the right.
    private static void playback(BufferedImage picture, List<Check> checks) {
        Region colour = new Region(picture, 0, 0, 640, 480);
        Region depth = new Region(picture, 640, 0, 640, 480);
        checks.add(new Check("colours on the left", colour.colours(rgb -> true), 1000, MANY));
        checks.add(new Check("% grey on the left", colour.percent(SketchPicture::grey), 0, 50));
        // The scene's depth is known but for the few columns at the left edge.
        checks.add(new Check("% grey on the right", depth.percent(SketchPicture::grey), 80, 100));
        checks.add(new Check("% black on the right",
                depth.percent(rgb -> grey(rgb) && (rgb & 0xFF) < 16), 0, 10));
        checks.add(new Check("bone pixels on the right", depth.count(rgb -> rgb == BONE), 200,
                MANY));
    }

    // Many coloured points on the dark background, spread over the whole canvas as the depth
    // image is when seen from the sensor's place (the view has turned only a little by the
    // tenth frame).
    private static void pointCloud(BufferedImage picture, List<Check> checks) {
        Region all = new Region(picture, 0, 0, 640, 480);
        IntPredicate point = rgb -> rgb != CLOUD_BACKGROUND;
        checks.add(new Check("% background", all.percent(rgb -> rgb == CLOUD_BACKGROUND), 30, 95));
        checks.add(new Check("colours of the points", all.colours(rgb -> !grey(rgb)), 1000,
                MANY));
        String[] names = {"top left", "top right", "bottom left", "bottom right"};
        for (int quarter = 0; quarter < 4; quarter++) {
            Region part = new Region(picture, 320 * (quarter % 2), 240 * (quarter / 2), 320, 240);
            checks.add(new Check("% points in the " + names[quarter] + " quarter",
                    part.percent(point), 10, 100));
        }
    }

    // The skeletons standing on the floor's grid: the grid below the upper quarter, reaching
    // the bottom of the canvas, and the lowest bone (the feet) below the grid's far edge.
    private static void skeletonsInMetres(BufferedImage picture, List<Check> checks) {
        Region all = new Region(picture, 0, 0, 640, 480);
        IntPredicate bone = rgb -> rgb == BONE || rgb == BONE_INFERRED;
        // Whole bones, 3 pixels wide: some 2,500 pixels with two people in view.
        checks.add(new Check("bone pixels", all.count(bone), 1000, MANY));
        checks.add(new Check("tracked joint pixels", all.count(rgb -> rgb == JOINT_TRACKED), 30,
                MANY));
        checks.add(new Check("grid pixels", all.count(rgb -> rgb == GRID), 500, MANY));
        int gridTop = all.firstRow(rgb -> rgb == GRID);
        checks.add(new Check("the grid's first row", gridTop, 120, 479));
        checks.add(new Check("the grid's last row", all.lastRow(rgb -> rgb == GRID), 440, 479));
        checks.add(new Check("the lowest bone's row below the grid's first",
                all.lastRow(bone) - gridTop, 1, MANY));
    }

    // The angle Tilt's keys leave the motor at (3 up, then 6, 9 and 6 deferred), in degrees.
    private static final int TILT_DEGREES = 6;
    // The simulated room (simulator/README.md): the depth camera 0.9 m above the floor, its
    // focal length 285.63 on the 320 x 240 grid (two depth pixels a cell).
    private static final double CAMERA_HEIGHT = 0.9, FOCAL = 285.63;

    // The grey of the depth picture for a distance in metres, as the library draws it: 255
    // less the millimetres / 32.
    private static int greyOf(double metres) {
        return 255 - (int) (metres * 1000) / 32;
    }

    // Where the floor is in the depth image of a camera pitched up by `degrees`: the ray
    // through row y, in the camera's frame (0, -a, 1) with a = (y / 2 - 120) / f, meets the
    // floor at depth h / (a cos t - sin t); none above the horizon, where that is not positive.
    private static double floorDepth(int row, double degrees) {
        double a = (row / 2.0 + 0.25 - 120) / FOCAL, t = Math.toRadians(degrees);
        double down = a * Math.cos(t) - Math.sin(t);
        return down > 0 ? CAMERA_HEIGHT / down : Double.POSITIVE_INFINITY;
    }

    // The share of the depth pixels of rows from..to (columns 8 on, which have readings) that
    // show the floor as a camera at `degrees` sees it there, within 3 greys (96 mm).
    private static int percentFloor(Region depth, int top, int from, int to, double degrees) {
        int floor = 0, all = 0;
        for (int row = from; row <= to; row++) {
            int expected = greyOf(floorDepth(row, degrees));
            for (int x = 8; x < depth.width; x++) {
                int rgb = depth.rgb[(row - top) * depth.width + x];
                if (grey(rgb) && Math.abs((rgb & 0xFF) - expected) <= 3) floor++;
                all++;
            }
        }
        return (int) (100L * floor / all);
    }

    // Tilted up by `degrees`, the camera sees the floor only low in the image: at the bottom
    // (below the horizon, about row 442 at 6 degrees, which is row 377 level) it is where the
    // angle puts it, farther than a level camera would see it; and where a level camera sees
    // the floor, just above, hardly anything is at the level floor's distance.
    private static void tilted(BufferedImage picture, List<Check> checks, double degrees) {
        Region depth = new Region(picture, 0, STRIP_ROWS, 640, 480 - STRIP_ROWS);
        checks.add(new Check("% of rows 455-479 on the floor " + (int) degrees + " degrees up",
                percentFloor(depth, STRIP_ROWS, 455, 479, degrees), 50, 100));
        checks.add(new Check("% of rows 455-479 on the level floor",
                percentFloor(depth, STRIP_ROWS, 455, 479, 0), 0, 20));
        checks.add(new Check("% of rows 385-430 on the level floor",
                percentFloor(depth, STRIP_ROWS, 385, 430, 0), 0, 20));
    }

    // Tilt's and NearAndInfrared's lines at the top: yellow text on black.
    private static void statusStrip(BufferedImage picture, List<Check> checks) {
        Region strip = new Region(picture, 0, 0, picture.getWidth(), STRIP_ROWS);
        checks.add(new Check("% black in the lines", strip.percent(rgb -> rgb == 0), 50, 100));
        checks.add(new Check("yellow text pixels in the lines", strip.count(rgb -> (rgb >> 16) > 200
                && (rgb >> 8 & 0xFF) > 150 && (rgb & 0xFF) < 90), 40, MANY));
    }

    private static boolean isCompanion(String sketch) {
        for (String name : COMPANION) {
            if (name.equals(sketch)) return true;
        }
        return false;
    }

    private static boolean grey(int rgb) {
        int r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        return r == g && g == b;
    }

    private static boolean white(int rgb) {
        return (rgb >> 16) > 200 && (rgb >> 8 & 0xFF) > 200 && (rgb & 0xFF) > 200;
    }

    // A measure of the picture and the bounds it must lie in.
    private static final class Check {
        final String what;
        final int value, min, max;

        Check(String what, int value, int min, int max) {
            this.what = what;
            this.value = value;
            this.min = min;
            this.max = max;
        }

        String bounds() {
            return max == MANY ? "at least " + min : min + " to " + max;
        }
    }

    // A rectangle of the picture, as 0xRRGGBB, row by row.
    private static final class Region {
        final int width;
        final int[] rgb;

        Region(BufferedImage picture, int x, int y, int width, int height) {
            this.width = width;
            rgb = picture.getRGB(x, y, width, height, null, 0, width);
            for (int i = 0; i < rgb.length; i++)
                rgb[i] &= 0xFFFFFF;
        }

        int count(IntPredicate which) {
            int count = 0;
            for (int pixel : rgb) {
                if (which.test(pixel)) count++;
            }
            return count;
        }

        int percent(IntPredicate which) {
            return (int) (100L * count(which) / rgb.length);
        }

        int colours(IntPredicate which) {
            Set<Integer> colours = new HashSet<>();
            for (int pixel : rgb) {
                if (which.test(pixel)) colours.add(pixel);
            }
            return colours.size();
        }

        // The first and the last row holding such a pixel; -1 for none.
        int firstRow(IntPredicate which) {
            for (int i = 0; i < rgb.length; i++) {
                if (which.test(rgb[i])) return i / width;
            }
            return -1;
        }

        int lastRow(IntPredicate which) {
            for (int i = rgb.length - 1; i >= 0; i--) {
                if (which.test(rgb[i])) return i / width;
            }
            return -1;
        }
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
