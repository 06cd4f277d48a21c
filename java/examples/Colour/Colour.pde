// Colour: the sensor's colour camera, drawn as it comes.
//
// Nui_GetImage() returns a new array of one whole frame, 640 x 480 opaque ARGB pixels,
// row 0 first: the pixel at (x, y) is colour[y * 640 + x], just like PImage.pixels[].
import torvexa.*;

Torvexa sensor;
PImage frame;

void setup() {
  size(640, 480);
  // Without a sensor, or to try the simulated one where a sensor's runtime is installed:
  // System.setProperty("torvexa.runtime", "simulator");
  sensor = new Torvexa();
  sensor.init();  // once: starts the first ready sensor
  frame = createImage(640, 480, RGB);
}

void draw() {
  int[] colour = sensor.Nui_GetImage();  // once per drawn frame
  frame.loadPixels();
  arrayCopy(colour, frame.pixels);
  frame.updatePixels();
  image(frame, 0, 0);
}
