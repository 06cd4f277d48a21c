#!/bin/sh
# Checks the export and import tables of the simulated Kinect10.dll:
#  - the module is named Kinect10.dll; ordinals 5 and 6 are exported with no name, and the
#    only names are the six control functions, undecorated in both builds, and the native of
#    torvexa.Simulator, decorated as the 32-bit JVM looks it up;
#  - it imports only Windows system DLLs and the C runtime (no MinGW runtime DLL).
# Usage: check-kinect10-tables.sh OBJDUMP DLL
set -u
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
fail=0
problem() { echo "FAIL: $*"; fail=1; }

echo "$dump" | grep -q '^Name .* Kinect10.dll$' || problem "module name is not Kinect10.dll"

names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
case $(echo "$dump" | sed -n 's/^.*file format //p' | head -1) in
  pei-i386) java=_Java_torvexa_Simulator_nativeConfigure@12 ;;
  *) java=Java_torvexa_Simulator_nativeConfigure ;;
esac
expected=$(printf '%s\n' $java simulatorCallLog simulatorClearCallLog simulatorConfigure simulatorDeliver simulatorLatencies simulatorRenderFrame | sort)
[ "$names" = "$expected" ] || problem "named exports are:
$names
expected:
$expected"

ordinals=$(echo "$dump" | sed -n '/Export Address Table --/,/^$/p' | sed -n 's/^.*+base\[ *\([0-9]*\)\].*/\1/p')
for ordinal in 5 6; do
  echo "$ordinals" | grep -qx "$ordinal" || problem "ordinal $ordinal is not exported"
done
# Nothing else goes out: the seven names and the two ordinals.
[ "$(echo "$ordinals" | wc -l)" = 9 ] || problem "expected 9 exports, found: $ordinals"

dlls=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | sort)
for d in $dlls; do
  case $(echo "$d" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-*) ;;
    *) problem "imports from $d" ;;
  esac
done

if [ $fail = 0 ]; then
  echo "$dll: ordinals"; echo "$ordinals" | sed 's/^/  /'
  echo "names"; echo "$names" | sed 's/^/  /'
  echo "imports"; echo "$dlls" | sed 's/^/  /'
fi
exit $fail
