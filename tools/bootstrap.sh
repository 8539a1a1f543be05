#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds Lumora into
# build/ (or $LUMORA_BUILD_DIR), with warnings as errors unless a build type is
# given. Extra arguments go to CMake's configure step (after
# -DLUMORA_WERROR=ON, so they may change it); $LUMORA_EXTRA_PACKAGES names
# further Debian packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."

# Boost's Spirit writes the colour-expression grammar, Duktape is the host's
# script engine, Cairo paints the on-screen handles into pictures, clang and
# its runtime build the fuzz targets; OpenJPEG reads JPEG 2000 headers,
# libheif HEIF and AVIF headers, and giflib the GIF files the image library
# writes.
packages=(cmake g++ ninja-build pkg-config clang-format libgtest-dev libgmock-dev libbenchmark-dev libopenimageio-dev
          libopenjp2-7-dev libgif-dev libheif-dev
          libboost-dev duktape-dev libcairo2-dev clang libclang-rt-14-dev
          ${LUMORA_EXTRA_PACKAGES:-})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Another package install may hold apt's locks (an unattended upgrade on a
# fresh machine): wait for it, up to ten minutes, instead of failing.
lock_wait=600
apt_waiting() {
  local waited=0 out
  while :; do
    if out=$("$@" 2>&1); then
      printf '%s\n' "$out" | grep -v '^$' || true
      return 0
    fi
    if ! grep -q 'Could not get lock\|Unable to lock\|is another process using it' <<<"$out" || ((waited >= lock_wait)); then
      printf '%s\n' "$out" >&2
      return 1
    fi
    echo "bootstrap: waiting for another package install to finish" >&2
    sleep 5
    waited=$((waited + 5))
  done
}

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  apt_waiting $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait update -qq
  apt_waiting $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait install -y -qq --no-install-recommends "${missing[@]}"
fi

# The default tree is configured as tools/test.sh builds it (warnings are
# errors), so that the tests find it up to date instead of rebuilding it with
# other flags. Trees of a build type of their own (the benchmarks' Release
# tree) keep the default: GCC 12 warns wrongly at -O3 (-Wrestrict).
build_dir=${LUMORA_BUILD_DIR:-build}
werror=(-DLUMORA_WERROR=ON)
for arg in "$@"; do
  case $arg in -DCMAKE_BUILD_TYPE=*) werror=() ;; esac
done
cmake -S . -B "$build_dir" -G Ninja "${werror[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
