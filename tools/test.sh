#!/bin/sh
# Everything from a fresh Debian machine to a full test run: packages, the three builds, and
# every test (unit, JVM, Wine for both Windows builds, the DLL tables).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh host win64 win32
status=0
for preset in host win64 win32; do
  echo "== ctest --preset $preset"
  ctest --preset "$preset" || status=1
done
exit $status
