#!/usr/bin/env bash
# Builds a Release tree into build-release/ with the benchmarks and runs the
# render benchmark. Also installs OpenCV (a yardstick for the rotate filter,
# needed by nothing else) when it is missing. Extra arguments go to
# lumora_render_bench, e.g. --benchmark_filter=rotate.
set -euo pipefail
cd "$(dirname "$0")/.."

LUMORA_EXTRA_PACKAGES=libopencv-dev LUMORA_BUILD_DIR=build-release tools/bootstrap.sh \
  -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON -DLUMORA_BUILD_TESTS=OFF
build-release/bin/lumora_render_bench "$@"
