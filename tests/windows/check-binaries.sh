#!/bin/sh
# Checks the Windows build's files without running them, with the mingw
# objdump of their width (the 32-bit build cannot run on this machine):
#   - every file is a PE file of that width;
#   - the programs import no mingw DLL (they are linked statically, so they
#     run without one beside them) and never the maker's library, which is
#     loaded at run time; they import SetDefaultDllDirectories and
#     SetDllDirectoryW, with which they keep the current directory out of
#     the library search;
#   - each stand-in Kestrix.dll exports the names it is meant to, and the
#     one that needs a library of its own imports it;
#   - the device calls of the program's own core are __stdcall on 32 bits
#     (decorated with their arguments' bytes), plain on 64.
#   - tarvex-cli.exe carries its manifest, which declares it long-path aware.
# Usage: check-binaries.sh OBJDUMP OTHER_WIDTH_OBJDUMP WIDTH STANDIN_ROOT DEVICE_LIBRARY PROGRAM...
set -eu
objdump=$1 other_objdump=$2 width=$3 standins=$4 device=$5
shift 5
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The other width's library is read with the other width's objdump.
reader() { case $1 in */other-width/*) echo "$other_objdump" ;; *) echo "$objdump" ;; esac; }
format_of() { "$(reader "$1")" -f "$1" | sed -n 's/.*file format //p'; }
expect_format() {  # FILE FORMAT
  [ "$(format_of "$1")" = "$2" ] || fail "$1 is $(format_of "$1"), not $2"
}
imports_of() { "$(reader "$1")" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' '; }
exports_of() {
  "$(reader "$1")" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' '
}
expect_exports() {  # FILE NAME...
  file=$1
  shift
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  got=$(exports_of "$file")
  [ "$got" = "$want" ] || fail "$file exports [$got], not [$want]"
}

if [ "$width" = 32 ]; then format=pei-i386 other=pei-x86-64; else format=pei-x86-64 other=pei-i386; fi

for program in "$@"; do
  expect_format "$program" "$format"
  imports=$(imports_of "$program")
  echo "$(basename "$program") imports: $imports"
  for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
      libstdc++*|libgcc*|libwinpthread*|kestrix*) fail "$program imports $dll" ;;
    esac
  done
  for function in SetDefaultDllDirectories SetDllDirectoryW; do
    "$objdump" -p "$program" | grep -qw "$function" || fail "$program does not import $function"
  done
done

for program in "$@"; do
  case $(basename "$program") in
    tarvex-cli.exe) grep -q '<ws2:longPathAware>true</ws2:longPathAware>' "$program" ||
                      fail "$program carries no manifest declaring it long-path aware" ;;
  esac
done

plain="DACOutputFrame DACOutputOpen DACOutputSetCount GenericVendorWrite GetDevices QueryDeviceInfo"
for file in plain/Kestrix.dll decorated/Kestrix.dll incomplete/Kestrix.dll with-dependency/Kestrix.dll loads-later/Kestrix.dll \
  missing-dependency/Kestrix.dll \
  with-dependency/StandinDependency.dll planted-dependency/StandinDependency.dll; do
  expect_format "$standins/$file" "$format"
done
expect_format "$standins/other-width/Kestrix.dll" "$other"
expect_exports "$standins/plain/Kestrix.dll" $plain
expect_exports "$standins/other-width/Kestrix.dll" $plain
expect_exports "$standins/with-dependency/Kestrix.dll" $plain
expect_exports "$standins/loads-later/Kestrix.dll" $plain
case " $(imports_of "$standins/with-dependency/Kestrix.dll")" in
  *" StandinDependency.dll "*) ;;
  *) fail "$standins/with-dependency/Kestrix.dll does not import StandinDependency.dll" ;;
esac
expect_exports "$standins/incomplete/Kestrix.dll" DACOutputOpen DACOutputSetCount GenericVendorWrite GetDevices QueryDeviceInfo
expect_exports "$standins/decorated/Kestrix.dll" _GetDevices@0 QueryDeviceInfo@24 _DACOutputOpen@8 \
  DACOutputSetCount@8 _DACOutputFrame@12 GenericVendorWrite@24

# The symbols the core defines for the six calls, as the compiler named them.
defined=$("$objdump" -t "$device" | grep -E '\(sec +[1-9][0-9]*\).*\(scl +2\)' | grep -E ' \.?_?(GetDevices|QueryDeviceInfo|DACOutput[A-Za-z]+|GenericVendorWrite)(@[0-9]+)?$' \
  | sed 's/.* //' | sort | tr '\n' ' ')
if [ "$width" = 32 ]; then
  want="_DACOutputFrame@12 _DACOutputOpen@8 _DACOutputSetCount@8 _GenericVendorWrite@24 _GetDevices@0 _QueryDeviceInfo@24 "
else
  want="DACOutputFrame DACOutputOpen DACOutputSetCount GenericVendorWrite GetDevices QueryDeviceInfo "
fi
[ "$defined" = "$want" ] || fail "the core defines [$defined], not [$want]"

[ "$status" -eq 0 ] && echo "all checks held for the $width-bit build"
exit "$status"
