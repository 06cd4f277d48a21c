// Mask: only the people, cut out of the colour image and put in front of a background.
//
// Nui_GetMask() returns, for every depth pixel, the colour it maps to: opaque (alpha 255)
// on a player, transparent (alpha 0) everywhere else. Drawn as an ARGB image, it lets
// whatever is behind it show through around the people.
import torvexa.*;

Torvexa sensor;
PImage people;

void setup() {
  size(640, 480);
  // The companion runtime says why no sensor started (Companion.problem(), shown below).
  // Without a sensor, or to try the simulated one where a sensor's runtime is installed:
  // System.setProperty("torvexa.recorder.runtime", "simulator");
  System.setProperty("torvexa.runtime", "companion");
  sensor = new Torvexa();
  sensor.init();
  people = createImage(640, 480, ARGB);
}

void draw() {
  background(30, 90, 160);
  int[] mask = sensor.Nui_GetMask();
  people.loadPixels();
  arrayCopy(mask, people.pixels);
  people.updatePixels();
  image(people, 0, 0);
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
