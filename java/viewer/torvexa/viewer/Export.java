package torvexa.viewer;

import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import torvexa.Joints;

/**
 * The E key: the picture the viewer shows, saved for other tools. Each of the getters'
 * images as a PNG of its own, with the pixels exactly as the library returned them (alpha
 * included: the mask is transparent where no player is), the skeletons drawn over the depth
 * image as the viewer draws them, and the joint table as CSV. A save never replaces a file:
 * each takes the next number free for all its files.
 *
 * <pre>
 * viewer-0001-colour.png  viewer-0001-depth.png  viewer-0001-mask.png
 * viewer-0001-skeletons.png  viewer-0001-joints.csv
 * </pre>
 *
 * <p>The CSV has a row per joint (0-19) of each tracked skeleton and one for each skeleton's
 * position (joint 20), as the joint table holds them: {@code slot,id,joint,state,image_x,
 * image_y,depth}, the image coordinates as fractions of its width and height and the depth as
 * a depth word (millimetres &times; 8).
 */
final class Export {
    private Export() {}

    static final String[] STREAMS = {"colour", "depth", "mask", "skeletons"};
    static final String CSV_HEADER = "slot,id,joint,state,image_x,image_y,depth";

    /** Saves the frame into {@code folder}; returns the files written. */
    static List<File> save(Frame frame, File folder) throws IOException {
        if (!folder.isDirectory() && !folder.mkdirs()) {
            throw new IOException("cannot create " + folder);
        }
        String stem = freeStem(folder);
        List<File> files = new ArrayList<>();
        int[][] images = {pixels(frame.image), pixels(frame.depth), pixels(frame.mask),
            pixels(frame.depth)};
        for (int i = 0; i < STREAMS.length; i++) {
            BufferedImage image = new BufferedImage(Frame.WIDTH, Frame.HEIGHT,
                    BufferedImage.TYPE_INT_ARGB);
            image.setRGB(0, 0, Frame.WIDTH, Frame.HEIGHT, images[i], 0, Frame.WIDTH);
            if (STREAMS[i].equals("skeletons")) {
                // Over the opaque depth image, as in the viewer's panel.
                for (int y = 0; y < Frame.HEIGHT; y++) {
                    for (int x = 0; x < Frame.WIDTH; x++) {
                        image.setRGB(x, y, image.getRGB(x, y) | 0xFF000000);
                    }
                }
                Graphics2D g = image.createGraphics();
                try {
                    g.setRenderingHint(RenderingHints.KEY_ANTIALIASING,
                            RenderingHints.VALUE_ANTIALIAS_ON);
                    Skeletons.draw(g, frame, 0, 0);
                } finally {
                    g.dispose();
                }
            }
            File file = new File(folder, stem + "-" + STREAMS[i] + ".png");
            if (!ImageIO.write(image, "png", file)) throw new IOException("no PNG writer");
            files.add(file);
        }
        File csv = new File(folder, stem + "-joints.csv");
        try (PrintWriter out = new PrintWriter(csv, StandardCharsets.UTF_8.name())) {
            out.print(CSV_HEADER + "\n");
            out.print(jointRows(frame));
            if (out.checkError()) throw new IOException("cannot write " + csv);
        }
        files.add(csv);
        return files;
    }

    // A getter's image, or a black one where it returned none.
    private static int[] pixels(int[] image) {
        return image != null && image.length >= Frame.WIDTH * Frame.HEIGHT ? image
                : new int[Frame.WIDTH * Frame.HEIGHT];
    }

    /** The rows of joints.csv for the frame's joint table. */
    static String jointRows(Frame frame) {
        StringBuilder rows = new StringBuilder();
        for (int slot = 0; slot < Frame.SLOTS; slot++) {
            int state = frame.slotState(slot);
            if (state == 0) continue;
            float[][] table = frame.skeletons[slot];
            long id = Math.round((double) table[Joints.POSITION][Joints.ID]);
            for (int joint = state == Joints.SKELETON_TRACKED ? 0 : Joints.POSITION;
                    joint <= Joints.POSITION; joint++) {
                float[] row = table[joint];
                rows.append(String.format(Locale.ROOT, "%d,%d,%d,%d,%s,%s,%s", slot, id, joint,
                        Math.round(row[Joints.STATE]), number(row[Joints.X]),
                        number(row[Joints.Y]), number(row[Joints.DEPTH]))).append('\n');
            }
        }
        return rows.toString();
    }

    // As Float.toString gives it: the shortest text that reads back as the same float.
    private static String number(float value) {
        return Float.toString(value);
    }

    // The first viewer-NNNN for which none of the files exists.
    private static String freeStem(File folder) {
        for (int number = 1;; number++) {
            String stem = String.format(Locale.ROOT, "viewer-%04d", number);
            boolean free = !new File(folder, stem + "-joints.csv").exists();
            for (String stream : STREAMS) {
                free = free && !new File(folder, stem + "-" + stream + ".png").exists();
            }
            if (free) return stem;
        }
    }
}
