// Colour: the sensor's colour camera, drawn as it comes.
//
// Nui_GetImage() returns a new array of one whole frame, 640 x 480 opaque ARGB pixels,
// row 0 first: the pixel at (x, y) is colour[y * 640 + x], just like PImage.pixels[].
import torvexa.*;

Torvexa sensor;
PImage frame;

void setup() {
  size(640, 480);
  // The companion runtime says why no sensor started (Companion.problem(), shown below).
  // Without a sensor, or to try the simulated one where a sensor's runtime is installed:
  // System.setProperty("torvexa.recorder.runtime", "simulator");
  System.setProperty("torvexa.runtime", "companion");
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
  showProblem();
}

// Why no sensor started, or why its frames stopped, in words across the top of the canvas
// instead of a black picture; nothing while frames arrive.
void showProblem() {
  String problem = Companion.problem();
  if (problem.length() == 0) return;
  noStroke();
  fill(150, 20, 20);
  rect(0, 0, width, 64);
  fill(255);
  text(problem, 10, 8, width - 20, 56);
}
