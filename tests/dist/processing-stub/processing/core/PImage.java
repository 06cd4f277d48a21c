package processing.core;

/** What the examples use of Processing's PImage, with Processing's signatures. */
public class PImage {
    public int[] pixels;
    public int width;
    public int height;
    public int format;

    public PImage(int width, int height, int format) {
        this.width = width;
        this.height = height;
        this.format = format;
        pixels = new int[width * height];
    }

    public void loadPixels() {}

    public void updatePixels() {}
}
