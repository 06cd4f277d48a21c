#!/bin/sh
# The simulated runtime's cost playing one recording, this checkout's against another commit's,
# side by side: both runtimes are built for the host, a session is recorded live through the
# recording runtime, and then the two play it in turn, `rounds` times each (default 5), under
# the library in a JVM. Prints each run's share of a core and the median of the rounds' ratios.
# Usage: tools/compare-playback.sh <commit> [rounds]
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 <commit> [rounds]" >&2; exit 2; }
base=$1
rounds=${2:-5}
work=$(mktemp -d /tmp/torvexa-compare-XXXXXX)
trap 'git worktree remove --force "$work/base" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
tools/build.sh host >/dev/null
git worktree add --detach "$work/base" "$base" >/dev/null 2>&1
(cd "$work/base" && cmake --preset host >/dev/null && cmake --build --preset host --target Kinect10 >/dev/null)
bin=build/host/bin
for side in base this; do
  mkdir -p "$work/$side"
  cp "$bin/libhostkernel.so" "$work/$side/"
done
cp "$work/base/build/host/bin/libKinect10.so" "$work/base/"
cp "$bin/libKinect10.so" "$work/this/"
java="java -Djava.library.path=$bin -cp $bin/torvexa.jar:$bin/torvexa-bench.jar"
$java -Dtorvexa.runtime=$PWD/$bin/recording-runtime/libKinect10.so \
  torvexa.bench.EndToEndBenchmark 5 --idle --record "$work/session.tvx" >/dev/null 2>&1
share() {
  $java -Dtorvexa.runtime="$work/$1/libKinect10.so" torvexa.bench.EndToEndBenchmark 4 --idle \
    --settings "playback=$work/session.tvx" 2>&1 | sed -n 's/.*the recording: \([0-9.]*\) %.*/\1/p'
}
echo "the simulated runtime playing a live recording, % of a core ($base, then this checkout):"
ratios=""
i=0
while [ $i -lt "$rounds" ]; do
  a=$(share base)
  b=$(share this)
  echo "  $a  $b"
  ratios="$ratios $(echo "$b $a" | awk '{printf "%.3f", $1 / $2}')"
  i=$((i + 1))
done
echo "$ratios" | tr ' ' '\n' | grep . | sort -n |
  awk '{r[NR] = $1} END {printf "median ratio, this checkout to %s: %.2f\n", "'"$base"'", r[int((NR + 1) / 2)]}'
