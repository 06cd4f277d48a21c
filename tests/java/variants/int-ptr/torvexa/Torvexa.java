package torvexa;

/** A Torvexa class whose ptr is an int instead of a long. */
public class Torvexa {
    static {
        System.loadLibrary("Torvexa");
    }

    public int ptr;
    public float[][][] joints = new float[6][][];

    public native void init();

    public native int[] Nui_GetImage();

    public native int[] Nui_GetDepth();

    public native int[] Nui_GetMask();

    public native void getFigure();
}
