package torvexa.viewer;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.ArrayList;
import java.util.List;

/**
 * The viewer's picture: four 640 &times; 480 panels in a 2 &times; 2 grid, each under a
 * caption band, and a status line at the bottom. The window and the snapshot show the same
 * picture, pixel for pixel at full size.
 *
 * <pre>
 *   +--------------------+--------------------+   caption bands: 24 px
 *   | colour             | depth              |   panels: 640 x 480
 *   +--------------------+--------------------+
 *   | mask on a checker- | skeletons on the   |
 *   | board              | depth image        |
 *   +--------------------+--------------------+
 *   | status: frames per second, slots        |   32 px
 *   +-----------------------------------------+   1280 x 1040 in all
 *   | recording: its figures                  |   28 px, only when the viewer records
 *   +-----------------------------------------+
 * </pre>
 */
final class Panels {
    private Panels() {}

    static final int CAPTION_HEIGHT = 24;
    static final int STATUS_HEIGHT = 32;
    static final int RECORDING_HEIGHT = 28;
    static final int WIDTH = 2 * Frame.WIDTH;
    static final int HEIGHT = 2 * (CAPTION_HEIGHT + Frame.HEIGHT) + STATUS_HEIGHT;

    /** Top-left corners of the four image areas: colour, depth, mask, skeletons. */
    static final int[][] ORIGINS = {
        {0, CAPTION_HEIGHT},
        {Frame.WIDTH, CAPTION_HEIGHT},
        {0, 2 * CAPTION_HEIGHT + Frame.HEIGHT},
        {Frame.WIDTH, 2 * CAPTION_HEIGHT + Frame.HEIGHT},
    };

    static final String[] CAPTIONS = {
        "Colour   Nui_GetImage()",
        "Depth   Nui_GetDepth()",
        "Player mask   Nui_GetMask(), transparent where the checkerboard shows",
        "Skeletons   getFigure(), over the depth image",
    };

    /** The checkerboard behind the mask: squares of this size, in two greys. */
    static final int CHECKER_SQUARE = 16;
    static final int CHECKER_LIGHT = 0xC8C8C8;
    static final int CHECKER_DARK = 0x8C8C8C;

    private static final Color BAND = new Color(0x202428);
    private static final Color CAPTION_TEXT = new Color(0xE8E8E8);
    private static final Color ALERT_TEXT = new Color(0xFFD040);
    /** The recording line's band, a dark red, and its text. */
    static final int RECORDING_BAND = 0x401418;
    private static final Color RECORDING_TEXT = new Color(0xFF8080);
    private static final Font CAPTION_FONT = new Font(Font.SANS_SERIF, Font.BOLD, 14);
    private static final Font STATUS_FONT = new Font(Font.SANS_SERIF, Font.PLAIN, 15);
    private static final Font ALERT_FONT = new Font(Font.SANS_SERIF, Font.BOLD, 22);

    static BufferedImage newCanvas() {
        return newCanvas(false);
    }

    /** A canvas for the picture, with the recording line under it if {@code recording}. */
    static BufferedImage newCanvas(boolean recording) {
        return new BufferedImage(WIDTH, HEIGHT + (recording ? RECORDING_HEIGHT : 0),
                BufferedImage.TYPE_INT_RGB);
    }

    /** The checkerboard's colour at (x, y) of the mask panel. */
    static int checker(int x, int y) {
        return ((x / CHECKER_SQUARE + y / CHECKER_SQUARE) & 1) == 0 ? CHECKER_LIGHT : CHECKER_DARK;
    }

    /**
     * Draws one frame into the canvas (from {@link #newCanvas()}). {@code alert}, if not null,
     * is shown in large letters across the middle: what the user must know, for example that
     * no sensor sends anything.
     */
    static void compose(Frame frame, String status, String alert, BufferedImage canvas) {
        compose(frame, status, alert, null, canvas);
    }

    /**
     * The same, with the recording's line in its band under the status line when the canvas
     * has one (from {@code newCanvas(true)}).
     */
    static void compose(Frame frame, String status, String alert, String recording,
            BufferedImage canvas) {
        int[] pixels = ((DataBufferInt) canvas.getRaster().getDataBuffer()).getData();
        copy(frame.image, pixels, ORIGINS[0]);
        copy(frame.depth, pixels, ORIGINS[1]);
        overChecker(frame.mask, pixels, ORIGINS[2]);
        copy(frame.depth, pixels, ORIGINS[3]);

        Graphics2D g = canvas.createGraphics();
        try {
            g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
            g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING,
                    RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
            int[] skeletonArea = ORIGINS[3];
            g.setClip(skeletonArea[0], skeletonArea[1], Frame.WIDTH, Frame.HEIGHT);
            Skeletons.draw(g, frame, skeletonArea[0], skeletonArea[1]);
            g.setClip(null);

            g.setFont(CAPTION_FONT);
            for (int panel = 0; panel < 4; panel++) {
                int left = ORIGINS[panel][0];
                int top = ORIGINS[panel][1] - CAPTION_HEIGHT;
                g.setColor(BAND);
                g.fillRect(left, top, Frame.WIDTH, CAPTION_HEIGHT);
                g.setColor(CAPTION_TEXT);
                g.drawString(CAPTIONS[panel], left + 8, top + 17);
            }
            g.setColor(BAND);
            g.fillRect(0, HEIGHT - STATUS_HEIGHT, WIDTH, STATUS_HEIGHT);
            g.setFont(STATUS_FONT);
            g.setColor(alert != null ? ALERT_TEXT : CAPTION_TEXT);
            g.drawString(status, 10, HEIGHT - 10);
            if (canvas.getHeight() >= HEIGHT + RECORDING_HEIGHT) {
                g.setColor(new Color(RECORDING_BAND));
                g.fillRect(0, HEIGHT, WIDTH, RECORDING_HEIGHT);
                if (recording != null) {
                    g.setColor(RECORDING_TEXT);
                    g.drawString(recording, 10, HEIGHT + RECORDING_HEIGHT - 9);
                }
            }
            if (alert != null) drawAlert(g, alert);
        } finally {
            g.dispose();
        }
    }

    private static void copy(int[] image, int[] pixels, int[] origin) {
        for (int y = 0; y < Frame.HEIGHT; y++) {
            int from = y * Frame.WIDTH;
            int to = (origin[1] + y) * WIDTH + origin[0];
            for (int x = 0; x < Frame.WIDTH; x++) pixels[to + x] = image[from + x] & 0xFFFFFF;
        }
    }

    // The mask drawn over the checkerboard with its alpha: opaque pixels hide the board,
    // transparent ones show it unchanged.
    private static void overChecker(int[] mask, int[] pixels, int[] origin) {
        for (int y = 0; y < Frame.HEIGHT; y++) {
            int from = y * Frame.WIDTH;
            int to = (origin[1] + y) * WIDTH + origin[0];
            for (int x = 0; x < Frame.WIDTH; x++) {
                int pixel = mask[from + x];
                int alpha = pixel >>> 24;
                int board = checker(x, y);
                if (alpha == 0) {
                    pixels[to + x] = board;
                } else if (alpha == 0xFF) {
                    pixels[to + x] = pixel & 0xFFFFFF;
                } else {
                    pixels[to + x] = blend(pixel, board, alpha);
                }
            }
        }
    }

    private static int blend(int over, int under, int alpha) {
        int result = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            int a = (over >>> shift) & 0xFF;
            int b = (under >>> shift) & 0xFF;
            result |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
        }
        return result;
    }

    // A dark box across the top row of panels with the text in it, wrapped to its width: it
    // leaves every caption band free, the lower panels' ("Player mask", "Skeletons") too.
    private static void drawAlert(Graphics2D g, String alert) {
        g.setFont(ALERT_FONT);
        FontMetrics metrics = g.getFontMetrics();
        int boxWidth = WIDTH - 160;
        List<String> lines = wrap(alert, metrics, boxWidth - 48);
        int lineHeight = metrics.getHeight();
        int fit = (Frame.HEIGHT - 16 - 40) / lineHeight;
        if (lines.size() > fit) lines = lines.subList(0, fit);
        int boxHeight = lines.size() * lineHeight + 40;
        int left = (WIDTH - boxWidth) / 2;
        int top = CAPTION_HEIGHT + (Frame.HEIGHT - boxHeight) / 2;
        g.setColor(new Color(0x101418));
        g.fillRoundRect(left, top, boxWidth, boxHeight, 16, 16);
        g.setColor(ALERT_TEXT);
        g.setStroke(new BasicStroke(3f));
        g.drawRoundRect(left, top, boxWidth, boxHeight, 16, 16);
        int baseline = top + 20 + metrics.getAscent();
        for (String line : lines) {
            g.drawString(line, left + 24, baseline);
            baseline += lineHeight;
        }
    }

    // Breaks between words, and inside a word (a long path) that is wider than a line.
    static List<String> wrap(String text, FontMetrics metrics, int width) {
        List<String> lines = new ArrayList<>();
        for (String paragraph : text.split("\n")) {
            String line = "";
            for (String word : paragraph.split(" ")) {
                String candidate = line.isEmpty() ? word : line + " " + word;
                if (metrics.stringWidth(candidate) <= width) {
                    line = candidate;
                    continue;
                }
                if (!line.isEmpty()) lines.add(line);
                line = word;
                while (metrics.stringWidth(line) > width && line.length() > 1) {
                    int fits = 1;
                    while (metrics.stringWidth(line.substring(0, fits + 1)) <= width) fits++;
                    lines.add(line.substring(0, fits));
                    line = line.substring(fits);
                }
            }
            lines.add(line);
        }
        return lines;
    }
}
