#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (after tools/bootstrap.sh has
# installed what the build needs) and runs each from its seeds
# (fuzz/seeds/TARGET), new inputs going to build-fuzz/corpus/TARGET.
#   tools/fuzz.sh                  each target for 20 seconds
#   tools/fuzz.sh --seconds N      each target for N seconds
#   tools/fuzz.sh --runs N         each target for N executions
#   tools/fuzz.sh --target NAME    NAME only (repeatable; e.g. cli_values)
# Extra arguments after -- go to every fuzzer. A crash stops the script with
# the fuzzer's report; the input that crashed is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=20)
targets=(parse_expression unflatten text property_list cli_values)
chosen=()
while (($#)); do
  case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --target) chosen+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "usage: tools/fuzz.sh [--seconds N | --runs N] [--target NAME]... [-- FUZZER OPTIONS]" >&2; exit 2 ;;
  esac
done
if ((${#chosen[@]})); then
  for t in "${chosen[@]}"; do
    [[ " ${targets[*]} " == *" $t "* ]] || { echo "tools/fuzz.sh: no target $t (${targets[*]})" >&2; exit 2; }
  done
  targets=("${chosen[@]}")
fi
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_BUILD_FUZZ=ON \
  -DLUMORA_SANITIZE=address,undefined,float-cast-overflow -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== $target"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "bin/${target}_fuzz" "${limit[@]}" -print_final_stats=1 "$@" "corpus/$target" "../fuzz/seeds/$target")
done
