#!/bin/sh
# Checks the export and import tables of the recording runtime's Kinect10.dll:
#  - the module is named Kinect10.dll; ordinals 5 and 6 are exported with no name, and the
#    only names are the recorder's four control functions and the six simulator control
#    functions it forwards, undecorated in both builds, and the five natives of
#    torvexa.Recorder, decorated as the 32-bit JVM looks them up (_name@N, N the bytes of
#    arguments: JNIEnv*, jclass and a jstring where there is one);
#  - it imports only Windows system DLLs and the C runtime (no MinGW runtime DLL, no zlib1.dll).
# Usage: check-recording-runtime-tables.sh OBJDUMP DLL
set -u
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
fail=0
problem() { echo "FAIL: $*"; fail=1; }

echo "$dump" | grep -q '^Name .* Kinect10.dll$' || problem "module name is not Kinect10.dll"

case $(echo "$dump" | sed -n 's/^.*file format //p' | head -1) in
  pei-i386) bits=32 ;;
  *) bits=64 ;;
esac
java=""
for native in nativeStart:12 nativeStop:8 nativeFigures:8 nativeProblem:8 nativeUseRuntime:12; do
  name=Java_torvexa_Recorder_${native%:*}
  if [ $bits = 32 ]; then java="$java _$name@${native#*:}"; else java="$java $name"; fi
done
names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' $java recorderFigures recorderStart recorderStop recorderUseRuntime \
  simulatorCallLog simulatorClearCallLog simulatorConfigure simulatorDeliver simulatorLatencies \
  simulatorRenderFrame | sort)
[ "$names" = "$expected" ] || problem "named exports are:
$names
expected:
$expected"

ordinals=$(echo "$dump" | sed -n '/Export Address Table --/,/^$/p' | sed -n 's/^.*+base\[ *\([0-9]*\)\].*/\1/p')
for ordinal in 5 6; do
  echo "$ordinals" | grep -qx "$ordinal" || problem "ordinal $ordinal is not exported"
done
# Nothing else goes out: the fifteen names and the two ordinals.
[ "$(echo "$ordinals" | wc -l)" = 17 ] || problem "expected 17 exports, found: $ordinals"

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
