#!/usr/bin/env bash
# lumora-render end to end, against oiiotool reading and writing the same file
# in the same run (a benchmark, not a test: it prints figures and checks no
# target). Builds a Release tree into build-release/ and installs oiiotool
# (Debian's openimageio-tools) and GNU time for it; neither is needed to build.
#
# On a 3840x2160 8-bit RGB PNG: `oiiotool in.png -o out.png`, lumora-render
# with the stretch at its defaults and with the smear at "Vorla" 100, and
# `lumora-render list` alone; best wall time of $LUMORA_BENCH_RUNS runs (5)
# and peak memory. Then one 16000x9000 render of each effect, its peak memory
# beside the size of the worlds the render makes (skipped with
# LUMORA_BENCH_BIG=0).
set -euo pipefail
cd "$(dirname "$0")/.."

LUMORA_EXTRA_PACKAGES="openimageio-tools time" LUMORA_BUILD_DIR=build-release tools/bootstrap.sh \
  -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON -DLUMORA_BUILD_TESTS=OFF >/dev/null
bin=build-release/bin
runs=${LUMORA_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "SECONDS KILOBYTES" of the best (fastest) of $runs runs of a command.
best() {
  local best_t="" best_m="" t m
  for _ in $(seq "$runs"); do
    read -r t m < <(/usr/bin/time -f "%e %M" -o /dev/stderr "$@" 2>&1 >/dev/null | tail -n 1)
    if [ -z "$best_t" ] || awk -v a="$t" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then
      best_t=$t
      best_m=$m
    fi
  done
  echo "$best_t $best_m"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Bytes of the host worlds of a W x H layer at 8 bits: rows of (W + 2)
# pixels rounded up to 16 bytes.
world_bytes() { echo $(((($1 + 2) * 4 + 15) / 16 * 16 * $2)); }

echo "== 3840x2160 8-bit RGB PNG, best of $runs runs (seconds, peak KiB)"
"$bin/lumora-make-sample" "$work/uhd.png" 3840 2160 rgb
read -r oiio_t oiio_m < <(best oiiotool "$work/uhd.png" -o "$work/oiio.png")
read -r list_t list_m < <(best "$bin/lumora-render" list)
read -r str_t str_m < <(best "$bin/lumora-render" LumoraStretch -i "$work/uhd.png" -o "$work/stretch.png")
read -r vor_t vor_m < <(best "$bin/lumora-render" LumoraVorla -i "$work/uhd.png" -o "$work/smear.png" --set Vorla=100)
printf '%-42s %6s s %8s KiB\n' "oiiotool in.png -o out.png" "$oiio_t" "$oiio_m"
printf '%-42s %6s s %8s KiB  %s x oiiotool\n' "lumora-render LumoraStretch (defaults)" "$str_t" "$str_m" \
  "$(ratio "$str_t" "$oiio_t")"
printf '%-42s %6s s %8s KiB  %s x oiiotool\n' "lumora-render LumoraVorla (Vorla 100)" "$vor_t" "$vor_m" \
  "$(ratio "$vor_t" "$oiio_t")"
printf '%-42s %6s s %8s KiB\n' "lumora-render list" "$list_t" "$list_m"
echo "targets: end to end within 1.3 x oiiotool, list under 0.2 s"

if [ "${LUMORA_BENCH_BIG:-1}" != 0 ]; then
  w=16000
  h=9000
  echo "== ${w}x${h} 8-bit RGB PNG, one run each"
  "$bin/lumora-make-sample" "$work/big.png" $w $h rgb
  layer=$(world_bytes $w $h)
  # The stretch: input, output and an intermediate world of the layer's size.
  # The smear at 90 degrees: input, output and the turned world of (w+1) x (h+1).
  stretch_worlds=$((3 * layer))
  smear_worlds=$((2 * layer + $(world_bytes $((w + 1)) $((h + 1)))))
  decoded=$((w * h * 3))
  read -r t m < <(runs=1 best oiiotool "$work/big.png" -o "$work/big-oiio.png")
  printf '%-42s %6s s %8s KiB\n' "oiiotool in.png -o out.png" "$t" "$m"
  read -r t m < <(runs=1 best "$bin/lumora-render" LumoraStretch -i "$work/big.png" -o "$work/big-stretch.png")
  printf '%-42s %6s s %8s KiB  worlds %d KiB + decoded image %d KiB\n' "lumora-render LumoraStretch (defaults)" \
    "$t" "$m" $((stretch_worlds / 1024)) $((decoded / 1024))
  read -r t m < <(runs=1 best "$bin/lumora-render" LumoraVorla -i "$work/big.png" -o "$work/big-smear.png" \
    --set Vorla=100)
  printf '%-42s %6s s %8s KiB  worlds %d KiB + decoded image %d KiB\n' "lumora-render LumoraVorla (Vorla 100)" \
    "$t" "$m" $((smear_worlds / 1024)) $((decoded / 1024))
fi
