#!/bin/sh
# Runs a Windows test program with the Wine prefix set to another DPI
# (HKCU\Control Panel\Desktop LogPixels), and sets 96 again afterwards.
# Usage: at-dpi.sh WINE64 DPI PROGRAM [ARGUMENTS...]
set -u
wine=$1 dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null || exit 1
"$wine" "$@"
status=$?
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
exit "$status"
