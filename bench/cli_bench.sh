#!/usr/bin/env bash
# lumora-render end to end, against oiiotool reading and writing the same file
# in the same run (a benchmark, not a test: it prints figures and checks no
# target). Builds a Release tree into build-release/ and installs oiiotool
# (Debian's openimageio-tools) and GNU time for it; neither is needed to build.
#
# On a 3840x2160 8-bit RGB PNG: `oiiotool in.png -o out.png`, lumora-render
# with the stretch at its defaults and with the smear at "Vorla" 100,
# lumora-render on a 16x16 PNG (its start-up: module, image library, host,
# next to no pixels) and `lumora-render list` alone; median and best wall
# time of $LUMORA_BENCH_RUNS interleaved rounds (5), peak memory. Then one
# 16000x9000 render of each effect, its peak memory beside the pixel memory
# of the worlds alive at once (as lumora-render reports it with
# LUMORA_RENDER_WORLD_BYTES=1) and the decoded image (skipped with
# LUMORA_BENCH_BIG=0). Then the smear over a sequence whose turned world
# changes size every frame: peak memory of 100 and of 1000 frames (skipped
# with LUMORA_BENCH_SEQUENCE=0).
set -euo pipefail
cd "$(dirname "$0")/.."

LUMORA_EXTRA_PACKAGES="openimageio-tools time" LUMORA_BUILD_DIR=build-release tools/bootstrap.sh \
  -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON -DLUMORA_BUILD_TESTS=OFF >/dev/null
bin=build-release/bin
runs=${LUMORA_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed run: "SECONDS KILOBYTES" (wall time, peak resident size).
timed() {
  local out
  if ! out=$(/usr/bin/time -f "%e %M" -o /dev/stderr "$@" 2>&1 >/dev/null); then
    printf 'cli_bench: failed: %s\n%s\n' "$*" "$out" >&2
    exit 1
  fi
  tail -n 1 <<<"$out"
}

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== 3840x2160 8-bit RGB PNG: median and best of $runs interleaved rounds (seconds), peak KiB"
"$bin/lumora-make-sample" "$work/uhd.png" 3840 2160 rgb
"$bin/lumora-make-sample" "$work/tiny.png" 16 16 rgb
names=("oiiotool in.png -o out.png" "lumora-render LumoraStretch (defaults)" "lumora-render LumoraVorla (Vorla 100)"
       "lumora-render LumoraStretch on 16x16 (start-up)" "lumora-render list")
commands=("oiiotool $work/uhd.png -o $work/oiio.png"
          "$bin/lumora-render LumoraStretch -i $work/uhd.png -o $work/stretch.png"
          "$bin/lumora-render LumoraVorla -i $work/uhd.png -o $work/smear.png --set Vorla=100"
          "$bin/lumora-render LumoraStretch -i $work/tiny.png -o $work/tiny-out.png"
          "$bin/lumora-render list")
# Every round runs each command once, so a change of the machine's load
# falls on all of them alike.
for _ in $(seq "$runs"); do
  for i in "${!commands[@]}"; do
    # shellcheck disable=SC2086 # the commands are split into words on purpose
    timed ${commands[$i]} >>"$work/times.$i"
  done
done
declare -a med
for i in "${!commands[@]}"; do
  med[i]=$(cut -d' ' -f1 "$work/times.$i" | median)
  b=$(cut -d' ' -f1 "$work/times.$i" | sort -g | head -n 1)
  m=$(cut -d' ' -f2 "$work/times.$i" | sort -g | tail -n 1)
  extra=""
  if ((i == 1 || i == 2)); then extra="  median $(ratio "${med[i]}" "${med[0]}") x oiiotool"; fi
  printf '%-48s median %6s s  best %6s s %8s KiB%s\n' "${names[$i]}" "${med[i]}" "$b" "$m" "$extra"
done
echo "targets: end to end within 1.3 x oiiotool, list under 0.2 s"

if [ "${LUMORA_BENCH_BIG:-1}" != 0 ]; then
  w=16000
  h=9000
  echo "== ${w}x${h} 8-bit RGB PNG, one run each: peak KiB beside the worlds alive at once and the decoded image"
  "$bin/lumora-make-sample" "$work/big.png" $w $h rgb
  decoded=$((w * h * 3 / 1024))
  read -r t m < <(timed oiiotool "$work/big.png" -o "$work/big-oiio.png")
  printf '%-48s %6s s %8s KiB\n' "oiiotool in.png -o out.png" "$t" "$m"
  # lumora-render says how many bytes of worlds were alive at once at most.
  big() {
    local name=$1 out
    shift
    out=$(LUMORA_RENDER_WORLD_BYTES=1 /usr/bin/time -f "@@ %e %M" "$bin/lumora-render" "$@" 2>&1 >/dev/null)
    read -r _ t m < <(grep '^@@' <<<"$out")
    worlds=$(sed -n 's/.*worlds: \([0-9]*\) bytes.*/\1/p' <<<"$out")
    printf '%-48s %6s s %8s KiB  worlds %d KiB + decoded image %d KiB = %d KiB\n' "$name" "$t" "$m" \
      $((worlds / 1024)) $decoded $((worlds / 1024 + decoded))
  }
  big "lumora-render LumoraStretch (defaults)" LumoraStretch -i "$work/big.png" -o "$work/big-stretch.png"
  big "lumora-render LumoraVorla (Vorla 100)" LumoraVorla -i "$work/big.png" -o "$work/big-smear.png" --set Vorla=100
fi

if [ "${LUMORA_BENCH_SEQUENCE:-1}" != 0 ]; then
  # The smear over a sequence whose direction and length change every frame
  # (its turned world changes size): the peak resident size of 1000 frames
  # against that of the first 100 frames of the same run.
  echo "== smear over a 640x360 sequence of changing direction and length: peak KiB"
  "$bin/lumora-make-sample" "$work/seq.png" 640 360 rgb
  mkdir "$work/seq"
  for frames in 0-99 0-999; do
    read -r t m < <(timed "$bin/lumora-render" LumoraVorla -i "$work/seq.png" -o "$work/seq/out.####.bmp" \
      --frames $frames --key "Direction=0@0,3600@33.3" --key "Vorla=5@0,200@16.65,5@33.3" \
      --set "Whole Area=on")
    printf '%-48s %6s s %8s KiB\n' "frames $frames" "$t" "$m"
  done
fi
