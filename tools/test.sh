#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh -DLUMORA_WERROR=ON "$@"
ctest --test-dir "${LUMORA_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
