#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds Lumora into
# build/ (or $LUMORA_BUILD_DIR). Extra arguments go to CMake's configure step;
# $LUMORA_EXTRA_PACKAGES names further Debian packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."

# Boost's Spirit writes the colour-expression grammar, Duktape is the host's
# script engine, Cairo paints the on-screen handles into pictures, clang and
# its runtime build the fuzz targets.
packages=(cmake g++ ninja-build pkg-config clang-format libgtest-dev libgmock-dev libbenchmark-dev libopenimageio-dev
          libboost-dev duktape-dev libcairo2-dev clang libclang-rt-14-dev
          ${LUMORA_EXTRA_PACKAGES:-})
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

build_dir=${LUMORA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
