#!/usr/bin/env bash
# check_module_symbols.sh MODULE OBJECT... ARCHIVE...
# Checks an effect module: it exports exactly EntryPointFunc, LuPluginInfo and
# LuPropertyList, and among the objects and archives it is linked from every
# global symbol is defined (strongly) once.
set -euo pipefail
module=$1
shift

exports=$(nm -D --defined-only "$module" | awk '$2 ~ /^[A-Z]$/ {print $3}' | sort)
want=$(printf '%s\n' EntryPointFunc LuPluginInfo LuPropertyList)
if [ "$exports" != "$want" ]; then
  echo "$module exports:"
  echo "$exports"
  echo "expected exactly:"
  echo "$want"
  exit 1
fi

# Strong global definitions (text, data, read-only data, bss) of every input.
twice=$(nm -g --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDRB]$/ {print $3}' | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "defined more than once in what $module links:"
  echo "$twice"
  exit 1
fi
echo "$module: exports and global symbols as expected"
