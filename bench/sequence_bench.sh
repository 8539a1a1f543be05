#!/usr/bin/env bash
# A 60-frame UHD sequence of the stretch transition from PNG files, through
# lumora-render: frames per second of the whole run, and how much of it is
# image reading and writing. The same sequence with "Completion" held at 0
# (the render is then one copy of the frame) gives the time of reading,
# copying and writing; the rest is the transition itself.
#
# Usage: bench/sequence_bench.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
render="$build/bin/lumora-render"
frames=60
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Input frames: the sample at 3840x2160, one file per frame; the To layer the
# smear example at the same size.
oiiotool samples/sample.png --resize 3840x2160 -o "$work/in.00.png"
for ((k = 1; k < frames; ++k)); do cp "$work/in.00.png" "$(printf '%s/in.%02d.png' "$work" "$k")"; done
oiiotool docs/images/smear-example.png --resize 3840x2160 -o "$work/to.png"

run() {
    local start end
    start=$(date +%s.%N)
    "$render" LumoraStretchTransition -i "$work/in.##.png" -o "$work/out.##.png" \
        --layer "Layer 1=$work/to.png" --frames "0-$((frames - 1))" --set Delay=20 --set Direction=150 "$@" \
        2>/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

full=$(run --key "Completion=0@0,100@$(echo "($frames - 1) / 30" | bc -l)")
io=$(run --set Completion=0)
printf 'stretch transition, %d UHD frames from PNG files to PNG files\n' "$frames"
printf '  whole run:             %6.2f s  %5.2f frames/s\n' "$full" "$(echo "$frames / $full" | bc -l)"
printf '  reading, copy, writing: %6.2f s  (%4.1f %% of the run)\n' "$io" "$(echo "100 * $io / $full" | bc -l)"
