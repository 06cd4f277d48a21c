package torvexa.viewer;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import torvexa.Joints;

/** Draws the joint table's skeletons: bones between the runtime's 20 joints. */
final class Skeletons {
    private Skeletons() {}

    /** The bones as pairs of joint rows, from the hip centre outwards. */
    static final int[][] BONES = Joints.bones();

    /**
     * One colour per skeleton slot, all clearly coloured so that they stand out on the grey
     * depth image (no grey among them: red, green and blue never all equal).
     */
    static final int[] SLOT_COLOURS = {0x00E050, 0xFF40C8, 0x30B0FF, 0xFFC800, 0xFF6020, 0xA060FF};

    private static final BasicStroke TRACKED_BONE =
            new BasicStroke(4f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND);
    private static final BasicStroke INFERRED_BONE =
            new BasicStroke(2f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND);
    private static final BasicStroke MARKER = new BasicStroke(3f);

    /**
     * Draws every slot whose skeleton tracking state is not 0 into the 640 &times; 480 area
     * at (left, top): for state 2 the bones and joints, for state 1 only the position marker.
     */
    static void draw(Graphics2D g, Frame frame, int left, int top) {
        for (int slot = 0; slot < Frame.SLOTS; slot++) {
            int state = frame.slotState(slot);
            if (state == 0) continue;
            float[][] rows = frame.skeletons[slot];
            g.setColor(new Color(SLOT_COLOURS[slot]));
            if (state == 1) {
                drawPosition(g, x(rows[Joints.POSITION], left), y(rows[Joints.POSITION], top));
                continue;
            }
            for (int[] bone : BONES) {
                int a = jointState(rows, bone[0]);
                int b = jointState(rows, bone[1]);
                if (a == 0 || b == 0) continue;
                g.setStroke(a == 2 && b == 2 ? TRACKED_BONE : INFERRED_BONE);
                g.draw(new Line2D.Float(x(rows[bone[0]], left), y(rows[bone[0]], top),
                        x(rows[bone[1]], left), y(rows[bone[1]], top)));
            }
            g.setStroke(INFERRED_BONE);
            for (int joint = 0; joint < 20; joint++) {
                int jointState = jointState(rows, joint);
                if (jointState == 0) continue;
                Ellipse2D dot = new Ellipse2D.Float(x(rows[joint], left) - 4,
                        y(rows[joint], top) - 4, 8, 8);
                if (jointState == 2) {
                    g.fill(dot);
                } else {
                    g.draw(dot);
                }
            }
        }
    }

    // Position only: a ring with a cross, where the runtime places the person.
    private static void drawPosition(Graphics2D g, float x, float y) {
        g.setStroke(MARKER);
        g.draw(new Ellipse2D.Float(x - 9, y - 9, 18, 18));
        g.draw(new Line2D.Float(x - 5, y, x + 5, y));
        g.draw(new Line2D.Float(x, y - 5, x, y + 5));
    }

    private static int jointState(float[][] rows, int joint) {
        return rows[joint] == null || rows[joint].length <= Joints.STATE ? 0
                : Math.round(rows[joint][Joints.STATE]);
    }

    private static float x(float[] row, int left) {
        return left + row[Joints.X] * Frame.WIDTH;
    }

    private static float y(float[] row, int top) {
        return top + row[Joints.Y] * Frame.HEIGHT;
    }
}
