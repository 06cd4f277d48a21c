#!/bin/sh
# Builds each probe target and expects it to fail for want of the header it names, which
# must exist somewhere in the source tree (a probe of a header that was renamed away would
# pass for nothing).
# Usage: check-layers.sh CMAKE BUILD_DIR SOURCE_DIR TARGET HEADER [TARGET HEADER ...]
cmake=$1 build=$2 source=$3
shift 3
status=0
while [ $# -ge 2 ]; do
  target=$1 header=$2
  shift 2
  if [ -z "$(find "$source" -path "$source/build" -prune -o -name "$header" -print)" ]; then
    echo "FAIL $target: no $header in the source tree"
    status=1
    continue
  fi
  if output=$("$cmake" --build "$build" --target "$target" 2>&1); then
    echo "FAIL $target compiled: a layer sees $header"
    status=1
  elif echo "$output" | grep -q "$header: No such file"; then
    echo "ok   $target: $header is out of reach"
  else
    echo "FAIL $target did not compile for another reason:"
    echo "$output" | tail -20
    status=1
  fi
done
exit $status
