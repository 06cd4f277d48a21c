// Tilt: the depth image, with the arrow keys UP and DOWN tilting the sensor on its motor.
//
// Companion.setTilt(degrees) takes -27 (looking down) to 27 (looking up), 0 being level with
// the sensor's base; Companion.tilt() reads the angle, which changes while the motor moves.
// The motor is fragile: it takes at most one change a second and 15 in any 20 seconds. A
// change asked for sooner is deferred, not lost: setTilt returns the milliseconds until it is
// sent (0 when it went at once), a later change replaces one still waiting, and
// Companion.tiltProblem() says afterwards if the sensor refused it. The companion runtime
// (torvexa.runtime=companion) makes these calls, which the library itself never makes.
import torvexa.*;

int STEP = 3;  // degrees a key press tilts

Torvexa sensor;
PImage frame;
int wanted = 0;         // the angle asked for last, degrees
String angle = "";      // the angle read last, or why it could not be read
String asked = "UP / DOWN: tilt the sensor";  // what the last key press came to
int sentAt = 0;         // millis() when a deferred change will be sent
int readAt = -1000;     // millis() when the angle was read last

void setup() {
  size(640, 480);
  // Before the first new Torvexa(). Without a sensor, the simulated one under the companion:
  // System.setProperty("torvexa.recorder.runtime", "simulator");
  System.setProperty("torvexa.runtime", "companion");
  sensor = new Torvexa();
  sensor.init();
  frame = createImage(640, 480, RGB);
  // Tilting starts from where the sensor is.
  if (readAngle()) wanted = Companion.tilt();
}

void draw() {
  frame.loadPixels();
  arrayCopy(sensor.Nui_GetDepth(), frame.pixels);
  frame.updatePixels();
  image(frame, 0, 0);

  // Reading the angle asks the sensor over USB: twice a second is plenty.
  if (millis() - readAt >= 500) readAngle();
  String deferred = "";
  if (millis() < sentAt) deferred = ": deferred, sent in " + (sentAt - millis()) + " ms";
  String refused = Companion.tiltProblem();  // a deferred change the sensor refused

  noStroke();
  fill(0);
  rect(0, 0, width, 42);
  fill(255, 200, 0);
  text(angle, 10, 16);
  text(asked + deferred + (refused.length() > 0 ? "; " + refused : ""), 10, 34);
  showProblem();
}

void keyPressed() {
  if (key != CODED || (keyCode != UP && keyCode != DOWN)) return;
  int degrees = constrain(wanted + (keyCode == UP ? STEP : -STEP), Companion.TILT_MIN,
      Companion.TILT_MAX);
  if (degrees == wanted) {
    asked = wanted + " degrees is as far as the motor goes";
    return;
  }
  try {
    long wait = Companion.setTilt(degrees);
    wanted = degrees;
    asked = "asked for " + wanted + " degrees";
    sentAt = millis() + (int) wait;
  } catch (IllegalStateException e) {  // no sensor, or the sensor refused: why, in words
    asked = "asked for " + degrees + " degrees: " + e.getMessage();
  }
}

// The angle in words, or why it cannot be read; false then.
boolean readAngle() {
  readAt = millis();
  try {
    int degrees = Companion.tilt();
    angle = "tilt " + degrees + " degrees (" + Companion.TILT_MIN + " to " + Companion.TILT_MAX + ")";
    return true;
  } catch (IllegalStateException e) {
    angle = e.getMessage();
    return false;
  }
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
