package torvexa.testing;

import java.util.ArrayList;
import java.util.List;
import torvexa.Torvexa;

/**
 * Runs in a small JVM of its own: fills the heap, calls each getter (the VM cannot allocate
 * their arrays), then frees the heap and calls them again. Nothing is allocated while the
 * heap is full but what the getters try.
 */
public final class FullHeapProbe {
    private FullHeapProbe() {}

    public static void main(String[] args) {
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        String[] names = {"Nui_GetImage", "Nui_GetDepth", "Nui_GetMask", "getFigure"};
        boolean[] outOfMemory = new boolean[names.length];
        List<byte[]> ballast = new ArrayList<>(1 << 16);
        for (int size = 1 << 20; size >= 8; ) {
            try {
                ballast.add(new byte[size]);
            } catch (OutOfMemoryError e) {
                size /= 2;
            }
        }
        for (int i = 0; i < names.length; i++) {
            try {
                call(torvexa, i);
            } catch (OutOfMemoryError e) {
                outOfMemory[i] = true;
            }
        }
        ballast = null;
        for (int i = 0; i < names.length; i++) {
            System.out.println(names[i] + " with a full heap: "
                    + (outOfMemory[i] ? "OutOfMemoryError" : "no error"));
        }
        for (int i = 0; i < names.length; i++) {
            call(torvexa, i);
            System.out.println(names[i] + " afterwards: ok");
        }
        System.out.println("joints " + torvexa.joints.length + " first " + torvexa.joints[0].length
                + "x" + torvexa.joints[0][0].length);
    }

    private static void call(Torvexa torvexa, int which) {
        switch (which) {
            case 0: torvexa.Nui_GetImage(); break;
            case 1: torvexa.Nui_GetDepth(); break;
            case 2: torvexa.Nui_GetMask(); break;
            default: torvexa.getFigure(); break;
        }
    }
}
