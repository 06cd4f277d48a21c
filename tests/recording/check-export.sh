#!/bin/sh
# The export against the library itself: a session of FRAMES frames is run through the
# library and recorded (session_digests prints, frame by frame, digests of the three images
# its getters return); the recording is exported, and each PNG, decoded on its own, must hold
# exactly the pixels of that frame's image. Then a frame range, and outputs that exist.
# Runs in FOLDER (the build's bin/); paths as the programs see them (Windows paths under Wine).
# Usage: check-export.sh FOLDER FRAMES RECORDING_RUNTIME SIMULATED_RUNTIME PNG_DIGEST -- \
#   RUNNER...   (RUNNER: wine-run.sh for a Windows build, or nothing)
set -u
folder=$1 frames=$2 recorder=$3 simulator=$4 digest=$5
shift 6
cd "$folder" || exit 1
ext=; [ -f torvexa-recording.exe ] && ext=.exe
work=export-check
rm -rf "$work" && mkdir "$work" || exit 1
fail=0
expect() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || { echo "FAIL $1:"; echo "expected: $2"; echo "actual:   $3"; fail=1; }
}
# Runs the tool: its standard output (and error, with --both) in $out, its status in $code.
tool() {
  if [ "$1" = --both ]; then shift; "$@" > "$work/said" 2>&1; else "$@" > "$work/said"; fi
  code=$?
  out=$(tr -d '\r' < "$work/said")
}
"$@" ./session_digests$ext record "$recorder" "$simulator" "$work/live.tvx" "$frames" \
  > "$work/live.txt" || { echo "FAIL: the live run"; cat "$work/live.txt"; exit 1; }
tr -d '\r' < "$work/live.txt" | grep '^frame ' > "$work/live.clean"
expect "frames run" "$frames" "$(wc -l < "$work/live.clean" | tr -d ' ')"
tool "$@" ./torvexa-recording$ext export "$work/live.tvx" --out "$work/all"
expect "export, exit" 0 "$code"
expect "export" "$work/all: $((4 * frames)) images, $((frames * 42)) joint rows in joints.csv" "$out"
# The digests are of the ints the JVM gets, the same on every build.
# Frame k of the session is numbered k by the simulated sensor, on every stream.
k=1
while [ "$k" -le "$frames" ]; do
  n=$(printf %06d "$k")
  for stream in color depth mask; do
    [ "$stream" = color ] && name=colour || name=$stream
    live=$(grep "^frame $k " "$work/live.clean" | sed "s/.* $name \([0-9a-f]*\).*/\1/")
    exported=$("$@" "$digest$ext" "$work/all/$stream-$n.png" | tr -d '\r' | cut -d' ' -f3)
    expect "frame $k, $stream" "$live" "$exported"
  done
  k=$((k + 1))
done
# The images change from frame to frame, or the comparison would prove little.
expect "distinct depth images" "$frames" \
  "$("$@" "$digest$ext" "$work"/all/depth-*.png | tr -d '\r' | cut -d' ' -f3 | sort -u | wc -l | tr -d ' ')"
# A range: only its frames, and a folder's files kept unless --force is given.
tool "$@" ./torvexa-recording$ext export --from 2 --to 3 "$work/live.tvx" --out "$work/some"
expect "range, exit" 0 "$code"
expect "range, files" "color-000002.png color-000003.png depth-000002.png depth-000003.png joints.csv mask-000002.png mask-000003.png skeletons-000002.png skeletons-000003.png" \
  "$(ls "$work/some" | tr '\n' ' ' | sed 's/ $//')"
expect "range, frame 3 like all" "$("$@" "$digest$ext" "$work/all/mask-000003.png" | tr -d '\r' | cut -d' ' -f3)" \
  "$("$@" "$digest$ext" "$work/some/mask-000003.png" | tr -d '\r' | cut -d' ' -f3)"
expect "range, joint rows" "84" "$(grep -c '^[23],' "$work/some/joints.csv")"
before=$(cksum < "$work/some/joints.csv")
tool --both "$@" ./torvexa-recording$ext export --frame 2 "$work/live.tvx" --out "$work/some"
expect "existing output, exit" 2 "$code"
expect "existing output" "$work/some/joints.csv: exists; nothing was written (--force overwrites)" \
  "$(echo "$out" | sed 's|\\|/|g')"
expect "existing output, kept" "$before" "$(cksum < "$work/some/joints.csv")"
"$@" ./torvexa-recording$ext export --frame 2 --force "$work/live.tvx" --out "$work/some" \
  > /dev/null; code=$?
expect "existing output with --force, exit" 0 "$code"
expect "existing output with --force, frame 2 only" "42" "$(grep -c '^' "$work/some/joints.csv" \
  | awk '{print $1 - 1}')"
tool --both "$@" ./torvexa-recording$ext export --from 100 --to 200 "$work/live.tvx" \
  --out "$work/none"
expect "empty range, exit" 2 "$code"
expect "empty range" "$work/live.tvx: no frame numbered 100 to 200; its frames are numbered 1 to $frames" \
  "$(echo "$out" | tail -1)"
[ "$fail" = 0 ] && { echo "$frames frames exported, each as the library showed it"; rm -rf "$work"; }
exit $fail
