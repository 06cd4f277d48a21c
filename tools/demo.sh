#!/bin/sh
# The README's first command: installs what is missing, builds the host library, the
# simulated sensor and the viewer, and runs the viewer against the simulated sensor: in a
# window when there is a display ($DISPLAY), else off screen into dist/snapshot.png.
# Arguments, if any, go to the viewer instead (e.g. --frames 300, or --snapshot FILE
# --after N); TORVEXA_SIMULATOR sets the simulated sensor (simulator/README.md).
set -eu
cd "$(dirname "$0")/.."
# Only what the demo needs: the host compiler and CMake, the JDK (with its window toolkit
# and a font), the GoogleTest headers the host build's configuration asks for, and Xvfb's
# helper for a window without a display. The Windows cross compilers, Wine and clang are
# for tools/test.sh.
tools/install-deps.sh --demo
cmake --preset host >/dev/null
# Only what the viewer needs, so that a test under construction cannot stop the demo.
cmake --build --preset host --target Torvexa Kinect10 torvexa_jar torvexa_viewer_jar
bin=build/host/bin
viewer() {
  java -Djava.library.path="$bin" -cp "$bin/torvexa.jar:$bin/torvexa-viewer.jar" \
    torvexa.viewer.Viewer "$@"
}
if [ $# -gt 0 ]; then
  viewer "$@"
  exit
fi
if [ -n "${DISPLAY:-}" ]; then
  echo "The viewer shows the simulated sensor in a window; close the window to end."
  if viewer; then exit 0; fi
  echo "No window could be opened on $DISPLAY; writing a snapshot instead."
fi
mkdir -p dist
viewer --snapshot dist/snapshot.png --after 60
echo "Snapshot of the simulated sensor after 60 frames: $(pwd)/dist/snapshot.png"
