#!/bin/sh
# The library's getters, frame by frame, live through the recording runtime and then on the
# simulated sensor playing what was recorded: the two runs must print the same digests.
# Runs in FOLDER (the build's bin/), where the program finds the library beside it; paths are
# given as the program sees them, so a Windows build under Wine gets Windows paths.
# Usage: check-playback.sh FOLDER FRAMES RECORDING_RUNTIME SIMULATED_RUNTIME -- COMMAND...
# (COMMAND: session_digests, with its runner, such as wine-run.sh, in front)
set -u
folder=$1 frames=$2 recorder=$3 simulator=$4
shift 5
cd "$folder" || exit 1
work=playback-check
rm -rf "$work" && mkdir "$work" || exit 1
"$@" record "$recorder" "$simulator" "$work/live.tvx" "$frames" > "$work/live.txt" || {
  echo "FAIL: the live run"; cat "$work/live.txt"; exit 1; }
"$@" play "$simulator" "$work/live.tvx" "$frames" > "$work/played.txt" || {
  echo "FAIL: the playback"; cat "$work/played.txt"; exit 1; }
# Line ends differ between builds, and the library prints its two lines: compare the frames.
tr -d '\r' < "$work/live.txt" | grep '^frame ' > "$work/live.clean"
tr -d '\r' < "$work/played.txt" | grep '^frame ' > "$work/played.clean"
lines=$(wc -l < "$work/live.clean")
if [ "$lines" -ne "$frames" ]; then
  echo "FAIL: the live run printed $lines frames, not $frames"; cat "$work/live.clean"; exit 1
fi
# Frames that all look alike would prove nothing: the scene must change.
distinct=$(cut -d' ' -f3-10 "$work/live.clean" | sort -u | wc -l)
if [ "$distinct" -lt "$frames" ]; then
  echo "FAIL: only $distinct distinct frames in $frames"; cat "$work/live.clean"; exit 1
fi
if ! diff "$work/live.clean" "$work/played.clean"; then
  echo "FAIL: the playback differs from the live run (< live, > played)"; exit 1
fi
echo "$frames frames, each the same live and played back:"
cat "$work/live.clean"
rm -rf "$work"
