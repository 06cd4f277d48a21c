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
  // Without a sensor, or to try the simulated one where a sensor's runtime is installed:
  // System.setProperty("torvexa.runtime", "simulator");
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
}
