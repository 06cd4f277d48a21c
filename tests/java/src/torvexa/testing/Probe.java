package torvexa.testing;

import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/**
 * Runs in a JVM of its own: creates a torvexa.Torvexa (whichever variant is on the class
 * path), calls the five native methods in order and prints one line per call, so that a test
 * can check what each did. The native library prints its progress lines before them.
 */
public final class Probe {
    private Probe() {}

    public static void main(String[] args) throws Exception {
        Class<?> type = Class.forName("torvexa.Torvexa");
        Object object = type.getDeclaredConstructor().newInstance();
        for (String name : new String[] {"init", "Nui_GetImage", "Nui_GetDepth", "Nui_GetMask",
                "getFigure"}) {
            Method method = type.getMethod(name);
            try {
                Object result = method.invoke(object);
                System.out.println(name + ": " + describe(name, result, object, type));
            } catch (InvocationTargetException e) {
                System.out.println(name + ": threw " + e.getCause().getClass().getName());
            }
        }
    }

    private static String describe(String name, Object result, Object object, Class<?> type)
            throws IllegalAccessException {
        if (result instanceof int[]) {
            int[] image = (int[]) result;
            int nonZero = 0;
            for (int pixel : image) {
                if (pixel != 0) nonZero++;
            }
            return "int[" + image.length + "] nonzero " + nonZero;
        }
        if (!name.equals("getFigure")) return "ok";
        try {
            Field joints = type.getDeclaredField("joints");
            Object value = joints.get(object);
            if (value instanceof float[][][]) {
                float[][][] table = (float[][][]) value;
                return "ok joints " + table.length + " first "
                        + (table[0] == null ? "null" : table[0].length + "x" + table[0][0].length);
            }
        } catch (NoSuchFieldException e) {
            // variants without joints
        }
        return "ok";
    }
}
