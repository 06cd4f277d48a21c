package torvexa.testing;

import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.Arrays;

/**
 * Runs in a JVM of its own: creates a torvexa.Torvexa (whichever variant is on the class
 * path), calls the five native methods in order and prints one line per call, so that a test
 * can check what each did. The native library prints its progress lines before them.
 *
 * <p>With {@code -Dtorvexa.probe.deliver=STREAMS} (the bits that simulatorDeliver takes), the
 * probe delivers one frame of those streams to sensor 0 right after init, prints what
 * simulatorDeliver returned, and when it delivered waits until the getters show the frame.
 */
public final class Probe {
    private Probe() {}

    public static void main(String[] args) throws Exception {
        Class<?> type = Class.forName("torvexa.Torvexa");
        Object object = type.getDeclaredConstructor().newInstance();
        String deliver = System.getProperty("torvexa.probe.deliver");
        for (String name : new String[] {"init", "Nui_GetImage", "Nui_GetDepth", "Nui_GetMask",
                "getFigure"}) {
            Method method = type.getMethod(name);
            try {
                Object result = method.invoke(object);
                System.out.println(name + ": " + describe(name, result, object, type));
            } catch (InvocationTargetException e) {
                System.out.println(name + ": threw " + e.getCause().getClass().getName());
            }
            if (name.equals("init") && deliver != null) {
                deliver(Integer.decode(deliver), object, type);
            }
        }
    }

    // Sensor 0 is the only one in this JVM. The joint table is published just after the
    // smoothSkeletonFrame call that the log shows, so the probe waits for it through getFigure
    // (the scene's frames always hold a skeleton).
    private static void deliver(int streams, Object object, Class<?> type) throws Exception {
        int result = SimulatorControl.deliver(0, streams);
        System.out.println("deliver: " + result);
        if (result != 0) return;
        SimulatedFrames.awaitHandBack(0, streams, 1);
        if ((streams & SimulatedFrames.SKELETON) == 0) return;
        Method getFigure = type.getMethod("getFigure");
        Field joints = type.getDeclaredField("joints");
        long deadline = System.nanoTime() + 10_000_000_000L;
        while (System.nanoTime() < deadline) {
            getFigure.invoke(object);
            for (float[][] slot : (float[][][]) joints.get(object)) {
                if (slot != null && slot[20][3] != 0) return;
            }
            Thread.sleep(5);
        }
    }

    /**
     * An image in one line: its length, how many pixels are not zero, a hash of its alpha
     * channel and a hash of the whole image (Arrays.hashCode of the pixels and of the alphas).
     */
    public static String describeImage(int[] image) {
        int nonZero = 0;
        int[] alpha = new int[image.length];
        for (int i = 0; i < image.length; i++) {
            if (image[i] != 0) nonZero++;
            alpha[i] = image[i] >>> 24;
        }
        return "int[" + image.length + "] nonzero " + nonZero + " alpha " + Arrays.hashCode(alpha)
                + " hash " + Arrays.hashCode(image);
    }

    /** Each slot's {state, id} (row 20, columns 3 and 4 of the joint table) as "state/id". */
    public static String describeSlots(float[][] codes) {
        StringBuilder text = new StringBuilder("slots");
        for (float[] code : codes) {
            text.append(' ').append(code == null ? "null" : (long) code[0] + "/" + (long) code[1]);
        }
        return text.toString();
    }

    private static String describe(String name, Object result, Object object, Class<?> type)
            throws IllegalAccessException {
        if (result instanceof int[]) return describeImage((int[]) result);
        if (!name.equals("getFigure")) return "ok";
        try {
            Field joints = type.getDeclaredField("joints");
            Object value = joints.get(object);
            if (value instanceof float[][][]) {
                float[][][] table = (float[][][]) value;
                float[][] codes = new float[table.length][];
                for (int slot = 0; slot < table.length; slot++) {
                    float[][] rows = table[slot];
                    if (rows != null && rows.length > 20) {
                        codes[slot] = new float[] {rows[20][3], rows[20][4]};
                    }
                }
                return "ok joints " + table.length + " first "
                        + (table[0] == null ? "null" : table[0].length + "x" + table[0][0].length)
                        + " " + describeSlots(codes);
            }
        } catch (NoSuchFieldException e) {
            // variants without joints
        }
        return "ok";
    }
}
