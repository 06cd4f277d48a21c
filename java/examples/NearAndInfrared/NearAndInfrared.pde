// NearAndInfrared: near mode, seated tracking and the infrared image switched while the
// sketch runs. Left: the depth image with the skeletons in metres laid over it; right: the
// camera's image, in colour or in infrared.
//
// Keys: N switches near mode (depth from 0.4 to 3 m instead of 0.8 to 4 m, with skeletons
// tracked that near), S switches seated tracking (only the ten joints from the shoulder
// centre up: the arms and the head), I switches the camera between its colour image and its
// infrared image. The sensor made for the console has no near mode, and runtimes before 1.6
// have no infrared image: the lines at the top then say so.
//
// Infrared comes from the depth camera itself: Nui_GetImage() then returns it in grey
// (R = G = B), lined up pixel for pixel with the depth image, and the player mask shows each
// player's infrared. Companion.setInfrared(true) switches to it at any time (the camera
// stream is reopened, and its first infrared frame comes a frame later); to start with it,
// set INFRARED below to true, or run with -Dtorvexa.colour=infrared.
import torvexa.*;

boolean INFRARED = false;
int[][] BONES = Joints.bones();

Torvexa sensor;
PImage depth;
PImage camera;
SkeletonFrame skeletons;
boolean infrared;  // what the camera shows
boolean near = false;
boolean seated = false;
String nearLine = "";    // what the last switch came to
String seatedLine = "";
String infraredLine = "";
int[] pixel = new int[2];

void setup() {
  size(1280, 480);
  // Before the first new Torvexa(). Without a sensor, the simulated one under the companion:
  // System.setProperty("torvexa.recorder.runtime", "simulator");
  System.setProperty("torvexa.runtime", "companion");
  if (INFRARED) System.setProperty("torvexa.colour", "infrared");
  sensor = new Torvexa();
  sensor.init();
  infrared = Companion.infrared();  // as the camera opened
  depth = createImage(640, 480, RGB);
  camera = createImage(640, 480, RGB);
  skeletons = new SkeletonFrame();  // after the runtime is chosen: it loads the library too
  nearLine = "near mode off";
  seatedLine = "seated off";
  infraredLine = infrared ? "infrared image" : "colour image";
}

void draw() {
  depth.loadPixels();
  arrayCopy(sensor.Nui_GetDepth(), depth.pixels);
  depth.updatePixels();
  image(depth, 0, 0);
  camera.loadPixels();
  arrayCopy(sensor.Nui_GetImage(), camera.pixels);
  camera.updatePixels();
  image(camera, 640, 0);

  // The skeletons in metres, each joint taken to its depth pixel.
  Companion.read(skeletons);
  stroke(0, 230, 80);
  strokeWeight(4);
  for (int slot = 0; slot < SkeletonFrame.SLOTS; slot++) {
    if (skeletons.states[slot] != SkeletonFrame.TRACKED) continue;
    for (int[] bone : BONES) {
      if (skeletons.jointState(slot, bone[0]) == SkeletonFrame.NOT_TRACKED
          || skeletons.jointState(slot, bone[1]) == SkeletonFrame.NOT_TRACKED) continue;
      if (!Space.depthPixelOf(skeletons.x(slot, bone[0]), skeletons.y(slot, bone[0]),
          skeletons.z(slot, bone[0]), pixel)) continue;
      int x = pixel[0], y = pixel[1];
      if (!Space.depthPixelOf(skeletons.x(slot, bone[1]), skeletons.y(slot, bone[1]),
          skeletons.z(slot, bone[1]), pixel)) continue;
      line(x, y, pixel[0], pixel[1]);
    }
  }

  noStroke();
  fill(0);
  rect(0, 0, width, 42);
  fill(255, 200, 0);
  text("N: " + nearLine + "    S: " + seatedLine, 10, 16);
  String refused = Companion.settingProblem();  // a choice made before the start, refused
  text("I: " + infraredLine + (refused.length() > 0 ? "; " + refused : ""), 10, 34);
  showProblem();
}

void keyPressed() {
  if (key == 'n' || key == 'N') {
    try {
      Companion.setNearMode(!near);
      Companion.setSkeletonTracking(seated, !near);
      near = !near;
      nearLine = near ? "near mode on" : "near mode off";
    } catch (IllegalStateException e) {  // the sensor cannot: why, in words
      nearLine = "near mode " + (near ? "stays on: " : "stays off: ") + e.getMessage();
    }
  } else if (key == 'i' || key == 'I') {
    try {
      Companion.setInfrared(!infrared);
      infrared = !infrared;
      infraredLine = infrared ? "infrared image" : "colour image";
    } catch (IllegalStateException e) {  // the runtime refused: why, in words
      infraredLine = (infrared ? "infrared" : "colour") + " image stays: " + e.getMessage();
    }
  } else if (key == 's' || key == 'S') {
    try {
      Companion.setSkeletonTracking(!seated, near);
      seated = !seated;
      seatedLine = seated ? "seated on" : "seated off";
    } catch (IllegalStateException e) {
      seatedLine = "seated " + (seated ? "stays on: " : "stays off: ") + e.getMessage();
    }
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
