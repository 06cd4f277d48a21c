// Skeleton: the tracked people's skeletons over the depth image.
//
// getFigure() replaces sensor.joints[0..5], one per skeleton slot, with new float[21][5]
// tables: rows 0-19 the joints (Joints.HEAD, Joints.HAND_LEFT, ...), row Joints.POSITION the
// skeleton's position. Columns: Joints.X and Joints.Y, normalised to the depth image (times
// 640 and 480 for its pixels; drawn on the colour image they are off by the cameras'
// offset), Joints.DEPTH the packed depth (Joints.millimetres() reads it), Joints.STATE the
// tracking state, Joints.ID the tracking id (row POSITION).
import torvexa.*;

int[][] BONES = Joints.bones();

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
  frame.loadPixels();
  arrayCopy(sensor.Nui_GetDepth(), frame.pixels);
  frame.updatePixels();
  image(frame, 0, 0);

  sensor.getFigure();
  for (int slot = 0; slot < 6; slot++) {
    float[][] skeleton = sensor.joints[slot];
    float[] position = skeleton[Joints.POSITION];
    int state = (int) position[Joints.STATE];
    if (state == Joints.SKELETON_NOT_TRACKED) continue;  // nobody in this slot
    stroke(0, 230, 80);
    if (state == Joints.SKELETON_POSITION_ONLY) {  // no joints to draw
      strokeWeight(3);
      noFill();
      ellipse(position[Joints.X] * width, position[Joints.Y] * height, 18, 18);
      continue;
    }
    strokeWeight(4);
    for (int[] bone : BONES) {
      float[] a = skeleton[bone[0]];
      float[] b = skeleton[bone[1]];
      if (a[Joints.STATE] == Joints.JOINT_NOT_TRACKED || b[Joints.STATE] == Joints.JOINT_NOT_TRACKED) continue;
      line(a[Joints.X] * width, a[Joints.Y] * height, b[Joints.X] * width, b[Joints.Y] * height);
    }
    float[] head = skeleton[Joints.HEAD];
    fill(255, 200, 0);
    text("id " + (int) position[Joints.ID] + ", head " + Joints.millimetres(head[Joints.DEPTH]) + " mm",
        head[Joints.X] * width + 12, head[Joints.Y] * height);
  }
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
