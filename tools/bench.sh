#!/bin/sh
# Benchmarks of the host build, printed as ratios against baselines measured in the same run:
# the image conversions (Google Benchmark), the Java getters (against pure Java), and the
# library end to end in a JVM against the simulated sensor (CPU, latency, getter threads).
# Usage: tools/bench.sh [quick]
set -eu
cd "$(dirname "$0")/.."
tools/build.sh host
bin=build/host/bin
if [ "${1:-}" = quick ]; then min_time=0.2 rounds=15 phase_seconds=2; else min_time=1 rounds=41 phase_seconds=5; fi
echo "== image conversion"
"$bin/image_conversion_bench" --benchmark_min_time=$min_time --benchmark_color=false
echo "== Java getters, the simulated sensor converting 30 frames a second"
java -Djava.library.path=$bin -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.GetterBenchmark $rounds
java -Djava.library.path=$bin -cp $bin/torvexa.jar:$bin/torvexa-bench.jar \
  torvexa.bench.EndToEndBenchmark $phase_seconds
