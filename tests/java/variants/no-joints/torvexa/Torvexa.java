package torvexa;

/** A Torvexa class without the joints field. */
public class Torvexa {
    static {
        System.loadLibrary("Torvexa");
    }

    public long ptr;

    public native void init();

    public native int[] Nui_GetImage();

    public native int[] Nui_GetDepth();

    public native int[] Nui_GetMask();

    public native void getFigure();
}
