package torvexa;

/** A Torvexa class that declares the native methods but neither of the fields. */
public class Torvexa {
    static {
        System.loadLibrary("Torvexa");
    }

    public native void init();

    public native int[] Nui_GetImage();

    public native int[] Nui_GetDepth();

    public native int[] Nui_GetMask();

    public native void getFigure();
}
