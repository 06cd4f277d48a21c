// Skeleton: the tracked people's skeletons over the depth image.
//
// getFigure() replaces sensor.joints[0..5], one per skeleton slot, with new float[21][5]
// tables. Rows 0-19 are the joints in this order:
//    0 hip centre, 1 spine, 2 shoulder centre, 3 head,
//    4 left shoulder, 5 left elbow, 6 left wrist, 7 left hand,
//    8 right shoulder, 9 right elbow, 10 right wrist, 11 right hand,
//   12 left hip, 13 left knee, 14 left ankle, 15 left foot,
//   16 right hip, 17 right knee, 18 right ankle, 19 right foot;
// row 20 is the skeleton's position. Columns: 0 x and 1 y, normalised to the image (times
// 640 and 480 for pixels), 2 the packed depth (divide by 8 for millimetres), 3 the state
// (joint rows: 0 not tracked, 1 inferred, 2 tracked; row 20: 0 empty slot, 1 position only,
// 2 tracked), 4 the tracking id (row 20).
import torvexa.*;

int[][] BONES = {
  {0, 1}, {1, 2}, {2, 3},
  {2, 4}, {4, 5}, {5, 6}, {6, 7},
  {2, 8}, {8, 9}, {9, 10}, {10, 11},
  {0, 12}, {12, 13}, {13, 14}, {14, 15},
  {0, 16}, {16, 17}, {17, 18}, {18, 19}
};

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
  frame.loadPixels();
  arrayCopy(sensor.Nui_GetDepth(), frame.pixels);
  frame.updatePixels();
  image(frame, 0, 0);

  sensor.getFigure();
  for (int slot = 0; slot < 6; slot++) {
    float[][] skeleton = sensor.joints[slot];
    float[] position = skeleton[20];
    if (position[3] == 0) continue;  // nobody in this slot
    stroke(0, 230, 80);
    if (position[3] == 1) {  // position only: no joints to draw
      strokeWeight(3);
      noFill();
      ellipse(position[0] * width, position[1] * height, 18, 18);
      continue;
    }
    strokeWeight(4);
    for (int[] bone : BONES) {
      float[] a = skeleton[bone[0]];
      float[] b = skeleton[bone[1]];
      if (a[3] == 0 || b[3] == 0) continue;
      line(a[0] * width, a[1] * height, b[0] * width, b[1] * height);
    }
    float[] head = skeleton[3];
    fill(255, 200, 0);
    text("id " + (int) position[4] + ", head " + (int) (head[2] / 8) + " mm",
        head[0] * width + 12, head[1] * height);
  }
}
