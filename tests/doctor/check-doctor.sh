#!/bin/sh
# Runs torvexa-doctor against the simulated runtime with each status setting, without a
# runtime, and with a runtime of the other bitness, and compares what it prints line by line
# with what each case must print. Paths, the bitness and frame rates are written as <path>,
# <bits> and N (a rate of 0 stays 0); the simulated Kinect10.dll's file version, which the
# doctor prints on Windows, as <version>.
# Usage: check-doctor.sh RUN DOCTOR HOSTKERNEL OTHER_RUNTIME WORK
#   RUN            the program that runs DOCTOR ("-" to run it directly; Wine for Windows)
#   HOSTKERNEL     the library the host's doctor needs beside it ("-" for none)
#   OTHER_RUNTIME  a runtime of the other bitness ("-" where there is none)
set -u
run=$1 doctor=$2 hostkernel=$3 other=$4 work=$5
# The copies must find only what their own folder holds.
unset LD_LIBRARY_PATH
if [ "$other" != - ] && [ ! -f "$other" ]; then
  echo "no runtime of the other bitness at $other (build it): that case is left out"
  other=-
fi
rm -rf "$work" && mkdir -p "$work"
failures=0 passes=0

normalise() {
  tr -d '\r' | sed -E \
    -e 's#^(runtime|library): [^ ]+#\1: <path>#' \
    -e 's#\(file version [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\)#(file version <version>)#' \
    -e 's#(library|the library) [^ ]+ (does not load|loads)#\1 <path> \2#' \
    -e 's#does not load \(.*\): the sensor#does not load (<error>): the sensor#' \
    -e 's#process: [^;]*(;|$)#process: <error>\1#' \
    -e 's#runtime \(error 193[^)]*\)#runtime (<error>)#' \
    -e 's#(64|32)-bit#<bits>-bit#g' \
    -e 's#[1-9][0-9]*/s#N/s#g'
}

# check NAME EXIT FOLDER SETTINGS [OPTION...]: runs the doctor copied in FOLDER (or the built
# one) with TORVEXA_SIMULATOR=SETTINGS and the options; standard input holds the lines it must
# print.
check() {
  name=$1 want_exit=$2 program=$3 settings=$4
  shift 4
  expected=$(cat)
  if [ "$run" = - ]; then
    actual=$(TORVEXA_SIMULATOR=$settings "$program" --seconds 1 "$@" 2>&1)
  else
    actual=$(cd "$(dirname "$program")" && TORVEXA_SIMULATOR=$settings "$run" "$program" --seconds 1 "$@" 2>&1)
  fi
  got_exit=$?
  actual=$(printf '%s\n' "$actual" | normalise)
  if [ "$actual" = "$expected" ] && [ "$got_exit" = "$want_exit" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $name: exit $got_exit (expected $want_exit)"
    printf '%s\n' "$expected" > "$work/expected" && printf '%s\n' "$actual" > "$work/actual"
    diff "$work/expected" "$work/actual"
  fi
}

# The Windows builds' simulated runtime has a version resource; the host has none.
if [ "$run" = - ]; then version=""; else version=" (file version <version>)"; fi
# The simulated runtime says which version it simulates (1.8.0.0 unless version= says
# otherwise), in both builds: its own file version is Torvexa's.
slots_line="runtime version: 1.8.0.0, simulated; it has the slots of 1.6 and later (the accelerometer, the infrared emitter's switch, the depth filter, the coordinate mapper)"
head="Torvexa doctor, <bits>-bit process
runtime: <path>$version
$slots_line"
library="library: <path> loads in this <bits>-bit process and exports the five functions"
started="sensors: 1
sensor 0: create 0x00000000 ok; status 0x00000000 ok, ready
sensor 0: initialize 0x00000000 ok
sensor 0: colour stream 0x00000000 ok
sensor 0: depth stream 0x00000000 ok
sensor 0: skeleton tracking 0x00000000 ok"
stamp="frameRate=30;stamp=1"

# What a default sensor of index I says of its controls, after its frames.
controls() {
  printf "%s\n" "sensor $1: unique id SIMULATED-SENSOR-$1, connection id USB\\VID_045E&PID_02C2\\7&SIMULATED&0&$1
sensor $1: near mode yes
sensor $1: seated tracking yes; near-range tracking yes
sensor $1: tilt 0 degrees (read only: the doctor never moves the motor)
sensor $1: accelerometer (0.00, -1.00, 0.00) g: the camera points level, the motor level: the sensor stands level"
}

check "a sensor that works" 0 "$doctor" "$stamp" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s
sensor 0: depth pixels: 100 % with a depth, 100 % with a player, 100 % mapped inside the colour image
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
$library
verdict: OK: sensor 0 delivers depth, colour and skeleton frames
END

# The size lockFrame reports for a depth frame: a frame of fewer than 640 × 480 × 2 = 614400
# bytes is counted but its pixels are not read (the simulated frame holds 0xA5A5, a depth and
# player 5, past the size it reports, so reading them would show 100 %). 400000 lies between
# the pixel count (307200) and the byte count, so it tells a check in pixels from one in bytes.
while IFS='|' read -r size shown; do
  check "a depth frame of $size bytes" 0 "$doctor" "$stamp;depth.size=$size" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s
sensor 0: depth pixels: $shown % with a depth, $shown % with a player, $shown % mapped inside the colour image
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
$library
verdict: OK: sensor 0 delivers depth, colour and skeleton frames
END
done <<TABLE
400000|0
307200|0
614399|0
614400|100
700000|100
TABLE

# The runtime's version and the sensor's controls, a setting at a time. Each row gives the
# lines that differ from a default sensor's, "-" keeping the default's: the version line
# (after "runtime version: "), then the sensor's ids, near mode, tracking, tilt and
# accelerometer lines (after "sensor 0: "). None changes the verdict. Whatever the version,
# the doctor must never call a slot the runtime lacks: the simulator reports such a call on
# standard error ("... has no such slot; the caller must check the version first").
default_controls=$(controls 0)
pick() {  # LINE NUMBER: the row's line, or the default's
  if [ "$1" = - ]; then printf '%s\n' "$default_controls" | sed -n "$2p"; else printf 'sensor 0: %s\n' "$1"; fi
}
# The table is a variable, not the loop's standard input: a program run under Wine inside the
# loop may read from the descriptors it inherits, and would eat the rows.
controls_table=$(cat <<TABLE
tilt=10|-|-|-|-|tilt 10 degrees (read only: the doctor never moves the motor)|accelerometer (0.00, -0.98, -0.17) g: the camera points 10 degrees up, the motor 10 degrees up: the sensor stands level
tilt=-5|-|-|-|-|tilt -5 degrees (read only: the doctor never moves the motor)|accelerometer (0.00, -1.00, 0.09) g: the camera points 5 degrees down, the motor 5 degrees down: the sensor stands level
version=1.5.0.0|1.5.0.0, simulated; older than 1.6: no accelerometer, infrared emitter switch, depth filter or coordinate mapper|-|-|-|-|accelerometer none: runtime 1.5.0.0 is older than 1.6
version=1.5.65535.0;tilt=10|1.5.65535.0, simulated; older than 1.6: no accelerometer, infrared emitter switch, depth filter or coordinate mapper|-|-|-|tilt 10 degrees (read only: the doctor never moves the motor)|accelerometer none: runtime 1.5.65535.0 is older than 1.6
version=1.6.0.0|1.6.0.0, simulated; it has the slots of 1.6 and later (the accelerometer, the infrared emitter's switch, the depth filter, the coordinate mapper)|-|-|-|-|-
version=2.0.0.0|2.0.0.0, simulated; it has the slots of 1.6 and later (the accelerometer, the infrared emitter's switch, the depth filter, the coordinate mapper)|-|-|-|-|-
model=console|-|-|near mode no: 0x8301000F not available on this hardware (the sensor made for the console lacks near mode)|seated tracking yes; near-range tracking no: 0x8301000F not available on this hardware (the sensor made for the console lacks near mode)|-|-
accelerometer=fail|-|-|-|-|-|accelerometer not read: 0x80004005 unknown
uniqueId.0=ABC-123;connectionId.0=USB port 3|-|unique id ABC-123, connection id USB port 3|-|-|-|-
TABLE
)
saved_ifs=$IFS
set -f
IFS='
'
for entry in $controls_table; do
  IFS='|' read -r row slots ids near tracking tilt accelerometer <<ROW
$entry
ROW
  IFS=$saved_ifs
  if [ "$slots" = - ]; then slots=$slots_line; else slots="runtime version: $slots"; fi
  check "the controls with $row" 0 "$doctor" "$stamp;$row" <<END
Torvexa doctor, <bits>-bit process
runtime: <path>$version
$slots
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s
sensor 0: depth pixels: 100 % with a depth, 100 % with a player, 100 % mapped inside the colour image
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(pick "$ids" 1)
$(pick "$near" 2)
$(pick "$tracking" 3)
$(pick "$tilt" 4)
$(pick "$accelerometer" 5)
$library
verdict: OK: sensor 0 delivers depth, colour and skeleton frames
END
  if printf '%s\n' "$actual" | grep -q "has no such slot"; then
    failures=$((failures + 1))
    echo "FAIL the controls with $row: a slot the runtime lacks was called"
  else
    passes=$((passes + 1))
  fi
done
IFS=$saved_ifs
set +f

# A runtime that blocks inside a call for good: the doctor says which call, and ends.
for call in getSensorCount createSensorByIndex initialize; do
  case $call in
    getSensorCount) before="" ;;
    createSensorByIndex) before="
sensors: 1" ;;
    initialize) before="
sensors: 1
sensor 0: create 0x00000000 ok; status 0x00000000 ok, ready" ;;
  esac
  check "a runtime that hangs in $call" 1 "$doctor" "hang=$call" <<END
$head$before
stuck: $call did not return within 10 s: the runtime hangs in it
verdict: NOT OK: the runtime does not return from $call; unplug the sensor and plug it in again, restart the computer, or reinstall the sensor's runtime
END
done

# Every status a sensor that cannot start reports, as its getStatus answer.
while IFS='|' read -r setting decoded; do
  check "status $setting" 1 "$doctor" "$stamp;status.0=$setting" <<END
$head
sensors: 1
sensor 0: create 0x00000000 ok; status $decoded
$library
verdict: NOT OK: no sensor is ready (sensor 0: status $decoded)
END
done <<TABLE
notConnected|0x8007048F not connected: plug the sensor into a USB port and its power supply into the mains
notReady|0x80070015 not ready: wait a moment, or unplug the sensor and plug it in again
alreadyInitialized|0x800704DF already initialised: another program, or another object of this one, holds the sensor; close it
initialising|0x03010001 still initialising (not an error): try again in a few seconds
noFrame|0x83010001 no frame data: the sensor sent nothing yet
notGenuine|0x83010006 not a genuine sensor
insufficientBandwidth|0x83010007 not enough USB bandwidth: use another USB port or controller, away from cameras and disks
notSupported|0x83010008 not supported by this runtime
inUse|0x83010009 in use by another program: close that program
hubDisconnected|0x83010014 the sensor's hub is no longer connected: check the USB cable
partlyConnected|0x83010015 some part of the sensor is not connected: check its cables, or unplug it and plug it in again
notPowered|0x8301027F not powered: the hub and the motor are connected but the camera is not; plug in the sensor's power supply
badIndex|0x83010585 bad index: no sensor at this index
0x12345678|0x12345678 unknown
TABLE

check "the second sensor is ready" 0 "$doctor" "$stamp;sensors=2;create.0=inUse" <<END
$head
sensors: 2
sensor 0: create 0x83010009 in use by another program: close that program
sensor 1: create 0x00000000 ok; status 0x00000000 ok, ready
sensor 1: initialize 0x00000000 ok
sensor 1: colour stream 0x00000000 ok
sensor 1: depth stream 0x00000000 ok
sensor 1: skeleton tracking 0x00000000 ok
sensor 1: frames in 1 s: depth N/s, colour N/s, skeleton N/s
sensor 1: depth pixels: 100 % with a depth, 100 % with a player, 100 % mapped inside the colour image
sensor 1: skeleton slots: at most 6 tracked and 0 by position only
$(controls 1)
$library
verdict: OK: sensor 1 delivers depth, colour and skeleton frames
END

check "no sensor" 1 "$doctor" "$stamp;sensors=0" <<END
$head
sensors: 0
$library
verdict: NOT OK: no sensor is attached
END

check "the count fails" 1 "$doctor" "$stamp;countStatus=fail" <<END
$head
sensors: the count failed: 0x80004005 unknown
$library
verdict: NOT OK: the runtime cannot count its sensors
END

check "a create without a sensor" 1 "$doctor" "$stamp;create.0=null" <<END
$head
sensors: 1
sensor 0: create 0x00000000 ok but no sensor handed back
$library
verdict: NOT OK: no sensor is ready (sensor 0: create 0x00000000 ok but no sensor handed back)
END

check "initialize fails" 1 "$doctor" "$stamp;initialize=alreadyInitialized" <<END
$head
sensors: 1
sensor 0: create 0x00000000 ok; status 0x00000000 ok, ready
sensor 0: initialize 0x800704DF already initialised: another program, or another object of this one, holds the sensor; close it
$library
verdict: NOT OK: sensor 0 does not initialize: 0x800704DF already initialised: another program, or another object of this one, holds the sensor; close it
END

# The colour stream's event stays set while no frame comes: the doctor must not hang.
check "a stuck colour stream" 1 "$doctor" "$stamp;color.fetch=fail" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour 0/s, skeleton N/s
sensor 0: depth pixels: 100 % with a depth, 100 % with a player, 100 % mapped inside the colour image
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
$library
verdict: NOT OK: sensor 0 started, but no colour frames came in 1 s
END

# The doctor alone in a folder: no runtime, no library.
mkdir -p "$work/alone"
cp "$doctor" "$work/alone/"
[ "$hostkernel" = - ] || cp "$hostkernel" "$work/alone/"
alone=$work/alone/$(basename "$doctor")
check "no runtime" 1 "$alone" "" <<END
Torvexa doctor, <bits>-bit process
runtime: <path> does not load (<error>): the sensor runtime is not installed, or not for <bits>-bit programs; install it, or use the simulated sensor
library: <path> does not load in this <bits>-bit process: <error>
verdict: NOT OK: the sensor runtime is not installed; but the library <path> does not load in this <bits>-bit process: <error>
END

if [ "$other" != - ]; then
  mkdir -p "$work/other"
  cp "$doctor" "$other" "$work/other/"
  check "a runtime of the other bitness" 1 "$work/other/$(basename "$doctor")" "" <<END
Torvexa doctor, <bits>-bit process
runtime: <path> is built for the other bitness: this <bits>-bit process needs the <bits>-bit runtime (<error>)
library: <path> does not load in this <bits>-bit process: <error>
verdict: NOT OK: the sensor runtime is built for the other bitness; but the library <path> does not load in this <bits>-bit process: <error>
END
fi

# A module that is not the sensor runtime, though it loads (Windows' version.dll even exports
# functions at ordinals 5 and 6): refused before anything of it is called.
if [ "$run" = - ]; then
  stranger=$hostkernel runtime_name=libKinect10.so
else
  stranger='C:\windows\system32\version.dll' runtime_name=Kinect10.dll
fi
check "a module that is not the runtime" 1 "$doctor" "" --runtime "$stranger" <<END
Torvexa doctor, <bits>-bit process
runtime: <path> is not the sensor runtime: its file is not named $runtime_name; give the path of one, or leave --runtime out
$library
verdict: NOT OK: the runtime given is not the sensor runtime
END

# --runtime with a bare file name takes the file in the current folder (the host's loader
# would look only in its own folders, and find the doctor's neighbour instead).
if [ "$run" = - ]; then
  mkdir -p "$work/bare"
  cp "$(dirname "$doctor")/libKinect10.so" "$hostkernel" "$work/bare/"
  said=$(cd "$work/bare" && TORVEXA_SIMULATOR=sensors=0 "$doctor" --seconds 1 --runtime libKinect10.so 2>&1)
  if printf '%s\n' "$said" | grep -qx "runtime: ./libKinect10.so"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL --runtime libKinect10.so did not take the current folder's:"
    printf '%s\n' "$said"
  fi
fi

# A skeleton stream that never delivers is a sensor that does not work.
check "a silent skeleton stream" 1 "$doctor" "$stamp;skeleton.fetch=fail" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton 0/s
sensor 0: depth pixels: 100 % with a depth, 100 % with a player, 100 % mapped inside the colour image
$(controls 0)
$library
verdict: NOT OK: sensor 0 started, but no skeleton frames came in 1 s
END

# At most 64 indices are asked, whatever count the runtime reports; an option without its
# value is a usage error.
expect_line() {  # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $1: expected $2, got $3"
  fi
}
if [ "$run" = - ]; then
  said=$(TORVEXA_SIMULATOR="sensors=70;status.0=notReady;frameRate=30" "$doctor" --seconds 1 2>&1)
  expect_line "creates of a runtime that counts 70 sensors" 64 \
    "$(printf '%s\n' "$said" | grep -c '^sensor [0-9]*: create')"
  "$doctor" --seconds > "$work/usage" 2>&1
  expect_line "--seconds without its value, exit" 2 $?
  expect_line "--seconds without its value" "usage: torvexa-doctor [--runtime FILE] [--library FILE] [--seconds 1-60]" \
    "$(cat "$work/usage")"
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
