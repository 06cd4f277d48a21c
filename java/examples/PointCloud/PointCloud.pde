// PointCloud: the depth image as points in space, each in the colour the colour camera saw
// there, turning slowly to and fro; drag the mouse to turn it yourself.
//
// The companion runtime (torvexa.runtime=companion) hands over whole frames: a DepthFrame in
// millimetres, read with its mapping to the colour image (new DepthFrame(true)), and a
// ColorFrame. Space.pointCloud turns every STEP-th pixel of every STEP-th row that has a
// distance into a point in metres (x to the right, y up, z away from the sensor) with its
// colour; 0 where the pixel falls outside the colour image. Each read copies into the arrays
// kept here, so drawing allocates nothing.
import torvexa.*;

int STEP = 3;                 // every third pixel of every third row: about 34,000 points
float PIXELS_PER_METRE = 160;
float CENTRE = 2.5f;          // metres from the sensor: the point the view turns about

Torvexa sensor;
DepthFrame depth;
ColorFrame colour;
float[] points = new float[3 * Space.pointsAtMost(STEP)];  // x, y, z in metres
int[] colours = new int[Space.pointsAtMost(STEP)];
int count = 0;
float turned = 0;             // by the mouse, radians

void setup() {
  size(640, 480, P3D);
  // Before the first new Torvexa(). Without a sensor, the simulated one under the companion:
  // System.setProperty("torvexa.recorder.runtime", "simulator");
  System.setProperty("torvexa.runtime", "companion");
  sensor = new Torvexa();
  sensor.init();
  // Made after the runtime is chosen: the frames' classes load the library too.
  depth = new DepthFrame(true);  // with where each pixel is in the colour image
  colour = new ColorFrame();
}

void draw() {
  // The colour first, so that the depth frame's mapping points into a frame at least as new.
  Companion.read(colour);
  if (Companion.read(depth)) count = Space.pointCloud(depth, colour, STEP, points, colours);

  background(10, 10, 20);
  if (mousePressed) turned += (mouseX - pmouseX) / 100.0f;
  float angle = turned + 0.5f * sin(frameCount / 150.0f);
  // The sensor's space has y up and z away from it; Processing's has y down and z towards
  // the viewer: a point (x, y, z) is drawn at (x, -y, -z) times the scale. The eye circles
  // the centre at the sensor's distance from it, so at angle 0 it sees what the sensor sees.
  float r = CENTRE * PIXELS_PER_METRE;
  // The depth camera's field of view: from the sensor's place the points cover the canvas
  // as the depth image does.
  perspective(2 * atan(120 / Space.FOCAL), width / (float) height, 10, 10000);
  camera(r * sin(angle), 0, -r + r * cos(angle), 0, 0, -r, 0, 1, 0);
  strokeWeight(2);
  beginShape(POINTS);
  for (int i = 0; i < count; i++) {
    int c = colours[i];
    if (c == 0) stroke(90);  // outside the colour image: grey
    else stroke(c);
    vertex(points[3 * i] * PIXELS_PER_METRE, -points[3 * i + 1] * PIXELS_PER_METRE,
        -points[3 * i + 2] * PIXELS_PER_METRE);
  }
  endShape();

  perspective();  // back to the canvas's pixels for the text
  camera();
  hint(DISABLE_DEPTH_TEST);
  fill(255, 200, 0);
  text(count + " points", 10, height - 10);
  showProblem();
  hint(ENABLE_DEPTH_TEST);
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
