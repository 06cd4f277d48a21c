package processing.core;

/**
 * What the example sketches may use of Processing's PApplet, with Processing's
 * signatures, so that a sketch that calls anything else, or calls the Torvexa class wrongly,
 * does not compile. Bodies do nothing: the sketches are compiled, not run.
 */
public class PApplet {
    public static final int RGB = 1;
    public static final int ARGB = 2;

    public int width;
    public int height;
    public int mouseX;
    public int mouseY;
    public float frameRate;

    public void size(int width, int height) {}

    public PImage createImage(int width, int height, int format) {
        return new PImage(width, height, format);
    }

    public void image(PImage image, float x, float y) {}

    public void image(PImage image, float x, float y, float width, float height) {}

    public void background(int grey) {}

    public void background(float red, float green, float blue) {}

    public void stroke(int grey) {}

    public void stroke(float red, float green, float blue) {}

    public void noStroke() {}

    public void strokeWeight(float weight) {}

    public void fill(int grey) {}

    public void fill(float red, float green, float blue) {}

    public void noFill() {}

    public void line(float x1, float y1, float x2, float y2) {}

    public void ellipse(float x, float y, float width, float height) {}

    public void text(String text, float x, float y) {}

    public void textSize(float size) {}

    public static void arrayCopy(Object source, Object destination) {}

    public static int constrain(int value, int low, int high) {
        return value < low ? low : value > high ? high : value;
    }

    public static float constrain(float value, float low, float high) {
        return value < low ? low : value > high ? high : value;
    }

    public static void println(Object what) {}
}
