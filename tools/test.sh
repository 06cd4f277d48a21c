#!/bin/sh
# Everything from a fresh Debian machine to a full test run: packages, the builds, and every
# test: unit, stress and JVM tests on the host; unit and stress tests again under
# ThreadSanitizer and under AddressSanitizer with UndefinedBehaviorSanitizer; the DLL tables
# and the Windows test programs under Wine for both builds; a recording made by each build
# played by the others; then each fuzz target for 60 s.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh host host-tsan host-asan win64 win32
status=0
for preset in host host-tsan host-asan win64 win32; do
  echo "== ctest --preset $preset"
  ctest --preset "$preset" || status=1
done
echo "== recordings across builds"
tests/playback/check-across-builds.sh build || status=1
echo "== fuzzing, 60 s a target"
tools/fuzz.sh 60 || status=1
exit $status
