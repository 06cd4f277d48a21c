package torvexa;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.HashSet;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The joint table's names and units against values worked out by hand. */
class JointsTest {
    @Test
    void rowsAndColumnsAreTheTablesLayout() {
        assertEquals(3, Joints.HEAD);
        assertEquals(7, Joints.HAND_LEFT);
        assertEquals(11, Joints.HAND_RIGHT);
        assertEquals(19, Joints.FOOT_RIGHT);
        assertEquals(20, Joints.POSITION);
        assertEquals(21, Joints.ROWS);
        assertEquals(5, Joints.COLUMNS);
        assertEquals(2, Joints.DEPTH);
        assertEquals(3, Joints.STATE);
        assertEquals(4, Joints.ID);
        assertEquals(2, Joints.SKELETON_TRACKED);
        assertEquals(1, Joints.SKELETON_POSITION_ONLY);
    }

    // 19 bones join the 20 joints into one tree, and each call hands out a copy.
    @Test
    void bonesJoinEveryJointOnce() {
        int[][] bones = Joints.bones();
        assertEquals(19, bones.length);
        Set<Integer> reached = new HashSet<>();
        reached.add(Joints.HIP_CENTER);
        for (int[] bone : bones) {
            assertTrue(reached.contains(bone[0]), "a bone starts where the tree has reached");
            assertTrue(reached.add(bone[1]), "no joint is reached twice");
        }
        assertEquals(20, reached.size());
        bones[0][0] = 99;
        assertNotSame(bones, Joints.bones());
        assertEquals(Joints.HIP_CENTER, Joints.bones()[0][0]);
    }

    @ParameterizedTest
    @CsvSource({
        "16000, 2000",   // 2 m, as the projection packs it
        "65528, 8191",   // the largest
        "8,     1",
        "0,     0",      // unknown
    })
    void packedDepthToMillimetres(float packed, int millimetres) {
        assertEquals(millimetres, Joints.millimetres(packed));
    }

    // grey = 255 - mm / 32: 1000 mm (word 0x1F40, high byte 31) is grey 224, read back as the
    // middle of its 32 mm, 1008; black is unknown.
    @ParameterizedTest
    @CsvSource({
        "0xFFE0E0E0, 1008",
        "0xFFFEFEFE, 48",
        "0xFF010101, 8144",
        "0xFF000000, 0",
    })
    void greyBackToMillimetres(String pixel, int millimetres) {
        assertEquals(millimetres, Joints.greyToMillimetres(Integer.parseUnsignedInt(pixel.substring(2), 16)));
    }

    @Test
    void jointToDepthImagePixelAndMaskAlpha() {
        float[] row = {0.5f, 0.35f, 16000f, 2f, 0f};  // grid (160, 84)
        assertEquals(320, Joints.depthImageX(row));
        assertEquals(168, Joints.depthImageY(row));
        assertEquals(-20, Joints.depthImageX(new float[] {-0.03125f, 0, 0, 0, 0}));
        // Just left of and above the image: the pixel before the first, not the first.
        assertEquals(-1, Joints.depthImageX(new float[] {-0.001f, 0, 0, 0, 0}));
        assertEquals(-1, Joints.depthImageY(new float[] {0, -0.001f, 0, 0, 0}));
        assertTrue(Joints.isPlayer(0xFF000000));
        assertFalse(Joints.isPlayer(0x00123456), "colour without alpha is not a player");
    }
}
