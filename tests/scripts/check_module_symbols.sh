#!/usr/bin/env bash
# check_module_symbols.sh MODULE INPUT...
# MODULE is an effect module; the INPUTs are every object file and static
# library linked into it. Fails when the module exports anything but its
# three symbols, or when two inputs define the same strong global symbol (a
# module whose link works only because one definition is never pulled in).
set -euo pipefail
module=$1
shift

exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "EntryPointFunc LuPluginInfo LuPropertyList " ]; then
  echo "$module exports: $exports (expected EntryPointFunc LuPluginInfo LuPropertyList)"
  exit 1
fi

# symbol <tab> input, for strong definitions (weak, inline and template
# definitions may appear in many inputs).
defs=$(for input in "$@"; do
  nm -g --defined-only "$input" 2>/dev/null | awk -v f="$(basename "$input")" \
    'NF == 1 && /:$/ {m = "(" substr($1, 1, length($1) - 1) ")"} NF == 3 && $2 ~ /^[BDRT]$/ {print $3 "\t" f m}'
done | sort -u)
dups=$(printf '%s\n' "$defs" | awk -F'\t' 'NF == 2 {n[$1]++; w[$1] = w[$1] " " $2} END {for (s in n) if (n[s] > 1) print s ":" w[s]}')
if [ -n "$dups" ]; then
  echo "symbols defined more than once in what $module links:"
  printf '%s\n' "$dups" | c++filt
  exit 1
fi
echo "$(basename "$module"): three exports, every global symbol defined once"
