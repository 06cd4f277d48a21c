// Depth: the depth camera in grey, near bright, far dark, black where the depth is unknown.
//
// Nui_GetDepth() returns a new array of one whole frame, 640 x 480 opaque ARGB pixels, row 0
// first. The grey level is 255 - millimetres / 32 (black where the depth is unknown), a step
// for every 32 mm, so it gives the distance to within 16 mm: Joints.greyToMillimetres(pixel)
// returns the middle of the step.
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
  sensor.init();
  frame = createImage(640, 480, RGB);
}

void draw() {
  int[] depth = sensor.Nui_GetDepth();
  frame.loadPixels();
  arrayCopy(depth, frame.pixels);
  frame.updatePixels();
  image(frame, 0, 0);
  // The distance under the mouse: grey = 255 - millimetres / 32, black where unknown.
  int pixel = depth[constrain(mouseY, 0, 479) * 640 + constrain(mouseX, 0, 639)];
  fill(255, 200, 0);
  text("grey " + (pixel & 0xFF) + ", about " + Joints.greyToMillimetres(pixel) + " mm", 10, 20);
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
