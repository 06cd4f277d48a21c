// Depth: the depth camera in grey, near bright, far dark, black where the depth is unknown.
//
// Nui_GetDepth() returns a new array of one whole frame, 640 x 480 opaque ARGB pixels, row 0
// first. The grey level is the picture; for distances in millimetres use the skeletons'
// packed depth (see the Skeleton example).
import torvexa.*;

Torvexa sensor;
PImage frame;

void setup() {
  size(640, 480);
  // Without a sensor, or to try the simulated one where a sensor's runtime is installed:
  // System.setProperty("torvexa.runtime", "simulator");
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
  // The grey under the mouse: 255 is nearest, 0 unknown.
  int grey = depth[constrain(mouseY, 0, 479) * 640 + constrain(mouseX, 0, 639)] & 0xFF;
  fill(255, 200, 0);
  text("grey " + grey, 10, 20);
}
