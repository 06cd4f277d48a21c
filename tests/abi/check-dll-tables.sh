#!/bin/sh
# Checks the export and import tables of a Torvexa.dll:
#  - the module is named Torvexa.dll and exports exactly the JNI entry points given as
#    NAME@N (its list, src/jni/Torvexa.exports), under the plain names (64-bit) or only the
#    decorated _NAME@N forms (32-bit); no JNI_OnLoad/OnUnload;
#  - it imports only Windows system DLLs and the C runtime, plus Kinect10.dll by ordinals 5
#    and 6 without names; no MinGW runtime DLL.
# Usage: check-dll-tables.sh OBJDUMP DLL NAME@N...
set -u
objdump=$1 dll=$2
shift 2
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
fail=0
problem() { echo "FAIL: $*"; fail=1; }

case $(echo "$dump" | sed -n 's/^.*file format //p' | head -1) in
  pei-i386) bits=32 ;;
  *) bits=64 ;;
esac
[ $# -gt 0 ] || problem "no entry points given"
expected=""
for name in "$@"; do
  case $name in
    *@*) ;;
    *) problem "$name: a JNI entry point is given as NAME@N" ;;
  esac
  if [ "$bits" = 32 ]; then expected="$expected _$name"; else expected="$expected ${name%@*}"; fi
done
expected=$(echo $expected | tr ' ' '\n' | sort)
exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
[ "$exports" = "$expected" ] || problem "exports are:
$exports
expected:
$expected"
echo "$dump" | grep -q '^Name .* Torvexa.dll$' || problem "module name is not Torvexa.dll"

dlls=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | sort)
for d in $dlls; do
  case $(echo "$d" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|kinect10.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-*) ;;
    *) problem "imports from $d" ;;
  esac
done
echo "$dlls" | grep -qx 'Kinect10.dll' || problem "does not import Kinect10.dll"
kinect=$(echo "$dump" | sed -n '/DLL Name: Kinect10.dll/,/^$/p' | sed -n '3,$p' | sed '/^$/d' | awk '{print $2, $3}' | sed 's/^0*//' | sort)
[ "$kinect" = "5 <none>
6 <none>" ] || problem "Kinect10.dll entries are:
$kinect
expected ordinals 5 and 6 without names"

if [ $fail = 0 ]; then
  echo "$dll: exports"; echo "$exports" | sed 's/^/  /'
  echo "imports"; echo "$dlls" | sed 's/^/  /'
  echo "Kinect10.dll by ordinal"; echo "$kinect" | sed 's/^/  /'
fi
exit $fail
