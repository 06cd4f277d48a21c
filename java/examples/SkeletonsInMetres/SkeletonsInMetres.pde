// SkeletonsInMetres: the tracked people's skeletons in the room, in metres, standing on the
// floor that the sensor found, seen from behind and above the sensor; drag the mouse to walk
// round them. Joints seen are white, joints inferred from the others orange.
//
// The companion runtime (torvexa.runtime=companion) hands over whole skeleton frames as the
// sensor's runtime made them: a SkeletonFrame holds, for each of the six slots, its tracking
// state and the 20 joints in metres (x to the right of the sensor, y up, z away from it),
// each with its tracking state, and the floor plane a x + b y + c z + d = 0 ((a, b, c) the
// floor's unit normal, d the sensor's height above it in metres).
import torvexa.*;

int[][] BONES = Joints.bones();
float PIXELS_PER_METRE = 100;

Torvexa sensor;
SkeletonFrame skeletons;
float turned = 0;  // by the mouse, radians

void setup() {
  size(640, 480, P3D);
  // Before the first new Torvexa(). Without a sensor, the simulated one under the companion:
  // System.setProperty("torvexa.recorder.runtime", "simulator");
  System.setProperty("torvexa.runtime", "companion");
  sensor = new Torvexa();
  sensor.init();
  skeletons = new SkeletonFrame();  // after the runtime is chosen: it loads the library too
}

void draw() {
  Companion.read(skeletons);  // the frame it holds stays when no new one came
  background(15, 15, 25);
  if (mousePressed) turned += (mouseX - pmouseX) / 100.0f;

  // The sensor's space has y up and z away from it; Processing's has y down and z towards
  // the viewer: a point (x, y, z) is drawn at (x, -y, -z) times the scale. The eye is 1 m
  // above and 1 m behind the sensor, turned about the middle of the room, 2.5 m away.
  float s = PIXELS_PER_METRE;
  float eyeX = 3.5f * s * sin(turned), eyeZ = -2.5f * s + 3.5f * s * cos(turned);
  camera(eyeX, -1 * s, eyeZ, 0, 0.3f * s, -2.5f * s, 0, 1, 0);

  float[] floor = skeletons.floorPlane;
  boolean found = floor[0] != 0 || floor[1] != 0 || floor[2] != 0;
  // Until the sensor finds the floor, a level one 1 m below it.
  if (found) drawFloor(floor[0], floor[1], floor[2], floor[3]);
  else drawFloor(0, 1, 0, 1);

  int tracked = 0;
  for (int slot = 0; slot < SkeletonFrame.SLOTS; slot++) {
    if (skeletons.states[slot] != SkeletonFrame.TRACKED) continue;
    tracked++;
    strokeWeight(3);
    for (int[] bone : BONES) {
      int a = skeletons.jointState(slot, bone[0]), b = skeletons.jointState(slot, bone[1]);
      if (a == SkeletonFrame.NOT_TRACKED || b == SkeletonFrame.NOT_TRACKED) continue;
      if (a == SkeletonFrame.TRACKED && b == SkeletonFrame.TRACKED) stroke(0, 230, 80);
      else stroke(0, 120, 40);  // a guess at one end
      line(s * skeletons.x(slot, bone[0]), -s * skeletons.y(slot, bone[0]), -s * skeletons.z(slot, bone[0]),
          s * skeletons.x(slot, bone[1]), -s * skeletons.y(slot, bone[1]), -s * skeletons.z(slot, bone[1]));
    }
    noStroke();
    for (int joint = 0; joint < SkeletonFrame.JOINTS; joint++) {
      int state = skeletons.jointState(slot, joint);
      if (state == SkeletonFrame.NOT_TRACKED) continue;
      if (state == SkeletonFrame.TRACKED) fill(255);
      else fill(255, 140, 0);
      pushMatrix();
      translate(s * skeletons.x(slot, joint), -s * skeletons.y(slot, joint), -s * skeletons.z(slot, joint));
      box(0.05f * s);  // 5 cm
      popMatrix();
    }
  }

  perspective();  // back to the canvas's pixels for the text
  camera();
  hint(DISABLE_DEPTH_TEST);
  fill(255, 200, 0);
  text(tracked + " tracked; " + (found ? "the floor " + nf(floor[3], 1, 2) + " m below the sensor"
      : "no floor found yet: drawn 1 m below the sensor"), 10, height - 10);
  showProblem();
  hint(ENABLE_DEPTH_TEST);
}

// A grid of half metres on the floor a x + b y + c z + d = 0, from 3 m left to 3 m right and
// up to 5 m away: from the point below the sensor along the floor's right and forward.
void drawFloor(float a, float b, float c, float d) {
  float s = PIXELS_PER_METRE;
  PVector up = new PVector(a, b, c);
  PVector below = PVector.mult(up, -d);  // the floor's point nearest the sensor
  // Forward: the sensor's z laid onto the floor; right: across it.
  PVector forward = PVector.sub(new PVector(0, 0, 1), PVector.mult(up, c));
  forward.normalize();
  PVector right = up.cross(forward);
  stroke(90, 90, 140);
  strokeWeight(1);
  for (int i = -6; i <= 6; i++) {  // lines away from the sensor
    PVector from = PVector.add(below, PVector.mult(right, i / 2.0f));
    PVector to = PVector.add(from, PVector.mult(forward, 5));
    line(s * from.x, -s * from.y, -s * from.z, s * to.x, -s * to.y, -s * to.z);
  }
  for (int j = 0; j <= 10; j++) {  // lines across
    PVector from = PVector.add(below, PVector.add(PVector.mult(forward, j / 2.0f), PVector.mult(right, -3)));
    PVector to = PVector.add(from, PVector.mult(right, 6));
    line(s * from.x, -s * from.y, -s * from.z, s * to.x, -s * to.y, -s * to.z);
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
