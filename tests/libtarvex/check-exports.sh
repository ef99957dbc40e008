#!/bin/sh
# Checks that the C interface's shared library exports exactly the functions
# its header declares, by their plain C names (no decoration on 32-bit
# Windows either, where the header asks for __cdecl), and, on Windows, that
# it imports no mingw DLL, being linked statically.
# Usage: check-exports.sh nm|objdump TOOL LIBRARY HEADER
set -eu
mode=$1 tool=$2 library=$3 header=$4
want=$(grep -o 'TARVEX_CALL tarvex_[a-z_]*' "$header" | sed 's/^TARVEX_CALL //' | sort -u | tr '\n' ' ')
if [ "$mode" = nm ]; then
  # Every defined dynamic symbol but the version's own node, without its version.
  got=$("$tool" -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u | tr '\n' ' ')
else
  got=$("$tool" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' | sort -u | tr '\n' ' ')
  imports=$("$tool" -p "$library" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for dll in $imports; do
    case $dll in
      libstdc++*|libgcc*|libwinpthread*) echo "FAIL: $library imports $dll" >&2; exit 1 ;;
    esac
  done
fi
if [ "$got" != "$want" ]; then
  echo "FAIL: $library exports [$got], not [$want]" >&2
  exit 1
fi
echo "$library exports the header's $(echo "$want" | wc -w) functions and nothing else"
