#!/bin/sh
# Checks the export and import tables of a Kinect10.dll of ours (the simulated runtime, the
# recording runtime):
#  - the module is named Kinect10.dll; ordinals 5 and 6 are exported with no name, as the
#    vendor's runtime exports them, and the only names are the NAMEs given, plain in both
#    builds; a NAME@N is a JNI native, which the 32-bit build exports as _NAME@N (N the bytes
#    of its arguments), the name a 32-bit JVM looks up;
#  - it imports only Windows system DLLs and the C runtime (no MinGW runtime DLL, no
#    zlib1.dll); the simulated runtime's id strings are BSTRs, hence oleaut32.
# Usage: check-runtime-tables.sh OBJDUMP DLL NAME...
set -u
objdump=$1 dll=$2
shift 2
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
fail=0
problem() { echo "FAIL: $*"; fail=1; }

echo "$dump" | grep -q '^Name .* Kinect10.dll$' || problem "module name is not Kinect10.dll"

case $(echo "$dump" | sed -n 's/^.*file format //p' | head -1) in
  pei-i386) bits=32 ;;
  *) bits=64 ;;
esac
wanted=""
for name in "$@"; do
  case $name in
    *@*) if [ $bits = 32 ]; then wanted="$wanted _$name"; else wanted="$wanted ${name%@*}"; fi ;;
    *) wanted="$wanted $name" ;;
  esac
done
names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' $wanted | sort)
[ "$names" = "$expected" ] || problem "named exports are:
$names
expected:
$expected"

ordinals=$(echo "$dump" | sed -n '/Export Address Table --/,/^$/p' | sed -n 's/^.*+base\[ *\([0-9]*\)\].*/\1/p')
for ordinal in 5 6; do
  echo "$ordinals" | grep -qx "$ordinal" || problem "ordinal $ordinal is not exported"
done
# Nothing else goes out: the names and the two ordinals.
count=$(( $# + 2 ))
[ "$(echo "$ordinals" | wc -l)" = $count ] || problem "expected $count exports, found: $ordinals"

dlls=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | sort)
for d in $dlls; do
  case $(echo "$d" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|oleaut32.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-*) ;;
    *) problem "imports from $d" ;;
  esac
done

if [ $fail = 0 ]; then
  echo "$dll: ordinals"; echo "$ordinals" | sed 's/^/  /'
  echo "names"; echo "$names" | sed 's/^/  /'
  echo "imports"; echo "$dlls" | sed 's/^/  /'
fi
exit $fail
