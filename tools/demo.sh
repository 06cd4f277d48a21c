#!/bin/sh
# Builds the library for the host and both Windows JVMs, the jar and the simulated sensor
# into dist/, then runs the demo program against the simulated sensor.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh host win64 win32
rm -rf dist && mkdir -p dist/windows64 dist/windows32 dist/simulator/windows64 \
  dist/simulator/windows32 dist/linux64
cp build/host/bin/torvexa.jar build/host/bin/torvexa-demo.jar dist/
cp build/win64/bin/Torvexa.dll dist/windows64/
cp build/win32/bin/Torvexa.dll dist/windows32/
cp build/win64/bin/Kinect10.dll dist/simulator/windows64/
cp build/win32/bin/Kinect10.dll dist/simulator/windows32/
cp build/host/bin/libTorvexa.so build/host/bin/libKinect10.so build/host/bin/libhostkernel.so \
  dist/linux64/
echo "Built into dist/:"
(cd dist && find . -type f | sort | sed 's/^\.\//  /')
echo "Running the demo against the simulated sensor:"
exec java -Djava.library.path=dist/linux64 -cp dist/torvexa.jar:dist/torvexa-demo.jar \
  torvexa.demo.Demo "$@"
