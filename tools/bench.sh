#!/bin/sh
# Benchmarks of the host build, printed as ratios against baselines measured in the same run:
# the image conversions (and, under Wine, those of each Windows build as last built), the Java
# getters (against pure Java), and the library end to end in a JVM against the simulated sensor (CPU, latency, getter threads), the
# recorder fed the simulated scene at 30 frames a second (the calling thread's cost, the
# writer's CPU, the file's size), the companion runtime's cost on the runtime's calling thread
# and its reads into Java's arrays, the simulated scene's cost a frame set against the library's
# worker, and a session recorded and played back end to end.
# Usage: tools/bench.sh [quick]
set -eu
cd "$(dirname "$0")/.."
tools/build.sh host
bin=build/host/bin
if [ "${1:-}" = quick ]; then rounds=15 phase_seconds=2; else rounds=41 phase_seconds=5; fi
echo "== image conversion (host)"
if [ "${1:-}" = quick ]; then "$bin/image_conversion_bench" quick; else "$bin/image_conversion_bench"; fi
# The same benchmark in each Windows build that has been built (tools/build.sh win64 win32).
for preset in win64 win32; do
  exe=build/$preset/bin/image_conversion_bench.exe
  [ -f "$exe" ] || continue
  echo "== image conversion ($preset, under Wine)"
  (cd "build/$preset/bin" && TORVEXA_WINEPREFIX="$PWD/../wineprefix" ../../../cmake/wine-run.sh \
    ./image_conversion_bench.exe ${1:-} | tr -d '\r')
done
echo "== Java getters, the simulated sensor converting 30 frames a second"
java -Djava.library.path=$bin -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.GetterBenchmark $rounds
java -Djava.library.path=$bin -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.EndToEndBenchmark $phase_seconds
echo "== recorder: the simulated scene fed to it at 30 frames a second"
if [ "${1:-}" = quick ]; then recorder_seconds=5; else recorder_seconds=20; fi
"$bin/recorder_bench" $recorder_seconds
echo "== companion runtime: a frame's events to its last hand-back on the runtime's calling thread,"
echo "   through the companion (no feature; depth, mapping, colour and skeletons kept) against the"
echo "   simulated runtime directly, rounds alternating, median of the rounds' ratios"
"$bin/companion_bench" --benchmark_color=false
echo "== companion runtime: its reads into the caller's arrays against System.arraycopy of the"
echo "   same bytes, rounds alternating, median of the rounds' ratios"
java -Djava.library.path=$bin -Dtorvexa.runtime=$PWD/$bin/recording-runtime/libKinect10.so \
  -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.CompanionCopyBenchmark $rounds | grep -v -e '^Init ok' -e '^Creating Kinect'
echo "== simulated scene: a frame set drawn on the producer's thread against the library's worker"
echo "   converting it, rounds alternating, median of the rounds' ratios"
"$bin/scene_bench" --benchmark_color=false
echo "== recording and playback end to end: the library's worker with the recording runtime in"
echo "   between (against the run above without it), then the recording played at its pace"
recording=$(mktemp /tmp/torvexa-bench-XXXXXX.tvx)
java -Djava.library.path=$bin -Dtorvexa.runtime=$PWD/$bin/recording-runtime/libKinect10.so \
  -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.EndToEndBenchmark $phase_seconds --idle --record "$recording" | grep -v -e '^==' -e '^Init ok' -e '^Creating Kinect'
"$bin/torvexa-recording" info "$recording" | grep -E '^(duration|size)'
java -Djava.library.path=$bin -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.EndToEndBenchmark $phase_seconds --idle --settings "playback=$recording" |
  grep -v -e '^==' -e '^Init ok' -e '^Creating Kinect'
rm -f "$recording"
