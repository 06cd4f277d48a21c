#!/bin/sh
# Runs the JUnit console launcher and fails if the JVM printed any WARNING, which is how
# -Xcheck:jni reports a misuse of JNI that is not fatal.
log=$(mktemp)
"$@" >"$log" 2>&1
status=$?
cat "$log"
if grep -q WARNING "$log"; then
  echo "FAILED: the JVM printed a WARNING (see above)"
  status=1
fi
rm -f "$log"
exit $status
