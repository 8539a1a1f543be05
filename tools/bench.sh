#!/usr/bin/env bash
# Builds a Release tree into build-release/ with the benchmarks and runs the
# render benchmark. Installs Google Benchmark and OpenCV (a yardstick for the
# rotate filter, needed by nothing else) when they are missing. Extra
# arguments go to lumora_render_bench, e.g. --benchmark_filter=rotate.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ ninja-build pkg-config libgtest-dev libgmock-dev libopenimageio-dev
          libbenchmark-dev libopencv-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=build-release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON \
  -DLUMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target lumora_render_bench
"$build_dir/bin/lumora_render_bench" "$@"
