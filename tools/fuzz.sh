#!/bin/sh
# Builds the fuzz preset (clang, ASan, UBSan) and runs each libFuzzer target for the given
# time on a copy of its seed corpus in build/fuzz/runs/<target>/ (the committed corpus is
# never written). Prints each target's executions a second and in total. Exits non-zero on
# any finding: a crash, a sanitizer report, a failed check, a timeout or running out of
# memory; the input that caused it is kept in build/fuzz/runs/<target>/findings/, and
# build/fuzz/bin/<target> FILE runs that one input again.
# Usage: tools/fuzz.sh [seconds per target, default 60]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets="fuzz_depth_frame fuzz_color_frame fuzz_projection fuzz_recording_reader fuzz_playback"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
status=0
summary=""
for target in $targets; do
  work=build/fuzz/runs/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp fuzz/corpus/$target/* "$work/corpus/"
  echo "== $target: $seconds s"
  rc=0
  ASAN_OPTIONS=abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/bin/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1 || rc=$?
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
  total=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  line="$target: ${rate:-?} exec/s, ${total:-?} executions"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ] ||
     grep -qE 'runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|FUZZ_CHECK failed|deadly signal' "$work/log"; then
    status=1
    line="$line: FINDING (exit $rc), input in $work/findings/"
    grep -m 1 -B 2 -A 25 -E 'runtime error|ERROR: |FUZZ_CHECK failed|deadly signal' "$work/log" || tail -n 30 "$work/log"
    ls -l "$work/findings"
  fi
  echo "$line"
  summary="$summary$line
"
done
echo "== summary ($seconds s per target)"
printf '%s' "$summary"
exit $status
