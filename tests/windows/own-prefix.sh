#!/bin/sh
# Runs a Windows test program in a Wine prefix of its own, optionally at
# another DPI (the prefix's HKCU\Control Panel\Desktop LogPixels, which Wine
# reads when a program starts).
#
# A prefix has one wineserver and so one desktop: whichever process activates
# a window last takes the focus and the foreground from every other process
# on it. A test that looks at the focus, the active window or the foreground
# runs here, where no other test's windows can take them, and a DPI set here
# changes nothing for the tests beside it.
#
# The prefix is a copy of $TARVEX_WINE_PREFIX_TEMPLATE, an idle prefix that
# scripts/test prepares once (null display driver, nothing running in it);
# without one a prefix is made afresh, which takes a while longer. The copy
# links the files of C:\windows rather than copying them (nearly all of a
# prefix's size): Wine's fake system files are never written in place, while
# the registry, which a program does change, and the users' folders are
# copied.
#
# Usage: own-prefix.sh WINE64 [--dpi N] PROGRAM [ARGUMENTS...]
set -u
wine=$1
shift
dpi=""
if [ "${1:-}" = "--dpi" ]; then
  dpi=$2
  shift 2
fi
wineserver=$(dirname "$wine")/wineserver

own=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-wine-prefix.XXXXXX") || exit 1
WINEPREFIX=$own
export WINEPREFIX
finish() {
  "$wineserver" -k 2>/dev/null
  "$wineserver" --wait 2>/dev/null
  rm -rf "$own"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

template=${TARVEX_WINE_PREFIX_TEMPLATE:-}
if [ -n "$template" ]; then
  mkdir "$own/drive_c" || exit 1
  for entry in "$template"/* "$template"/.update-timestamp; do
    case $(basename "$entry") in
      drive_c|wineserver) ;;
      *) cp -a "$entry" "$own/" || exit 1 ;;
    esac
  done
  for entry in "$template"/drive_c/*; do
    case $(basename "$entry") in
      windows) cp -al "$entry" "$own/drive_c/" || exit 1 ;;
      *) cp -a "$entry" "$own/drive_c/" || exit 1 ;;
    esac
  done
else
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1 || exit 1
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null || exit 1
  "$wineserver" --wait
fi

if [ -n "$dpi" ]; then
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null || exit 1
fi
"$wine" "$@"
status=$?
exit "$status"
