#!/bin/sh
# The companion runtime is invisible while none of its features is used: the library's
# getters, frame by frame, print the same digests with the companion between the library and
# the simulated runtime as on the simulated runtime directly, and the simulator's call log of
# the whole session is the same, line for line (the log names pointers only as "ptr" or
# "null", never by value, so no line differs by an address).
# Runs in FOLDER (the build's bin/); paths are given as the program sees them.
# Usage: check-companion.sh FOLDER FRAMES COMPANION_RUNTIME SIMULATED_RUNTIME -- COMMAND...
set -u
folder=$1 frames=$2 companion=$3 simulator=$4
shift 5
cd "$folder" || exit 1
work=companion-check
rm -rf "$work" && mkdir "$work" || exit 1
"$@" live "$simulator" "$frames" > "$work/direct.txt" || {
  echo "FAIL: the run without the companion"; cat "$work/direct.txt"; exit 1; }
"$@" companion "$companion" "$simulator" "$frames" > "$work/companion.txt" || {
  echo "FAIL: the run through the companion"; cat "$work/companion.txt"; exit 1; }
for run in direct companion; do
  tr -d '\r' < "$work/$run.txt" | grep '^frame ' > "$work/$run.frames"
  tr -d '\r' < "$work/$run.txt" | grep '^call ' > "$work/$run.calls"
done
lines=$(wc -l < "$work/direct.frames")
if [ "$lines" -ne "$frames" ]; then
  echo "FAIL: the direct run printed $lines frames, not $frames"; cat "$work/direct.frames"; exit 1
fi
distinct=$(cut -d' ' -f3-10 "$work/direct.frames" | sort -u | wc -l)
if [ "$distinct" -lt "$frames" ]; then
  echo "FAIL: only $distinct distinct frames in $frames"; cat "$work/direct.frames"; exit 1
fi
# A session's log holds at least the start and each frame's fetch, lock and hand-back.
calls=$(wc -l < "$work/direct.calls")
if [ "$calls" -lt $((frames * 8)) ]; then
  echo "FAIL: only $calls calls logged for $frames frames"; cat "$work/direct.calls"; exit 1
fi
fail=0
if ! diff "$work/direct.frames" "$work/companion.frames"; then
  echo "FAIL: the getters show other frames through the companion (< direct, > companion)"
  fail=1
fi
if ! diff "$work/direct.calls" "$work/companion.calls"; then
  echo "FAIL: the runtime received other calls through the companion (< direct, > companion)"
  fail=1
fi
[ $fail = 0 ] || exit 1
echo "$frames frames and $calls runtime calls, the same with the companion and without"
rm -rf "$work"
