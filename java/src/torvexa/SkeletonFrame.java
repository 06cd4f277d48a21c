package torvexa;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * A whole skeleton frame in metres, as smoothed by the sensor's runtime for the library, read
 * with {@link Companion#read(SkeletonFrame)}. It holds the six skeleton slots, each with its
 * tracking state and id, its position and its 20 joints (in the order of the rows of
 * {@link Joints}: {@link Joints#HEAD} and so on) with each joint's tracking state, and the
 * floor plane.
 *
 * <p>Positions are in the sensor's skeleton space, in metres: x grows to the right of the
 * image, y upwards, z away from the sensor (a person stands about 0.8 to 4 m away).
 * {@link Space#depthPixelOf(float, float, float, int[])} takes a point to the depth image.
 *
 * <pre>{@code
 * SkeletonFrame skeletons = new SkeletonFrame();
 * Companion.read(skeletons);
 * for (int slot = 0; slot < SkeletonFrame.SLOTS; slot++) {
 *     if (skeletons.states[slot] != SkeletonFrame.TRACKED) continue;
 *     float headHeight = skeletons.y(slot, Joints.HEAD);   // metres above the sensor
 * }
 * }</pre>
 */
public final class SkeletonFrame {
    /** Skeleton slots. */
    public static final int SLOTS = 6;
    /** Joints of a skeleton. */
    public static final int JOINTS = 20;

    /** A slot's or a joint's tracking state: not tracked. */
    public static final int NOT_TRACKED = 0;
    /** A slot's tracking state: only its position is known, not its joints. */
    public static final int POSITION_ONLY = 1;
    /** A joint's tracking state: inferred from the others, not seen. */
    public static final int INFERRED = 1;
    /** A slot's or a joint's tracking state: tracked. */
    public static final int TRACKED = 2;

    /** Bytes of the runtime's skeleton frame record. */
    static final int RECORD_BYTES = 2664;
    private static final int HEADER_BYTES = 48;
    private static final int SLOT_BYTES = 436;

    /** Each slot's tracking state: {@link #NOT_TRACKED}, {@link #POSITION_ONLY}, {@link #TRACKED}. */
    public final int[] states = new int[SLOTS];
    /** Each slot's tracking id: non-zero while the runtime follows the person, 0 in an empty slot. */
    public final long[] trackingIds = new long[SLOTS];
    /** Each slot's position: x, y, z in metres at {@code 3 * slot}. */
    public final float[] positions = new float[3 * SLOTS];
    /** The joints: x, y, z in metres at {@code 3 * (slot * JOINTS + joint)}. */
    public final float[] joints = new float[3 * SLOTS * JOINTS];
    /** Each joint's tracking state, at {@code slot * JOINTS + joint}. */
    public final int[] jointStates = new int[SLOTS * JOINTS];
    /**
     * The floor plane a, b, c, d: the floor's points (x, y, z in metres) satisfy
     * a x + b y + c z + d = 0, (a, b, c) its unit normal (no unit) and d the sensor's height above
     * it in metres; all 0 when the runtime has not found the floor.
     */
    public final float[] floorPlane = new float[4];
    /** The frame's number from the sensor's runtime; &minus;1 until a frame has been read. */
    public long number = -1;
    /** The frame's time stamp from the sensor's runtime, in milliseconds. */
    public long timeStamp;

    // Which of the frames kept it holds (the companion's count, from 1; -1 for none), so that
    // the one it holds is not copied again: the runtime's numbers start again when the camera
    // stream is reopened. And what a read fills in: number, time stamp, mapped, kept.
    long kept = -1;
    final long[] stamp = new long[4];
    final byte[] record = new byte[RECORD_BYTES];

    /**
     * A joint's x in metres.
     *
     * @param slot 0 to 5
     * @param joint 0 to 19 (the rows of {@link Joints})
     * @return metres
     */
    public float x(int slot, int joint) {
        return joints[3 * (slot * JOINTS + joint)];
    }

    /**
     * A joint's y in metres.
     *
     * @param slot 0 to 5
     * @param joint 0 to 19 (the rows of {@link Joints})
     * @return metres
     */
    public float y(int slot, int joint) {
        return joints[3 * (slot * JOINTS + joint) + 1];
    }

    /**
     * A joint's z in metres.
     *
     * @param slot 0 to 5
     * @param joint 0 to 19 (the rows of {@link Joints})
     * @return metres
     */
    public float z(int slot, int joint) {
        return joints[3 * (slot * JOINTS + joint) + 2];
    }

    /**
     * A joint's tracking state.
     *
     * @param slot 0 to 5
     * @param joint 0 to 19 (the rows of {@link Joints})
     * @return {@link #NOT_TRACKED}, {@link #INFERRED} or {@link #TRACKED}
     */
    public int jointState(int slot, int joint) {
        return jointStates[slot * JOINTS + joint];
    }

    // Fills the fields from the runtime's record (little-endian, its fixed layout).
    void decode() {
        ByteBuffer bytes = ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN);
        for (int i = 0; i < 4; i++)
            floorPlane[i] = bytes.getFloat(16 + 4 * i);
        for (int slot = 0; slot < SLOTS; slot++) {
            int at = HEADER_BYTES + SLOT_BYTES * slot;
            states[slot] = bytes.getInt(at);
            trackingIds[slot] = bytes.getInt(at + 4) & 0xffffffffL;
            for (int axis = 0; axis < 3; axis++)
                positions[3 * slot + axis] = bytes.getFloat(at + 16 + 4 * axis);
            for (int joint = 0; joint < JOINTS; joint++) {
                for (int axis = 0; axis < 3; axis++) {
                    joints[3 * (slot * JOINTS + joint) + axis] =
                            bytes.getFloat(at + 32 + 16 * joint + 4 * axis);
                }
                jointStates[slot * JOINTS + joint] = bytes.getInt(at + 352 + 4 * joint);
            }
        }
    }
}
