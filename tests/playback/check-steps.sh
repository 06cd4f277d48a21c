#!/bin/sh
# The library's getters on the simulated sensor playing a recording steered forwards and back
# (simulatorPlayback): each frame it moves to must show what that frame showed live, when it
# was recorded. Runs in FOLDER (the build's bin/), as check-playback.sh.
# Usage: check-steps.sh FOLDER RECORDING_RUNTIME SIMULATED_RUNTIME -- COMMAND...
set -u
folder=$1 recorder=$2 simulator=$3
shift 4
cd "$folder" || exit 1
frames=12
work=playback-steps
rm -rf "$work" && mkdir "$work" || exit 1
"$@" record "$recorder" "$simulator" "$work/live.tvx" "$frames" > "$work/live.txt" || {
  echo "FAIL: the live run"; cat "$work/live.txt"; exit 1; }
"$@" steps "$simulator" "$work/live.tvx" > "$work/steps.txt" || {
  echo "FAIL: the steered playback"; cat "$work/steps.txt"; exit 1; }
tr -d '\r' < "$work/live.txt" | grep '^frame ' > "$work/live.clean"
tr -d '\r' < "$work/steps.txt" | grep '^frame ' > "$work/steps.clean"
# The frames the commands move to, worked out by hand from the commands: from the start
# forwards and back, a seek to frame 6 (from 0), one on, two back, three on, to 11, four
# back, one on, twenty back (to the first, clamped).
expected="1 2 3 2 1 7 8 6 9 12 8 9 1"
got=$(cut -d' ' -f2 "$work/steps.clean" | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$expected" ]; then
  echo "FAIL: the steered playback moved to frames $got, not $expected"; exit 1
fi
# Frames that all look alike would prove nothing: the scene must change.
distinct=$(cut -d' ' -f3-10 "$work/live.clean" | sort -u | wc -l)
if [ "$distinct" -lt "$frames" ]; then
  echo "FAIL: only $distinct distinct frames in $frames"; cat "$work/live.clean"; exit 1
fi
# The colour, depth and joints are the frame's own. The library makes the mask of a colour
# frame with the colour frame before it, so a mask is the live one only where the frame
# before was the live frame before: the first frame shown, and each after a step of one
# forwards.
previous=0
while read -r line; do
  number=$(echo "$line" | cut -d' ' -f2)
  live=$(grep "^frame $number " "$work/live.clean")
  if [ "$number" -eq $((previous + 1)) ]; then
    want=$live got=$line
  else
    want=$(echo "$live" | cut -d' ' -f1-6,9-10) got=$(echo "$line" | cut -d' ' -f1-6,9-10)
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: steered, \"$line\"; live, \"$live\""; exit 1
  fi
  previous=$number
done < "$work/steps.clean"
echo "each frame moved to, forwards and back, the same as live:"
cat "$work/steps.clean"
rm -rf "$work"
