import java.awt.image.BufferedImage;
import java.io.File;
import java.util.HashSet;
import java.util.Set;
import javax.imageio.ImageIO;

/**
 * Checks the picture an example sketch saved after a few frames against the simulated scene:
 * java SketchPicture Colour|Depth|Mask|Skeleton|Playback FILE.png. Prints what it found; exits
 * 1 when the picture is not what the sketch must draw.
 */
public final class SketchPicture {
    private SketchPicture() {}

    public static void main(String[] args) throws Exception {
        BufferedImage picture = ImageIO.read(new File(args[1]));
        if (args[0].equals("Playback")) {
            playback(picture);
            return;
        }
        if (picture == null || picture.getWidth() != 640 || picture.getHeight() != 480) {
            fail("not a 640 x 480 picture");
        }
        int pixels = 640 * 480, grey = 0, background = 0, bone = 0;
        Set<Integer> colours = new HashSet<>();
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                int rgb = picture.getRGB(x, y) & 0xFFFFFF;
                int r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
                colours.add(rgb);
                if (r == g && g == b) grey++;
                if (rgb == 0x1E5AA0) background++;  // the Mask sketch's background (30, 90, 160)
                if (rgb == 0x00E650) bone++;        // the Skeleton sketch's bones (0, 230, 80)
            }
        }
        System.out.printf("%s: %d colours, %d %% grey, %d %% background, %d bone pixels%n",
                args[0], colours.size(), 100 * grey / pixels, 100 * background / pixels, bone);
        switch (args[0]) {
            case "Colour":  // the room and its people in colour
                if (colours.size() < 1000 || grey > pixels / 2) fail("no colour picture");
                break;
            case "Depth":  // grey but for the text, and a range of distances
                if (grey < pixels * 95 / 100 || colours.size() < 30) fail("no depth picture");
                break;
            case "Mask":  // the people over the background, which shows around them
                if (background < pixels / 2 || background > pixels * 95 / 100) {
                    fail("the people are not cut out");
                }
                break;
            case "Skeleton":  // bones over the grey depth picture
                if (bone < 200 || grey < pixels * 80 / 100) fail("no skeleton over the depth");
                break;
            default:
                fail("unknown sketch " + args[0]);
        }
    }

    // The Playback sketch, 1280 x 480: the recorded colour image on the left, the recorded
    // depth image with the skeletons over it on the right.
    private static void playback(BufferedImage picture) {
        if (picture == null || picture.getWidth() != 1280 || picture.getHeight() != 480) {
            fail("not a 1280 x 480 picture");
        }
        int half = 640 * 480;
        Set<Integer> leftColours = new HashSet<>();
        int leftGrey = 0, rightGrey = 0, rightDark = 0, bone = 0;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 1280; x++) {
                int rgb = picture.getRGB(x, y) & 0xFFFFFF;
                int r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
                boolean grey = r == g && g == b;
                if (x < 640) {
                    leftColours.add(rgb);
                    if (grey) leftGrey++;
                } else {
                    if (grey) rightGrey++;
                    if (grey && r < 16) rightDark++;
                    if (rgb == 0x00E650) bone++;
                }
            }
        }
        System.out.printf("Playback: colour half %d colours, %d %% grey; depth half %d %% grey,"
                + " %d %% black, %d bone pixels%n", leftColours.size(), 100 * leftGrey / half,
                100 * rightGrey / half, 100 * rightDark / half, bone);
        if (leftColours.size() < 1000 || leftGrey > half / 2) fail("no colour picture on the left");
        // The scene's depth is known but for the few columns at the left edge.
        if (rightGrey < half * 80 / 100 || rightDark > half / 10) {
            fail("no depth picture on the right");
        }
        if (bone < 200) fail("no skeleton over the depth picture");
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
