package torvexa;

/**
 * Names and small helpers for reading what {@link Torvexa} hands over: the rows and columns
 * of the joint table, the tracking states, the bones to draw, and the units of the depth
 * values. Pure Java; it needs no native library.
 *
 * <pre>{@code
 * sensor.getFigure();
 * float[][] skeleton = sensor.joints[0];
 * if (skeleton[Joints.POSITION][Joints.STATE] == Joints.SKELETON_TRACKED) {
 *     float[] head = skeleton[Joints.HEAD];
 *     int x = Joints.depthImageX(head);            // a pixel of the depth image
 *     int y = Joints.depthImageY(head);
 *     int mm = Joints.millimetres(head[Joints.DEPTH]);
 * }
 * }</pre>
 *
 * <p>Joint positions are normalised to the <em>depth</em> image, on a grid of 320 &times; 240
 * cells, and a joint outside the camera's view gives values below 0 or from 1 up. The colour
 * camera sits beside the depth camera, so a joint drawn at the same place on the colour image
 * is off by the cameras' offset (on the simulated scene 5 to 6 pixels sideways and 1 down at
 * 2.5 m, more when nearer);
 * draw skeletons over the depth image or the player mask, which are aligned with it.
 */
public final class Joints {
    private Joints() {}

    /** Skeleton slots that {@link Torvexa#getFigure()} fills: {@code joints[0..5]}. */
    public static final int SLOTS = 6;
    /** Joints of a skeleton: rows 0&ndash;19. */
    public static final int JOINT_COUNT = 20;
    /** Rows of a slot: the 20 joints, then the skeleton's position. */
    public static final int ROWS = 21;
    /** Columns of a row. */
    public static final int COLUMNS = 5;

    /** Joint row: the hip centre. */
    public static final int HIP_CENTER = 0;
    /** Joint row: the spine. */
    public static final int SPINE = 1;
    /** Joint row: the shoulder centre. */
    public static final int SHOULDER_CENTER = 2;
    /** Joint row: the head. */
    public static final int HEAD = 3;
    /** Joint row: the left shoulder. */
    public static final int SHOULDER_LEFT = 4;
    /** Joint row: the left elbow. */
    public static final int ELBOW_LEFT = 5;
    /** Joint row: the left wrist. */
    public static final int WRIST_LEFT = 6;
    /** Joint row: the left hand. */
    public static final int HAND_LEFT = 7;
    /** Joint row: the right shoulder. */
    public static final int SHOULDER_RIGHT = 8;
    /** Joint row: the right elbow. */
    public static final int ELBOW_RIGHT = 9;
    /** Joint row: the right wrist. */
    public static final int WRIST_RIGHT = 10;
    /** Joint row: the right hand. */
    public static final int HAND_RIGHT = 11;
    /** Joint row: the left hip. */
    public static final int HIP_LEFT = 12;
    /** Joint row: the left knee. */
    public static final int KNEE_LEFT = 13;
    /** Joint row: the left ankle. */
    public static final int ANKLE_LEFT = 14;
    /** Joint row: the left foot. */
    public static final int FOOT_LEFT = 15;
    /** Joint row: the right hip. */
    public static final int HIP_RIGHT = 16;
    /** Joint row: the right knee. */
    public static final int KNEE_RIGHT = 17;
    /** Joint row: the right ankle. */
    public static final int ANKLE_RIGHT = 18;
    /** Joint row: the right foot. */
    public static final int FOOT_RIGHT = 19;
    /** Row 20: the skeleton's overall position, and its state and tracking id. */
    public static final int POSITION = 20;

    /** Column 0: x, normalised to the depth image (0 left edge, up to 1 at the right). */
    public static final int X = 0;
    /** Column 1: y, normalised to the depth image (0 top edge, up to 1 at the bottom). */
    public static final int Y = 1;
    /** Column 2: the packed depth, millimetres &times; 8 modulo 65536; see {@link #millimetres}. */
    public static final int DEPTH = 2;
    /** Column 3: the tracking state of the joint (rows 0&ndash;19) or the skeleton (row 20). */
    public static final int STATE = 3;
    /** Column 4: the tracking id in row 20, 0 for an empty slot; 0 in the joint rows. */
    public static final int ID = 4;

    /** Joint state: not tracked. */
    public static final int JOINT_NOT_TRACKED = 0;
    /** Joint state: inferred from the joints around it. */
    public static final int JOINT_INFERRED = 1;
    /** Joint state: tracked. */
    public static final int JOINT_TRACKED = 2;

    /** Skeleton state (row 20): nobody in this slot. */
    public static final int SKELETON_NOT_TRACKED = 0;
    /** Skeleton state (row 20): only the position is known; the joint rows mean nothing. */
    public static final int SKELETON_POSITION_ONLY = 1;
    /** Skeleton state (row 20): every joint row is filled. */
    public static final int SKELETON_TRACKED = 2;

    private static final int[][] BONES = {
        {HIP_CENTER, SPINE}, {SPINE, SHOULDER_CENTER}, {SHOULDER_CENTER, HEAD},
        {SHOULDER_CENTER, SHOULDER_LEFT}, {SHOULDER_LEFT, ELBOW_LEFT}, {ELBOW_LEFT, WRIST_LEFT},
        {WRIST_LEFT, HAND_LEFT},
        {SHOULDER_CENTER, SHOULDER_RIGHT}, {SHOULDER_RIGHT, ELBOW_RIGHT},
        {ELBOW_RIGHT, WRIST_RIGHT}, {WRIST_RIGHT, HAND_RIGHT},
        {HIP_CENTER, HIP_LEFT}, {HIP_LEFT, KNEE_LEFT}, {KNEE_LEFT, ANKLE_LEFT},
        {ANKLE_LEFT, FOOT_LEFT},
        {HIP_CENTER, HIP_RIGHT}, {HIP_RIGHT, KNEE_RIGHT}, {KNEE_RIGHT, ANKLE_RIGHT},
        {ANKLE_RIGHT, FOOT_RIGHT},
    };

    /**
     * The 19 bones of a skeleton as pairs of joint rows, from the hip centre outwards.
     *
     * @return a new array on every call, so a caller may change it
     */
    public static int[][] bones() {
        int[][] copy = new int[BONES.length][];
        for (int i = 0; i < BONES.length; i++) copy[i] = BONES[i].clone();
        return copy;
    }

    /**
     * Millimetres from a packed depth (column 2 of a row).
     *
     * @param packedDepth column {@link #DEPTH} of a row
     * @return the distance in millimetres, 0 where it is unknown
     */
    public static int millimetres(float packedDepth) {
        return ((int) packedDepth & 0xFFFF) >> 3;
    }

    /**
     * The column of the depth-image pixel that a row of the joint table lies on.
     *
     * @param row a row of the joint table
     * @return 0&ndash;639 inside the image; below 0 or from 640 up outside it
     */
    public static int depthImageX(float[] row) {
        return (int) Math.floor(row[X] * 640);
    }

    /**
     * The row of the depth-image pixel that a row of the joint table lies on.
     *
     * @param row a row of the joint table
     * @return 0&ndash;479 inside the image; below 0 or from 480 up outside it
     */
    public static int depthImageY(float[] row) {
        return (int) Math.floor(row[Y] * 480);
    }

    /**
     * An approximate distance from a pixel of the grey depth image, which is 255 &minus;
     * millimetres / 32 (near bright, far dark): the middle of the 32 mm that its grey stands
     * for.
     *
     * @param depthPixel a pixel of {@link Torvexa#Nui_GetDepth()}
     * @return millimetres, to within 16; 0 for black, where the depth is unknown (or beyond
     *     8.16 m)
     */
    public static int greyToMillimetres(int depthPixel) {
        int grey = depthPixel & 0xFF;
        return grey == 0 ? 0 : (255 - grey) * 32 + 16;
    }

    /**
     * Whether a pixel of the player mask belongs to a player. The mask keeps the colour in
     * every pixel, players or not, so test its alpha rather than the pixel against 0.
     *
     * @param maskPixel a pixel of {@link Torvexa#Nui_GetMask()}
     * @return whether the pixel is opaque, that is a player's
     */
    public static boolean isPlayer(int maskPixel) {
        return (maskPixel >>> 24) != 0;
    }
}
