#!/bin/sh
# Runs a JVM under -Xcheck:jni and fails if it exits non-zero, if a text that --expect names
# is missing from its output, or if -Xcheck:jni reported anything but the one known report
# about the JDK's own font code. The viewer draws text, and the JDK's FreeType glue
# (sun.font.FreetypeFontScaler) makes JNI calls without checking for exceptions, which
# -Xcheck:jni reports as a WARNING whose stack starts in sun.font. Every other WARNING, or
# one whose stack starts anywhere else (torvexa's native methods), fails the run. The
# output is shown without those font reports.
# Usage: run-checked.sh [--expect TEXT]... COMMAND...
expect=""
while [ "${1:-}" = --expect ]; do
  expect="$expect$2
"
  shift 2
done
log=$(mktemp)
verdict=$(mktemp)
"$@" >"$log" 2>&1
status=$?
awk -v verdict="$verdict" '
  state == 2 && /^[ \t]+(at |- locked )/ { next }   # the rest of a font report
  { state = state == 2 ? 0 : state }
  state == 1 {
    state = 0
    if ($0 ~ /^[ \t]+at sun\.font\./) { known++; state = 2; next }
    print "unexpected stack: " $0 > verdict
    print held; print; next
  }
  /^WARNING in native method: JNI call made without checking exceptions when required to from Call[A-Za-z]*Method$/ {
    held = $0; state = 1; next
  }
  /WARNING/ { print "unexpected: " $0 > verdict }
  { print }
  END {
    if (state == 1) { print held; print "unexpected: a WARNING without a stack" > verdict }
    print "(-Xcheck:jni reports from the JDK font code, not shown: " known + 0 ")"
  }
' "$log"
if [ -s "$verdict" ]; then
  cat "$verdict"
  echo "FAILED: -Xcheck:jni reported a WARNING other than the JDK font code's"
  status=1
fi
if [ -n "$expect" ]; then
  printf '%s' "$expect" | while IFS= read -r line; do
    grep -qF -- "$line" "$log" || { echo "FAILED: the output lacks: $line"; exit 1; }
  done || status=1
fi
[ "$status" = 0 ] || echo "FAILED: exit status $status"
rm -f "$log" "$verdict"
exit $status
