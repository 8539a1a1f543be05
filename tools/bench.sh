#!/usr/bin/env bash
# Builds a Release tree into build-release/ with the benchmarks and runs the
# render benchmark: interleaved repetitions (the order of the runs is shuffled
# so a slow moment of the machine does not fall on one benchmark), the medians
# printed at the end in one table with the ratio of each to the memcpy floor,
# the thread scaling and the rotate against OpenCV. Also installs OpenCV (a
# yardstick for the rotate filter, needed by nothing else) when it is missing.
# Extra arguments go to lumora_render_bench after these defaults, e.g.
# --benchmark_filter=rotate or --benchmark_repetitions=9.
set -euo pipefail
cd "$(dirname "$0")/.."

LUMORA_EXTRA_PACKAGES=libopencv-dev LUMORA_BUILD_DIR=build-release tools/bootstrap.sh \
  -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON -DLUMORA_BUILD_TESTS=OFF
build-release/bin/lumora_render_bench \
  --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"
