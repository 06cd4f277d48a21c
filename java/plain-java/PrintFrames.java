import torvexa.Joints;
import torvexa.Torvexa;

/**
 * Torvexa from plain Java: starts the sensor, then prints for a few frames what the getters
 * return. Without a sensor it runs all the same and says that the images stayed empty.
 *
 * <pre>
 * javac -cp library/Torvexa.jar -d plain-java plain-java/PrintFrames.java
 * java -cp library/Torvexa.jar;plain-java PrintFrames     (on Windows; ':' elsewhere)
 * </pre>
 *
 * The class loads library/windows64/Torvexa.dll or library/windows32/Torvexa.dll, for the
 * JVM's bitness, from beside library/Torvexa.jar (unless java.library.path has a
 * Torvexa.dll, which comes first), and with it the sensor's runtime Kinect10.dll;
 * java -Dtorvexa.runtime=simulator ... takes the simulated one instead.
 */
public class PrintFrames {
    public static void main(String[] args) throws InterruptedException {
        // Without a sensor, or to try the simulated one where a sensor's runtime is installed:
        // System.setProperty("torvexa.runtime", "simulator");
        Torvexa sensor = new Torvexa();
        sensor.init();  // once; prints "Init ok ... " when it started a sensor
        boolean anything = false;
        for (int frame = 1; frame <= 5; frame++) {
            Thread.sleep(200);
            int[] colour = sensor.Nui_GetImage();  // each a new array of one whole frame
            int[] depth = sensor.Nui_GetDepth();
            int[] mask = sensor.Nui_GetMask();
            sensor.getFigure();

            int players = 0;
            for (int pixel : mask) {
                if (Joints.isPlayer(pixel)) players++;
            }
            int centre = 240 * 640 + 320;  // image[y * 640 + x]
            StringBuilder line = new StringBuilder(String.format(
                    "frame %d: colour at the centre #%06X, depth grey %d, %d player pixels",
                    frame, colour[centre] & 0xFFFFFF, depth[centre] & 0xFF, players));
            for (int slot = 0; slot < Joints.SLOTS; slot++) {
                float[] position = sensor.joints[slot][Joints.POSITION];
                int state = (int) position[Joints.STATE];
                if (state == Joints.SKELETON_NOT_TRACKED) continue;
                float[] head = sensor.joints[slot][Joints.HEAD];
                line.append(String.format("; slot %d id %d %s, head at (%d, %d) %d mm", slot,
                        (int) position[Joints.ID],
                        state == Joints.SKELETON_TRACKED ? "tracked" : "position only",
                        Joints.depthImageX(head), Joints.depthImageY(head),
                        Joints.millimetres(head[Joints.DEPTH])));
            }
            System.out.println(line);
            anything |= colour[centre] != 0 || depth[centre] != 0 || players > 0;
        }
        if (!anything) System.out.println("No sensor sent anything: all images stayed empty.");
    }
}
