#!/bin/sh
# Packs the distribution with tools/dist.sh from the builds, unpacks it into a sketchbook
# whose path needs escaping in a URL, and checks it as its users would meet it:
#  - the layout Processing 3 and 4 expect (library/Torvexa.jar, library/windows64|
#    windows-amd64|windows32/Torvexa.dll, library.properties with integer versions,
#    examples/ holding sketches only, reference/, src/, LICENSE), the host build in
#    library/linux64|linux-amd64/ finding its neighbours through $ORIGIN only, the simulated
#    sensor and the recording runtime inside each platform folder (simulator/, recorder/), the
#    doctor, the viewer, and simulator/README.txt with the simulated sensor's settings;
#  - the jar's class declares the contract: fields ptr (J) and joints ([[[F) and the five
#    native methods, none static, compiled for Java 8;
#  - each DLL is of the architecture its folder names;
#  - the javadoc builds with -Xdoclint:all -Werror;
#  - every example sketch runs against Debian's Processing core under Xvfb for ten frames of
#    the simulated scene (Playback: of the sample recording it ships; Tilt and
#    NearAndInfrared longer, for the motor and the camera to follow their keys), pressing the
#    keys it takes, and the picture it saves is checked (SketchPicture.java): Tilt's floor
#    where the angle puts it, NearAndInfrared's infrared in grey; the sketches on the
#    companion runtime run without a sensor too, and must say why on their canvas; the plain-Java examples, the viewer and the doctor
#    run from the unpacked folder, the class finding the native library beside its jar
#    (linux64/);
#  - the recording runtime, which is also the companion runtime (library/<platform>/recorder/),
#    records from the unpacked folder, a program's session and the viewer's, and the
#    recordings and the sample verify with the torvexa-recording in recorder/linux64/; the
#    viewer plays them;
#  - an exported Processing application, laid out as Processing 4 exports one (the jars and
#    the files of library/linux-amd64/, nothing else of the library): the Playback sketch
#    plays its recording there, and a sketch on the companion runtime sees the scene.
# Usage: check-dist.sh SOURCE HOST_BUILD WIN64_BUILD WIN32_BUILD WORK JDK_BIN OBJDUMP
# Exits 77 (skipped) when the Windows builds are missing.
set -u
source=$1 host=$2 win64=$3 win32=$4 work=$5 jdk=$6 objdump=$7
fail=0
problem() { echo "FAIL: $*"; fail=1; }

for file in "$win64/bin/Torvexa.dll" "$win64/bin/Kinect10.dll" "$win32/bin/Torvexa.dll" \
    "$win32/bin/Kinect10.dll" "$win64/bin/recording-runtime/Kinect10.dll" \
    "$win32/bin/recording-runtime/Kinect10.dll"; do
  [ -f "$file" ] || { echo "SKIPPED: $file is missing: build the win64 and win32 presets first"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" || exit 1
HOST_BUILD=$host WIN64_BUILD=$win64 WIN32_BUILD=$win32 PATH="$jdk:$PATH" \
  "$source/tools/dist.sh" --no-build "$work/Torvexa.zip" || { echo "FAIL: tools/dist.sh"; exit 1; }

libraries="$work/My Sketches %20 #1+/libraries"
mkdir -p "$libraries" && unzip -q "$work/Torvexa.zip" -d "$libraries" || { echo "FAIL: unzip"; exit 1; }
top=$(ls -A "$libraries")
[ "$top" = Torvexa ] || problem "the zip's top level is not just Torvexa/: $top"
lib=$libraries/Torvexa

echo "== layout"
for file in library/Torvexa.jar library/windows64/Torvexa.dll library/windows32/Torvexa.dll \
    library/windows64/torvexa-doctor.exe library/windows32/torvexa-doctor.exe \
    library/windows-amd64/Torvexa.dll library/windows-amd64/torvexa-doctor.exe \
    library/linux64/libTorvexa.so library/linux64/libKinect10.so library/linux64/libhostkernel.so \
    library/linux64/torvexa-doctor library/linux-amd64/libTorvexa.so \
    library/linux-amd64/libKinect10.so library/linux-amd64/libhostkernel.so LICENSE \
    src/torvexa/Torvexa.java src/torvexa/NativeLoader.java src/torvexa/Joints.java \
    reference/torvexa/Joints.html \
    library.properties examples/Colour/Colour.pde examples/Depth/Depth.pde \
    examples/Mask/Mask.pde examples/Skeleton/Skeleton.pde plain-java/PrintFrames.java \
    reference/index.html reference/torvexa/Torvexa.html simulator/README.txt \
    library/windows64/simulator/Kinect10.dll library/windows32/simulator/Kinect10.dll \
    library/windows-amd64/simulator/Kinect10.dll viewer/torvexa-viewer.jar \
    src/torvexa/Recorder.java src/torvexa/Simulator.java reference/torvexa/Simulator.html \
    reference/torvexa/Recorder.html examples/Playback/Playback.pde \
    examples/Playback/data/sample.tvx plain-java/RecordSession.java recorder/README.txt \
    library/linux64/recorder/libKinect10.so library/linux-amd64/recorder/libKinect10.so \
    recorder/linux64/torvexa-recording \
    recorder/windows64/torvexa-recording.exe recorder/windows32/torvexa-recording.exe \
    library/windows64/recorder/Kinect10.dll library/windows32/recorder/Kinect10.dll \
    library/windows-amd64/recorder/Kinect10.dll \
    src/torvexa/Companion.java src/torvexa/DepthFrame.java src/torvexa/ColorFrame.java \
    src/torvexa/SkeletonFrame.java src/torvexa/Space.java reference/torvexa/Companion.html \
    reference/torvexa/DepthFrame.html reference/torvexa/ColorFrame.html \
    reference/torvexa/SkeletonFrame.html reference/torvexa/Space.html \
    examples/PointCloud/PointCloud.pde examples/SkeletonsInMetres/SkeletonsInMetres.pde \
    examples/Tilt/Tilt.pde examples/NearAndInfrared/NearAndInfrared.pde; do
  [ -f "$lib/$file" ] || problem "missing Torvexa/$file"
done
# The Windows recording runtimes, which the sketches on the companion load on Windows.
windows_recorders="library/windows64/recorder/Kinect10.dll library/windows32/recorder/Kinect10.dll"
# Processing puts every jar in library/ on a sketch's class path: only the class's jar.
jars=$(cd "$lib/library" && ls -- *.jar)
[ "$jars" = Torvexa.jar ] || problem "library/ holds the jars: $jars"
grep -q 'Nui_GetImage' "$lib/reference/torvexa/Torvexa.html" || problem "the reference lacks Nui_GetImage"
# Processing lists every folder of examples/ as a sketch: each must be one, NAME/NAME.pde.
for folder in "$lib/examples"/*/; do
  name=$(basename "$folder")
  [ -f "$folder/$name.pde" ] || problem "examples/$name is no sketch (no $name.pde)"
done
# The runtimes live in the platform folders only, not in the folders beside library/ too.
for old in simulator/windows64 simulator/windows32 recorder/windows64/Kinect10.dll \
    recorder/windows32/Kinect10.dll recorder/linux64/libKinect10.so; do
  [ -e "$lib/$old" ] && problem "Torvexa/$old is still there, beside the platform folders"
done
# simulator/README.txt carries every setting that simulator/README.md's table lists, each
# key at the start of its own entry, and every status name with its value.
keys=$(sed -n '/^| Key | Default | Meaning |$/,/^$/s/^| `\([a-zA-Z.]*\)[=`].*/\1/p' \
  "$source/simulator/README.md")
[ "$(echo "$keys" | wc -l)" -ge 30 ] || problem "simulator/README.md's settings table lists only: $keys"
for key in $keys; do
  grep -q "^  $key[=,]" "$lib/simulator/README.txt" ||
    problem "simulator/README.txt lacks the setting $key"
done
statuses=$(sed -n '/^| Name | Value |$/,/^$/s/^| `\([a-zA-Z]*\)` | \([0-9xA-F]*\) |$/\1=\2/p' \
  "$source/simulator/README.md")
[ "$(echo "$statuses" | wc -l)" -ge 15 ] || problem "simulator/README.md's statuses are only: $statuses"
for status in $statuses; do
  grep -Eq "^  ${status%=*} +${status#*=}\$" "$lib/simulator/README.txt" ||
    problem "simulator/README.txt lacks the status ${status%=*} (${status#*=})"
done

echo "== library.properties"
properties=$lib/library.properties
grep -qx 'name=Torvexa' "$properties" || problem "library.properties: name is not Torvexa"
for key in authors url categories sentence paragraph prettyVersion; do
  grep -q "^$key=." "$properties" || problem "library.properties has no $key"
done
for key in version minRevision maxRevision; do
  grep -Eqx "$key=[0-9]+" "$properties" || problem "library.properties: $key is not an integer"
done

echo "== the class in library/Torvexa.jar"
declarations=$("$jdk/javap" -p -s -cp "$lib/library/Torvexa.jar" torvexa.Torvexa) ||
  problem "javap cannot read torvexa.Torvexa"
# Each member on one line with its descriptor: "  private long ptr; | J".
members=$(echo "$declarations" |
  awk '/^ *descriptor: / { sub(/^ *descriptor: /, ""); print held " | " $0; next } { held = $0 }')
has() { echo "$members" | grep -Eqx -- "$1" || problem "the class lacks a member like: $1"; }
access='((public|protected|private) )?'
has " *${access}long ptr; \\| J"
has " *${access}float\\[\\]\\[\\]\\[\\] joints; \\| \\[\\[\\[F"
has " *public native void init\\(\\); \\| \\(\\)V"
has " *public native int\\[\\] Nui_GetImage\\(\\); \\| \\(\\)\\[I"
has " *public native int\\[\\] Nui_GetDepth\\(\\); \\| \\(\\)\\[I"
has " *public native int\\[\\] Nui_GetMask\\(\\); \\| \\(\\)\\[I"
has " *public native void getFigure\\(\\); \\| \\(\\)V"
echo "$declarations" | grep -q '^public class torvexa.Torvexa ' || problem "torvexa.Torvexa is not a public class"
"$jdk/javap" -v -cp "$lib/library/Torvexa.jar" torvexa.Torvexa | grep -qx '  major version: 52' ||
  problem "the class is not compiled for Java 8 (class file version 52)"
# The companion's classes, which the sketches use, are in the jar too, for Java 8.
for class in Companion DepthFrame ColorFrame SkeletonFrame Space Joints Recorder Simulator; do
  "$jdk/javap" -v -cp "$lib/library/Torvexa.jar" "torvexa.$class" 2>/dev/null |
    grep -qx '  major version: 52' ||
    problem "library/Torvexa.jar has no torvexa.$class compiled for Java 8"
done

echo "== DLL architectures"
format() { "$objdump" -f "$1" 2>/dev/null | sed -n 's/.*file format //p'; }
for dll in library/windows64/Torvexa.dll library/windows64/torvexa-doctor.exe \
    library/windows64/simulator/Kinect10.dll library/windows-amd64/simulator/Kinect10.dll \
    library/windows-amd64/recorder/Kinect10.dll recorder/windows64/torvexa-recording.exe \
    $(echo "$windows_recorders" | tr ' ' '\n' | grep windows64); do
  [ "$(format "$lib/$dll")" = pei-x86-64 ] || problem "$dll is $(format "$lib/$dll"), not pei-x86-64"
done
for dll in library/windows32/Torvexa.dll library/windows32/torvexa-doctor.exe \
    library/windows32/simulator/Kinect10.dll recorder/windows32/torvexa-recording.exe \
    $(echo "$windows_recorders" | tr ' ' '\n' | grep windows32); do
  [ "$(format "$lib/$dll")" = pei-i386 ] || problem "$dll is $(format "$lib/$dll"), not pei-i386"
done

echo "== the host build finds its neighbours through \$ORIGIN only"
for file in library/linux64/libTorvexa.so library/linux64/libKinect10.so \
    library/linux64/torvexa-doctor library/linux64/recorder/libKinect10.so; do
  path=$(readelf -d "$lib/$file" | sed -n 's/.*R[UN]*PATH.*\[\(.*\)\]/\1/p')
  [ "$path" = '$ORIGIN' ] || problem "$file looks for libraries in: $path"
done
grep -q 'Permission is hereby granted' "$lib/LICENSE" || problem "LICENSE is not the MIT licence"

echo "== javadoc -Xdoclint:all -Werror"
if ! "$jdk/javadoc" -quiet -Xdoclint:all -Werror --release 8 -d "$work/javadoc" \
    "$source/java/src/torvexa/"*.java >"$work/javadoc.log" 2>&1 || [ -s "$work/javadoc.log" ]; then
  cat "$work/javadoc.log"
  problem "the javadoc has warnings or errors"
fi

echo "== the sketches run against Processing's core, under Xvfb"
# Debian's Processing core (an old 1.x, but a real PApplet): each sketch is turned into the
# class Processing's preprocessor makes of it, run for its frames from the unpacked folder
# (library/linux64; the companion runtime from library/linux64/recorder, which finds the
# simulated runtime one folder up by itself), saved as a picture and checked. The sketches on the
# companion run a second time without a sensor, and must then say why on their canvas.
core=/usr/share/java/processing-core.jar
[ -f "$core" ] || problem "Processing's core is missing: apt-get install libprocessing-core-java"
command -v xvfb-run >/dev/null 2>&1 || problem "xvfb-run is missing: apt-get install xvfb xauth"
mkdir -p "$work/sketches"
"$jdk/javac" -d "$work/sketches" "$(dirname "$0")/SketchPicture.java" ||
  problem "SketchPicture.java does not compile"
# sketch.frames frames drawn (10 unless given), the keys of sketch.keys pressed on the way
# ("FRAME:KEY,...", KEY a character, or UP or DOWN for the arrow keys), then the picture saved
# to sketch.picture and the sketch ended.
cat >"$work/sketches/SketchRun.java" <<'RUN'
import processing.core.PApplet;
final class SketchRun {
  private SketchRun() {}
  static void beforeDraw(PApplet sketch, int frame) {
    for (String press : System.getProperty("sketch.keys", "").split(",")) {
      String[] at = press.split(":");
      if (at.length != 2 || Integer.parseInt(at[0]) != frame) continue;
      boolean arrow = at[1].equals("UP") || at[1].equals("DOWN");
      sketch.key = arrow ? PApplet.CODED : at[1].charAt(0);
      sketch.keyCode = arrow ? (at[1].equals("UP") ? PApplet.UP : PApplet.DOWN) : 0;
      sketch.keyPressed();
    }
  }
  static void afterDraw(PApplet sketch, int frame) {
    if (frame == Integer.getInteger("sketch.frames", 10)) {
      sketch.save(System.getProperty("sketch.picture"));
      sketch.exit();
    }
  }
}
RUN
# NAME KEYS: the sketch, and the keys its run presses. Tilt asks for 3 degrees up (sent at
# once), then 6, 9 and 6 again within a second (deferred, the last one replacing the others):
# by its 150th frame, some 2.5 s in, the motor stands at 6 degrees, which its picture must
# show. NearAndInfrared switches near mode, seated tracking and then the infrared image, which
# its 30th frame must show.
for sketch in Colour: Depth: Mask: Skeleton: Playback: PointCloud: SkeletonsInMetres: \
    Tilt:3:UP,4:UP,5:UP,6:DOWN NearAndInfrared:3:n,4:s,5:i; do
  name=${sketch%%:*} keys=${sketch#*:}
  case $name in
    Tilt) frames=150 ;;
    NearAndInfrared) frames=30 ;;
    *) frames=10 ;;
  esac
  # What Processing's preprocessor does to a sketch like these: imports first, the rest
  # inside a PApplet, the functions that PApplet calls public.
  { grep '^import ' "$lib/examples/$name/$name.pde"
    echo "import processing.core.*;"
    echo "public class $name extends PApplet {"
    grep -v '^import ' "$lib/examples/$name/$name.pde" |
      sed 's/^void \(setup\|draw\|keyPressed\)(/public void \1(/'
    echo "}"
  } >"$work/sketches/$name.java"
  cat >"$work/sketches/${name}Run.java" <<RUN
import processing.core.PApplet;
public class ${name}Run extends $name {
  int drawn = 0;
  public void draw() {
    SketchRun.beforeDraw(this, ++drawn);
    super.draw();
    SketchRun.afterDraw(this, drawn);
  }
  public static void main(String[] args) {
    PApplet.main(new String[] {"--sketch-path=$lib/examples/$name", "${name}Run"});
  }
}
RUN
  "$jdk/javac" --release 8 -nowarn -d "$work/sketches" -cp "$lib/library/Torvexa.jar:$core" \
    "$work/sketches/$name.java" "$work/sketches/${name}Run.java" \
    "$work/sketches/SketchRun.java" ||
    { problem "examples/$name/$name.pde does not compile against Processing's core"; continue; }
  # Playback's settings replace the environment's: with no sensor in the environment, only
  # the recording it plays can draw its picture. The others, all on the companion, see the
  # simulated scene, and then no sensor at all.
  if [ "$name" = Playback ]; then
    runs=scene:sensors=0
  else
    runs="scene:frameRate=30 without-sensor:sensors=0"
  fi
  for run in $runs; do
    mode=${run%%:*} settings=${run#*:}
    picture=$work/sketches/$name-$mode.png
    TORVEXA_SIMULATOR=$settings timeout 120 env -u TORVEXA_RECORDER xvfb-run -a "$jdk/java" \
      -Dsketch.picture="$picture" -Dsketch.keys="$keys" -Dsketch.frames=$frames \
      -cp "$work/sketches:$lib/library/Torvexa.jar:$core" "${name}Run" \
      >"$work/sketches/$name-$mode.log" 2>&1
    [ -s "$picture" ] || { cat "$work/sketches/$name-$mode.log";
      problem "examples/$name ($mode) did not draw $frames frames"; continue; }
    check=""
    [ "$mode" = without-sensor ] && check=without-sensor
    "$jdk/java" -cp "$work/sketches" SketchPicture "$name" "$picture" $check ||
      problem "examples/$name ($mode) drew the wrong picture"
  done
done

# An exported Processing application, laid out as Processing 4 exports one for linux-amd64 (on
# Windows windows-amd64 likewise): lib/ holds the sketch's jar, Processing's core and the
# library's jar, and the files and folders of the library's platform folder, but nothing
# else of the library; data/ the sketch's data. Its launcher puts lib/ on
# java.library.path. Playback must still play its recording (the simulated runtime), and a
# sketch on the companion must see the scene (the recording runtime from lib/recorder/, the
# simulated runtime under it), with java.library.path as the launcher sets it and without.
exported_application() {  # NAME: a sketch compiled above into $work/sketches
  name=$1
  app=$work/exported/$name
  rm -rf "$app" && mkdir -p "$app/lib" || { problem "cannot make $app"; return; }
  (cd "$work/sketches" && "$jdk/jar" --create --file "$app/lib/$name.jar" "$name.class" \
    "${name}Run.class" SketchRun.class) || { problem "cannot pack $name.jar"; return; }
  cp "$core" "$app/lib/core.jar" && cp "$lib/library/Torvexa.jar" "$app/lib/" &&
    cp -R "$lib/library/linux-amd64/." "$app/lib/" || { problem "cannot lay out $app"; return; }
  [ -d "$lib/examples/$name/data" ] && cp -R "$lib/examples/$name/data" "$app/"
  for path in launcher none; do
    if [ "$path" = launcher ]; then library_path=$app:$app/lib; else library_path=$work/empty; fi
    mkdir -p "$work/empty"
    picture=$work/exported/$name-$path.png
    # The scene only through the sketch's own runtime: no sensor in the environment for
    # Playback, whose recording replaces the settings; the scene for the companion's sketch.
    settings=frameRate=30
    [ "$name" = Playback ] && settings=sensors=0
    (cd "$app" && TORVEXA_SIMULATOR=$settings timeout 120 env -u TORVEXA_RECORDER \
      xvfb-run -a "$jdk/java" -Djava.library.path="$library_path" \
      -Dsketch.picture="$picture" -cp "lib/$name.jar:lib/core.jar:lib/Torvexa.jar" \
      processing.core.PApplet --sketch-path="$app" "${name}Run") \
      >"$work/exported/$name-$path.log" 2>&1
    [ -s "$picture" ] || { cat "$work/exported/$name-$path.log";
      problem "the exported $name ($path java.library.path) did not draw ten frames"; continue; }
    "$jdk/java" -cp "$work/sketches" SketchPicture "$name" "$picture" ||
      problem "the exported $name ($path java.library.path) drew the wrong picture"
  done
}
echo "== an exported application keeps its runtimes"
for name in Playback Depth; do
  if [ -f "$work/sketches/${name}Run.class" ]; then
    exported_application "$name"
  else
    problem "the exported application of $name was not tried: the sketch did not compile"
  fi
done

echo "== the plain-Java example and the viewer, run from the unpacked folder"
mkdir -p "$work/plain"
"$jdk/javac" --release 8 -Xlint:all,-options -Werror -d "$work/plain" \
  -cp "$lib/library/Torvexa.jar" "$lib/plain-java/PrintFrames.java" ||
  problem "PrintFrames.java does not compile"
run() {  # SETTINGS COMMAND...: the output, with "exit N" last
  settings=$1; shift
  TORVEXA_SIMULATOR=$settings "$@" 2>&1; echo "exit $?"
}
none=$(run sensors=0 "$jdk/java" -Xcheck:jni -cp "$lib/library/Torvexa.jar:$work/plain" PrintFrames)
echo "$none"
echo "$none" | grep -qx 'No sensor sent anything: all images stayed empty.' ||
  problem "PrintFrames without a sensor does not say so"
echo "$none" | grep -q '^frame 5: ' || problem "PrintFrames without a sensor did not print 5 frames"
scene=$(run frameRate=30 "$jdk/java" -Xcheck:jni -cp "$lib/library/Torvexa.jar:$work/plain" PrintFrames)
echo "$scene"
echo "$scene" | grep -q '^frame 5: .*slot [0-5] id [1-9][0-9]* tracked' ||
  problem "PrintFrames on the simulated scene shows no tracked skeleton"
echo "$scene" | grep -q 'No sensor' && problem "PrintFrames on the simulated scene says there is no sensor"
for output in "$none" "$scene"; do
  echo "$output" | tail -n 1 | grep -qx 'exit 0' || problem "PrintFrames failed"
  echo "$output" | grep -q WARNING && problem "-Xcheck:jni reported a WARNING"
done
viewer=$(run frameRate=30 "$jdk/java" -jar "$lib/viewer/torvexa-viewer.jar" \
  --snapshot "$work/viewer.png" --after 5)
echo "$viewer"
echo "$viewer" | tail -n 1 | grep -qx 'exit 0' && [ -s "$work/viewer.png" ] ||
  problem "java -jar viewer/torvexa-viewer.jar did not write a snapshot"

echo "== recording and playing back, from the unpacked folder"
tool=$lib/recorder/linux64/torvexa-recording
verify() {  # FILE WHAT
  "$tool" verify "$1" || problem "$2 does not verify with recorder/linux64/torvexa-recording"
}
# The sample: the same number of frames of every stream, none missing, and small.
sample=$lib/examples/Playback/data/sample.tvx
info=$("$tool" info "$sample" 2>&1)
echo "$info"
verify "$sample" "the sample recording"
frames=$(echo "$info" | sed -n 's/^depth: \([0-9]*\), 0 missing$/\1/p')
[ "${frames:-0}" -ge 5 ] || problem "the sample recording has too few depth frames: ${frames:-none}"
for stream in colour skeleton "smoothed skeleton" mapping; do
  echo "$info" | grep -qx "$stream: $frames, 0 missing" ||
    problem "the sample recording lacks $stream frames, or has more than its $frames depth frames"
done
bytes=$(wc -c <"$sample")
[ "$bytes" -le 8000000 ] || problem "the sample recording is $bytes bytes: keep it under 8 MB"
# A program's recording through the recording runtime in library/linux64/recorder/, recording
# the simulated runtime beside the library (the Linux build has no other), and the viewer's.
"$jdk/javac" --release 8 -Xlint:all,-options -Werror -d "$work/plain" \
  -cp "$lib/library/Torvexa.jar" "$lib/plain-java/RecordSession.java" ||
  problem "RecordSession.java does not compile"
session=$(run frameRate=30 "$jdk/java" -Xcheck:jni -Dtorvexa.recorder.runtime=simulator \
  -cp "$lib/library/Torvexa.jar:$work/plain" RecordSession "$work/session.tvx" 2)
echo "$session"
echo "$session" | tail -n 1 | grep -qx 'exit 0' || problem "RecordSession failed"
echo "$session" | grep -q WARNING && problem "-Xcheck:jni reported a WARNING in RecordSession"
echo "$session" | grep -q '^Init ok' || problem "RecordSession did not start the simulated sensor"
verify "$work/session.tvx" "RecordSession's recording"
recorded=$(run frameRate=30 "$jdk/java" -jar "$lib/viewer/torvexa-viewer.jar" --simulator \
  --record "$work/viewer.tvx" --seconds 1 --snapshot "$work/viewer-record.png")
echo "$recorded"
echo "$recorded" | tail -n 1 | grep -qx 'exit 0' && [ -s "$work/viewer-record.png" ] ||
  problem "the viewer's --record did not record"
verify "$work/viewer.tvx" "the viewer's recording"
for recording in "$work/session.tvx" "$sample"; do
  played=$(run sensors=0 "$jdk/java" -jar "$lib/viewer/torvexa-viewer.jar" --play "$recording" \
    --snapshot "$work/viewer-play.png" --after 10)
  echo "$played"
  echo "$played" | tail -n 1 | grep -qx 'exit 0' && echo "$played" | grep -q '^Init ok' ||
    problem "the viewer's --play did not play $recording"
done

doctor=$(run stamp=1 "$lib/library/linux64/torvexa-doctor" --seconds 1)
echo "$doctor"
echo "$doctor" | tail -n 2 | head -n 1 |
  grep -qx 'verdict: OK: sensor 0 delivers depth, colour and skeleton frames' ||
  problem "the doctor from the unpacked folder does not see the simulated sensor"
echo "$doctor" | grep -q "^library: $lib/library/linux64/libTorvexa.so loads" ||
  problem "the doctor does not check the library beside it"

[ "$fail" = 0 ] && echo "the distribution is complete"
exit $fail
