#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: a normal
# build, then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then with ThreadSanitizer.
# --quick runs the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers=1
if [ "${1:-}" = "--quick" ]; then
  sanitizers=0
  shift
fi

jobs=$(nproc)
# The source format and the modules' exported symbols are checked once, in
# the plain build; the sanitizer phases run the rest.
checked_once='^(source_format|Lumora[A-Za-z]*\.symbols)$'
ctest_args=()
run() {
  local dir=$1
  shift
  # For build/ the configuration tools/bootstrap.sh gives it: nothing is rebuilt.
  LUMORA_BUILD_DIR=$dir tools/bootstrap.sh -DLUMORA_WERROR=ON "$@"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${ctest_args[@]}"
}

run build
ctest_args=(-E "$checked_once")
# Sanitizer builds: light optimisation and line tables only, no benchmarks.
sanitizer_build=(-DLUMORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
if [ "$sanitizers" = 1 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run build-asan -DLUMORA_SANITIZE=address,undefined,float-cast-overflow "${sanitizer_build[@]}"
  echo "== ThreadSanitizer"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run build-tsan -DLUMORA_SANITIZE=thread "${sanitizer_build[@]}"
fi
