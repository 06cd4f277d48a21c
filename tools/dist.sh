#!/bin/sh
# Builds the distribution dist/Torvexa.zip: the library folder that Processing and plain
# Java users unpack (into the sketchbook's libraries/ for Processing).
#
#   Torvexa/library/Torvexa.jar                 the class torvexa.Torvexa
#   Torvexa/library/windows64/                  for 64-bit JVMs: Torvexa.dll, torvexa-doctor.exe,
#                                               simulator/Kinect10.dll (the simulated sensor)
#                                               and recorder/Kinect10.dll (the recording
#                                               runtime, which is the companion runtime too)
#   Torvexa/library/windows-amd64/              the same again under Processing 4's name
#   Torvexa/library/windows32/                  the same for 32-bit JVMs
#   Torvexa/library/linux64/, linux-amd64/      the host build (libTorvexa.so, the simulated
#                                               runtime and the kernel stand-in beside it,
#                                               found through $ORIGIN), torvexa-doctor and
#                                               recorder/libKinect10.so
#     The runtimes sit inside the platform folders because an exported Processing
#     application takes a library's platform folder and nothing else of it.
#   Torvexa/src/                                the Java sources, as Processing libraries ship
#   Torvexa/LICENSE                             MIT
#   Torvexa/library.properties                  what Processing shows about the library
#   Torvexa/README.txt                          the user's guide, troubleshooting included
#   Torvexa/examples/                           Colour, Depth, Mask, Skeleton, PointCloud,
#                                               SkeletonsInMetres, Tilt, NearAndInfrared and
#                                               Playback sketches (Playback/data/sample.tvx: a
#                                               recording of the simulated scene, made here)
#   Torvexa/plain-java/                         the plain-Java examples, outside examples/,
#                                               where Processing would list them as sketches
#   Torvexa/reference/                          javadoc of the class
#   Torvexa/viewer/torvexa-viewer.jar           the viewer (java -jar)
#   Torvexa/simulator/README.txt                the simulated sensor: choosing it, and its
#                                               settings (from simulator/README.md)
#   Torvexa/recorder/README.txt, linux64|windows64|windows32/torvexa-recording
#                                               recording: how, and the tool that reads
#                                               recordings
#
# Usage: tools/dist.sh                  install what is missing, build host, win64 and win32,
#                                       write dist/Torvexa.zip
#        tools/dist.sh --no-build ZIP   package the existing builds into ZIP (the dist test);
#                                       HOST_BUILD, WIN64_BUILD, WIN32_BUILD name the build
#                                       folders (default build/host, build/win64, build/win32)
set -eu
caller=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
zip_file=$root/dist/Torvexa.zip
if [ "${1:-}" = --no-build ]; then
  [ $# -eq 2 ] || { echo "usage: tools/dist.sh [--no-build ZIP]" >&2; exit 2; }
  case $2 in /*) zip_file=$2 ;; *) zip_file=$caller/$2 ;; esac
else
  [ $# -eq 0 ] || { echo "usage: tools/dist.sh [--no-build ZIP]" >&2; exit 2; }
  tools/install-deps.sh
  for preset in host win64 win32; do
    cmake --preset "$preset" >/dev/null
  done
  # Only what goes into the zip, so that a test under construction elsewhere cannot stop it.
  cmake --build --preset host --target torvexa_jar torvexa_viewer_jar Torvexa Kinect10 \
    torvexa-doctor Kinect10Recorder torvexa-recording simulatorjni torvexa_sample_jar
  for preset in win64 win32; do
    cmake --build --preset "$preset" --target Torvexa Kinect10 torvexa-doctor torvexa-recording \
      Kinect10Recorder
  done
fi
absolute() { case $1 in /*) echo "$1" ;; *) echo "$root/$1" ;; esac; }
host=$(absolute "${HOST_BUILD:-build/host}")/bin
win64=$(absolute "${WIN64_BUILD:-build/win64}")/bin
win32=$(absolute "${WIN32_BUILD:-build/win32}")/bin
for file in "$host/torvexa.jar" "$host/torvexa-viewer.jar" "$host/libTorvexa.so" \
    "$host/libKinect10.so" "$host/libhostkernel.so" "$host/torvexa-doctor" "$win64/Torvexa.dll" \
    "$win64/Kinect10.dll" "$win32/Torvexa.dll" "$win32/Kinect10.dll" \
    "$win64/torvexa-doctor.exe" "$win32/torvexa-doctor.exe" \
    "$host/recording-runtime/libKinect10.so" "$host/torvexa-recording" \
    "$win64/torvexa-recording.exe" "$win32/torvexa-recording.exe" \
    "$win64/recording-runtime/Kinect10.dll" "$win32/recording-runtime/Kinect10.dll" \
    "$host/torvexa-sample.jar" "$host/libsimulatorjni.so"; do
  [ -f "$file" ] || { echo "dist: $file is missing; build it first (tools/dist.sh does)" >&2; exit 3; }
done

# The project's version: prettyVersion as it is, version as one integer that grows with each
# release (Processing compares it): 1.2.3 -> 10203.
pretty=$(sed -n 's/^project(Torvexa VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=$(echo "$pretty" | awk -F. '{ print $1 * 10000 + $2 * 100 + $3 }')
# The library's home page, shown by Processing's contribution manager.
url=${TORVEXA_URL:-https://example.com/torvexa}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
lib=$stage/Torvexa
mkdir -p "$lib/library" "$lib/viewer" "$lib/examples" "$lib/reference" "$lib/simulator"
cp "$host/torvexa.jar" "$lib/library/Torvexa.jar"
# Each Windows platform folder: the library, the doctor beside the library it checks (it
# finds the runtime as the library does), and the two runtimes the class loads by name with
# torvexa.runtime (simulator, recorder or companion).
for bits in 64 32; do
  eval "bin=\$win$bits"
  platform=$lib/library/windows$bits
  mkdir -p "$platform/simulator" "$platform/recorder"
  cp "$bin/Torvexa.dll" "$bin/torvexa-doctor.exe" "$platform/"
  cp "$bin/Kinect10.dll" "$platform/simulator/"
  cp "$bin/recording-runtime/Kinect10.dll" "$platform/recorder/"
done
# Processing 4 looks for windows-amd64 (and an exported application only there); Processing 3
# for windows64. Both get the 64-bit files.
cp -R "$lib/library/windows64" "$lib/library/windows-amd64"
# The host build, to develop against the simulated sensor on Linux: libTorvexa.so finds the
# simulated runtime beside it, and the recording runtime in recorder/ finds it one folder up.
mkdir -p "$lib/library/linux64/recorder"
cp "$host/libTorvexa.so" "$host/libKinect10.so" "$host/libhostkernel.so" "$host/torvexa-doctor" \
  "$lib/library/linux64/"
cp "$host/recording-runtime/libKinect10.so" "$lib/library/linux64/recorder/"
cp -R "$lib/library/linux64" "$lib/library/linux-amd64"
cp LICENSE "$lib/LICENSE"
mkdir -p "$lib/src/torvexa"
cp java/src/torvexa/*.java "$lib/src/torvexa/"
# The tool that reads recordings, with the recording runtime's README.
mkdir -p "$lib/recorder/linux64" "$lib/recorder/windows64" "$lib/recorder/windows32"
cp "$host/torvexa-recording" "$lib/recorder/linux64/"
for bits in 64 32; do
  eval "bin=\$win$bits"
  cp "$bin/torvexa-recording.exe" "$lib/recorder/windows$bits/"
done
cp java/dist/recorder-README.txt "$lib/recorder/README.txt"
# The viewer's manifest names the class's jar where the distribution has it.
mkdir "$stage/viewer"
(cd "$stage/viewer" && jar xf "$host/torvexa-viewer.jar")
printf 'Main-Class: torvexa.viewer.Viewer\nClass-Path: ../library/Torvexa.jar\n' > "$stage/manifest"
jar --create --file "$lib/viewer/torvexa-viewer.jar" --manifest "$stage/manifest" \
  -C "$stage/viewer" torvexa
cp -R java/examples/. "$lib/examples/"
mkdir -p "$lib/plain-java"
cp java/plain-java/*.java "$lib/plain-java/"
# The Playback example's recording: frames 1 to N of the simulated scene, one every period
# (SampleRecording asks the simulated sensor for each frame), so every run records the same
# frames and only the times of arrival differ; then compressed as hard as it goes.
sample_frames=${TORVEXA_SAMPLE_FRAMES:-10}
sample_period=${TORVEXA_SAMPLE_PERIOD_MS:-200}
sample=$lib/examples/Playback/data/sample.tvx
mkdir -p "$(dirname "$sample")"
env -u LD_LIBRARY_PATH -u TORVEXA_SIMULATOR -u TORVEXA_RECORDER java -Djava.library.path="$host" \
  -cp "$host/torvexa.jar:$host/torvexa-sample.jar" torvexa.testing.SampleRecording \
  "$stage/sample.tvx" "$sample_frames" "$sample_period" >/dev/null ||
  { echo "dist: the sample recording failed" >&2; exit 3; }
"$host/torvexa-recording" compact "$stage/sample.tvx" "$sample" >/dev/null &&
  "$host/torvexa-recording" verify "$sample" >/dev/null ||
  { echo "dist: the sample recording does not compact and verify" >&2; exit 3; }
rm -f "$stage/sample.tvx"
# The simulated sensor's README: how to choose it, then its settings, faults and playback as
# simulator/README.md documents them, turned into plain text here.
{ cat java/dist/simulator-README.txt
  awk -v sections='Settings|Faults|Random faults (`faults=random;seed=N;faultRate=P`)|Playback (`playback=FILE`)' \
    -f java/dist/markdown-to-text.awk simulator/README.md
} >"$lib/simulator/README.txt" ||
  { echo "dist: simulator/README.md lacks a section that simulator/README.txt takes" >&2; exit 3; }
cp java/dist/README.txt "$lib/README.txt"

cat > "$lib/library.properties" <<PROPERTIES
name=Torvexa
authors=The Torvexa developers
url=$url
categories=Hardware,Video & Vision
sentence=Live colour, depth, player mask and skeletons from a Kinect depth sensor on Windows.
paragraph=Torvexa is a native library (Torvexa.dll, for 64-bit and 32-bit JVMs) that starts the first ready sensor through the sensor runtime Kinect10.dll and turns every frame into what a sketch can draw at once: 640 x 480 ARGB images for colour, depth and the player mask, and a joint table of six skeleton slots. A simulated sensor is included for working without the hardware, and a recording runtime whose recordings the simulated sensor plays back.
version=$version
prettyVersion=$pretty
minRevision=0
maxRevision=0
PROPERTIES

# The reference: the class's javadoc, which must be free of warnings.
javadoc -quiet -Xdoclint:all -Werror --release 8 -notimestamp -d "$lib/reference" \
  -windowtitle "Torvexa $pretty" -doctitle "Torvexa $pretty" java/src/torvexa/*.java

mkdir -p "$(dirname "$zip_file")"
rm -f "$zip_file"
if command -v zip >/dev/null 2>&1; then
  (cd "$stage" && zip -q -r -X "$zip_file" Torvexa)
else
  jar --create --no-manifest --file "$zip_file" -C "$stage" Torvexa
fi
echo "dist: wrote $zip_file"
