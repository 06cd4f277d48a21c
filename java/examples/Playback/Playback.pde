// Playback: a recorded session played back by the simulated sensor, on any machine and
// without the hardware: the colour image on the left, the depth image with the skeletons
// on the right.
//
// data/sample.tvx is a short recording of the simulated scene that comes with Torvexa; a
// recording of your own (made with the viewer's --record, or torvexa.Recorder) plays the same
// way. The simulated sensor must be the runtime, chosen before Torvexa is first used, and
// Simulator.play() chooses what it shows before init() starts it. It plays the recording
// round and round with the timing it was recorded with; Simulator.play(file, false) plays it
// once and keeps the last frames.
import torvexa.*;

int[][] BONES = Joints.bones();

Torvexa sensor;
PImage colour;
PImage depth;

void setup() {
  size(1280, 480);
  System.setProperty("torvexa.runtime", "simulator");
  Simulator.play(dataPath("sample.tvx"));
  sensor = new Torvexa();
  sensor.init();
  colour = createImage(640, 480, RGB);
  depth = createImage(640, 480, RGB);
}

void draw() {
  colour.loadPixels();
  arrayCopy(sensor.Nui_GetImage(), colour.pixels);
  colour.updatePixels();
  image(colour, 0, 0);
  depth.loadPixels();
  arrayCopy(sensor.Nui_GetDepth(), depth.pixels);
  depth.updatePixels();
  image(depth, 640, 0);

  // The joints are normalised to the depth image: drawn over it, 640 pixels to the right.
  sensor.getFigure();
  for (int slot = 0; slot < 6; slot++) {
    float[][] skeleton = sensor.joints[slot];
    float[] position = skeleton[Joints.POSITION];
    int state = (int) position[Joints.STATE];
    if (state == Joints.SKELETON_NOT_TRACKED) continue;
    stroke(0, 230, 80);
    if (state == Joints.SKELETON_POSITION_ONLY) {
      strokeWeight(3);
      noFill();
      ellipse(640 + position[Joints.X] * 640, position[Joints.Y] * 480, 18, 18);
      continue;
    }
    strokeWeight(4);
    for (int[] bone : BONES) {
      float[] a = skeleton[bone[0]];
      float[] b = skeleton[bone[1]];
      if (a[Joints.STATE] == Joints.JOINT_NOT_TRACKED || b[Joints.STATE] == Joints.JOINT_NOT_TRACKED) continue;
      line(640 + a[Joints.X] * 640, a[Joints.Y] * 480, 640 + b[Joints.X] * 640, b[Joints.Y] * 480);
    }
  }
  fill(255, 200, 0);
  text("playing data/sample.tvx", 10, 20);
}
