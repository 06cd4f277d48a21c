#!/bin/sh
# Runs torvexa-doctor against the simulated runtime with each status setting, without a
# runtime, and with a runtime of the other bitness, and compares what it prints line by line
# with what each case must print. Paths, the bitness and frame rates are written as <path>,
# <bits> and N (a rate of 0 stays 0), and so are the counts of frames the library cannot use;
# the simulated Kinect10.dll's file version, which the doctor prints on Windows, as <version>.
# Usage: check-doctor.sh RUN DOCTOR HOSTKERNEL OTHER_RUNTIME WORK
#   RUN            the program that runs DOCTOR ("-" to run it directly; Wine for Windows)
#   HOSTKERNEL     the library the host's doctor needs beside it ("-" for none)
#   OTHER_RUNTIME  a runtime of the other bitness ("-" where there is none)
set -u
run=$1 doctor=$2 hostkernel=$3 other=$4 work=$5
# The copies must find only what their own folder holds.
unset LD_LIBRARY_PATH
# Wine decodes the environment (the sensors' ids in TORVEXA_SIMULATOR) in the locale's
# character set: UTF-8, as the ids are written here.
export LC_ALL=C.UTF-8
if [ "$other" != - ] && [ ! -f "$other" ]; then
  echo "no runtime of the other bitness at $other (build it): that case is left out"
  other=-
fi
rm -rf "$work" && mkdir -p "$work"
failures=0 passes=0

normalise() {
  # Wine's own lines when it makes its prefix on the first run are not the doctor's; a 32-bit
  # JVM looks the natives up by their decorated names (_NAME@8), which the doctor names.
  tr -d '\r' | sed -E \
    -e '/^wine: /d' \
    -e 's#_(Java_[A-Za-z0-9_]+)@8#\1#g' \
    -e 's#^(runtime|library): [^ ]+[^ :]#\1: <path>#' \
    -e 's#\(file version [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\)#(file version <version>)#' \
    -e 's#(library|the library) [^ ]+ (does not load|loads|lacks|is not there)#\1 <path> \2#' \
    -e 's#does not load \(.*\): the sensor#does not load (<error>): the sensor#' \
    -e 's#process: (error [0-9]+|/)[^;]*(;|$)#process: <error>\2#' \
    -e 's#which is not found \([^)]*\)#which is not found (<error>)#' \
    -e 's#runtime \(error 193[^)]*\)#runtime (<error>)#' \
    -e 's#(64|32)-bit#<bits>-bit#g' \
    -e 's#library/windows(64|32)/#library/windows<bits>/#g' \
    -e 's#[1-9][0-9]*/s#N/s#g' \
    -e 's#use: [1-9][0-9]* of [1-9][0-9]* \(#use: N of N (#'
}

# check NAME EXIT PROGRAM SETTINGS [OPTION...]: runs the doctor PROGRAM (the built one or a
# copy) with TORVEXA_SIMULATOR=SETTINGS and the options; standard input holds the lines it must
# print. Leaves what it printed in $raw, and normalised in $actual.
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
  # Windows' error texts stand for the file by "%1"; the doctor puts its name there.
  case $actual in *%1*) failures=$((failures + 1)); echo "FAIL $name: a %1 left in: $actual" ;; esac
  raw=$actual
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

# Frames that come but that the library cannot show: a lock that fails, one without an address
# or with a pitch of 0 (the library's "no image"), or a size short of a whole image (614400
# bytes of depth, 1228800 of colour; the library skips a short colour frame and draws only the
# part there is of a short depth frame). A stream none of whose frames it can use leaves the
# program's image black: NOT OK. A short depth frame's pixels are not read (the simulated frame
# holds 0xA5A5, a depth and player 5, past the size it reports, so reading them would show
# 100 %). 400000 lies between the pixel count (307200) and the byte count, so it tells a check
# in pixels from one in bytes. Each row: the setting, the lines for the depth pixels (or "-"
# for none), the unusable frames (or nothing) and the verdict's problem (nothing: OK); "@@"
# parts two lines of a field.
depth_pixels="sensor 0: depth pixels: 100 % with a depth, 100 % with a player, 100 % mapped inside the colour image"
reinstall="reinstall the Kinect for Windows runtime 1.8: a runtime that hands out such frames is damaged, or not the sensor's"
unspecified="0x80004005 unspecified failure: unplug the sensor and plug it in again; if that does not help, check that the system lists it as a device, and reinstall the Kinect for Windows runtime 1.8"
depth_black="in a program the depth image stays black and the player mask empty"
colour_black="in a program the colour image and the player mask stay black"
frames_table=$(cat <<TABLE
depth.size=100|-|depth frames the library cannot use: N of N (lockFrame reports 100 bytes, less than a whole 640 x 480 image's 614400)|sensor 0 sends depth frames that the library cannot use (depth: lockFrame reports 100 bytes, less than a whole 640 x 480 image's 614400): $depth_black; $reinstall
depth.size=400000|-|depth frames the library cannot use: N of N (lockFrame reports 400000 bytes, less than a whole 640 x 480 image's 614400)|sensor 0 sends depth frames that the library cannot use (depth: lockFrame reports 400000 bytes, less than a whole 640 x 480 image's 614400): $depth_black; $reinstall
depth.size=307200|-|depth frames the library cannot use: N of N (lockFrame reports 307200 bytes, less than a whole 640 x 480 image's 614400)|sensor 0 sends depth frames that the library cannot use (depth: lockFrame reports 307200 bytes, less than a whole 640 x 480 image's 614400): $depth_black; $reinstall
depth.size=614399|-|depth frames the library cannot use: N of N (lockFrame reports 614399 bytes, less than a whole 640 x 480 image's 614400)|sensor 0 sends depth frames that the library cannot use (depth: lockFrame reports 614399 bytes, less than a whole 640 x 480 image's 614400): $depth_black; $reinstall
depth.size=614400|$depth_pixels||
depth.size=700000|$depth_pixels||
depth.lock=fail|-|depth frames the library cannot use: N of N (lockFrame fails: $unspecified)|sensor 0 sends depth frames that the library cannot use (depth: lockFrame fails: $unspecified): $depth_black
depth.pitch=0|-|depth frames the library cannot use: N of N (lockFrame reports a pitch of 0, no image)|sensor 0 sends depth frames that the library cannot use (depth: lockFrame reports a pitch of 0, no image): $depth_black; $reinstall
color.lock=fail|$depth_pixels|colour frames the library cannot use: N of N (lockFrame fails: $unspecified)|sensor 0 sends colour frames that the library cannot use (colour: lockFrame fails: $unspecified): $colour_black
color.size=1228799|$depth_pixels|colour frames the library cannot use: N of N (lockFrame reports 1228799 bytes, less than a whole 640 x 480 image's 1228800)|sensor 0 sends colour frames that the library cannot use (colour: lockFrame reports 1228799 bytes, less than a whole 640 x 480 image's 1228800): $colour_black; $reinstall
color.size=1228800|$depth_pixels||
color.pitch=0|$depth_pixels|colour frames the library cannot use: N of N (lockFrame reports a pitch of 0, no image)|sensor 0 sends colour frames that the library cannot use (colour: lockFrame reports a pitch of 0, no image): $colour_black; $reinstall
depth.size=100;color.lock=fail|-|depth frames the library cannot use: N of N (lockFrame reports 100 bytes, less than a whole 640 x 480 image's 614400)@@colour frames the library cannot use: N of N (lockFrame fails: $unspecified)|sensor 0 sends depth and colour frames that the library cannot use (depth: lockFrame reports 100 bytes, less than a whole 640 x 480 image's 614400; colour: lockFrame fails: $unspecified): $depth_black, and the colour image and the player mask stay black; $reinstall
TABLE
)
saved_ifs=$IFS
set -f
IFS='
'
for entry in $frames_table; do
  IFS=$saved_ifs
  IFS='|' read -r row pixels unusable problem <<ROW
$entry
ROW
  # "@@" parts the lines of a row's field.
  unusable=$(printf '%s\n' "$unusable" | sed 's/@@/\nsensor 0: /g')
  if [ -z "$problem" ]; then
    want=0 verdict="verdict: OK: sensor 0 delivers depth, colour and skeleton frames"
  else
    want=1 verdict="verdict: NOT OK: $problem"
  fi
  expected_frames="$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s"
  [ -z "$unusable" ] || expected_frames="$expected_frames
sensor 0: $unusable"
  [ "$pixels" = - ] || expected_frames="$expected_frames
$pixels"
  check "frames with $row" $want "$doctor" "$stamp;$row" <<END
$expected_frames
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
$library
$verdict
END
done
IFS=$saved_ifs
set +f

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
model=console|-|-|near mode no: 0x8301000F not available on this hardware (the sensor made for the console lacks near mode); a Kinect for Windows sensor has it|seated tracking yes; near-range tracking no: 0x8301000F not available on this hardware (the sensor made for the console lacks near mode); a Kinect for Windows sensor has it|-|-
accelerometer=fail|-|-|-|-|-|accelerometer not read: $unspecified
uniqueId.0=ABC-123;connectionId.0=USB port 3|-|unique id ABC-123, connection id USB port 3|-|-|-|-
uniqueId.0=Zoë-センサー-😀;connectionId.0=USB\\Ü 3|-|unique id Zoë-センサー-😀, connection id USB\\Ü 3|-|-|-|-
accelerometer.offset=2|-|-|-|-|-|accelerometer (0.00, -1.00, -0.03) g: the camera points 2 degrees up, the motor level: the sensor stands level
accelerometer.offset=3|-|-|-|-|-|accelerometer (0.00, -1.00, -0.05) g: the camera points 3 degrees up, the motor level: the sensor stands 3 degrees up; put it on a level surface
accelerometer.offset=-3|-|-|-|-|-|accelerometer (0.00, -1.00, 0.05) g: the camera points 3 degrees down, the motor level: the sensor stands 3 degrees down; put it on a level surface
tilt=10;accelerometer.offset=-6|-|-|-|-|tilt 10 degrees (read only: the doctor never moves the motor)|accelerometer (0.00, -1.00, -0.07) g: the camera points 4 degrees up, the motor 10 degrees up: the sensor stands 6 degrees down; put it on a level surface
tilt=-20;accelerometer.offset=-30|-|-|-|-|tilt -20 degrees (read only: the doctor never moves the motor)|accelerometer (0.00, -0.64, 0.77) g: the camera points 50 degrees down, the motor 20 degrees down: the sensor stands 30 degrees down; put it on a level surface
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

# Every status a sensor that cannot start reports, as its getStatus answer, in words with what
# to do.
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
noFrame|0x83010001 no frame data: the sensor sent nothing yet; wait a moment, or unplug the sensor and plug it in again
notGenuine|0x83010006 not a genuine sensor: the runtime takes only a genuine Kinect sensor; plug one in, with its own power supply
insufficientBandwidth|0x83010007 not enough USB bandwidth: use another USB port or controller, away from cameras and disks
notSupported|0x83010008 not supported by this runtime: install the Kinect for Windows runtime 1.8, or use the simulated sensor
inUse|0x83010009 in use by another program: close that program
hubDisconnected|0x83010014 the sensor's hub is no longer connected: check the USB cable
partlyConnected|0x83010015 some part of the sensor is not connected: check its cables, or unplug it and plug it in again
notPowered|0x8301027F not powered: the hub and the motor are connected but the camera is not; plug in the sensor's power supply
badIndex|0x83010585 bad index: no sensor at this index; it was unplugged: plug it in again
fail|$unspecified
0x80004001|0x80004001 not implemented by this runtime: it is older than the call, or not the sensor's runtime; install the Kinect for Windows runtime 1.8
0x80070057|0x80070057 invalid argument: the runtime refuses a call made as its documentation says; reinstall the Kinect for Windows runtime 1.8
0x12345678|0x12345678 unknown, a status the runtime does not document: unplug the sensor and plug it in again; if that does not help, reinstall the Kinect for Windows runtime 1.8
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
verdict: NOT OK: no sensor is attached; plug the sensor into a USB port and its power supply into the mains, check that the system lists it as a device (Kinect for Windows in the Device Manager; if it is not there, install the Kinect for Windows runtime 1.8), or use the simulated sensor
END

# A create that fails, as the first status of a sensor: in words with what to do.
check "a create that fails" 1 "$doctor" "$stamp;create.0=fail" <<END
$head
sensors: 1
sensor 0: create $unspecified
$library
verdict: NOT OK: no sensor is ready (sensor 0: create $unspecified)
END

check "the count fails" 1 "$doctor" "$stamp;countStatus=fail" <<END
$head
sensors: the count failed: $unspecified
$library
verdict: NOT OK: the runtime cannot count its sensors: $unspecified
END

check "a create without a sensor" 1 "$doctor" "$stamp;create.0=null" <<END
$head
sensors: 1
sensor 0: create 0x00000000 ok but no sensor handed back: the runtime is broken; reinstall the Kinect for Windows runtime 1.8
$library
verdict: NOT OK: no sensor is ready (sensor 0: create 0x00000000 ok but no sensor handed back: the runtime is broken; reinstall the Kinect for Windows runtime 1.8)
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
verdict: NOT OK: sensor 0 started, but no colour frames came in 1 s; unplug the sensor and plug it in again, and close any other program that uses it
END

# The doctor alone in a folder: no runtime, no library. The library's folder in the
# distribution, for what the doctor tells to take.
if [ "$run" = - ]; then
  runtime_name=libKinect10.so library_name=libTorvexa.so folder=library/linux64/
else
  runtime_name=Kinect10.dll library_name=Torvexa.dll folder='library/windows<bits>/'
fi
install="install the Kinect for Windows runtime 1.8, or use the simulated sensor (--runtime with the path of its $runtime_name; in a program, the system property torvexa.runtime)"
mkdir -p "$work/alone"
cp "$doctor" "$work/alone/"
[ "$hostkernel" = - ] || cp "$hostkernel" "$work/alone/"
alone=$work/alone/$(basename "$doctor")
not_installed="runtime: <path> does not load (<error>): the sensor runtime is not installed, or not for <bits>-bit programs; install it, or use the simulated sensor"
no_library="run the doctor from the folder of the library it checks (the distribution's $folder), or give --library the library's path"
check "no runtime, no library" 1 "$alone" "" <<END
Torvexa doctor, <bits>-bit process
$not_installed
library: <path>: no such file
verdict: NOT OK: the sensor runtime is not installed; $install; besides, the library <path> is not there; $no_library
END

# The library beside the doctor, but no runtime: the library cannot load for want of it, which
# is one problem, the runtime's.
mkdir -p "$work/norun"
cp "$doctor" "$(dirname "$doctor")/$library_name" "$work/norun/"
[ "$hostkernel" = - ] || cp "$hostkernel" "$work/norun/"
check "no runtime beside the library" 1 "$work/norun/$(basename "$doctor")" "" <<END
Torvexa doctor, <bits>-bit process
$not_installed
library: <path> does not load in this <bits>-bit process: it imports $runtime_name, which is not found (<error>)
verdict: NOT OK: the sensor runtime is not installed, so $library_name, which imports it, cannot load either; $install
END

# A library that is not there, or of the other bitness, or that is not Torvexa's, with a
# sensor that works: the program cannot start, NOT OK.
works="(the sensor itself works: sensor 0 delivers depth, colour and skeleton frames)"
check "--library that is not there" 1 "$doctor" "$stamp" --library "$work/nowhere/$library_name" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s
$depth_pixels
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
library: <path>: no such file
verdict: NOT OK: the library <path> is not there; $no_library $works
END
if [ "$run" = - ]; then stranger_library=$hostkernel; else stranger_library='C:\windows\system32\version.dll'; fi
check "--library that is not Torvexa's" 1 "$doctor" "$stamp" --library "$stranger_library" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s
$depth_pixels
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
library: <path> loads but lacks Java_torvexa_Torvexa_init Java_torvexa_Torvexa_Nui_1GetImage Java_torvexa_Torvexa_Nui_1GetDepth Java_torvexa_Torvexa_Nui_1GetMask Java_torvexa_Torvexa_getFigure
verdict: NOT OK: the library <path> lacks Java_torvexa_Torvexa_init Java_torvexa_Torvexa_Nui_1GetImage Java_torvexa_Torvexa_Nui_1GetDepth Java_torvexa_Torvexa_Nui_1GetMask Java_torvexa_Torvexa_getFigure; it is not Torvexa's library, or not of this version: use the one of the distribution's $folder $works
END

# --runtime naming a file that is not there is no runtime to install.
check "--runtime that is not there" 1 "$doctor" "" --runtime "$work/nowhere/$runtime_name" <<END
Torvexa doctor, <bits>-bit process
runtime: <path>: no such file
$library
verdict: NOT OK: the runtime given is not there; give --runtime the path of a $runtime_name, or leave it out to take the one the system finds
END

if [ "$other" != - ]; then
  other_bitness="it is built for the other bitness: a <bits>-bit program (a <bits>-bit JVM) needs the <bits>-bit library, from the distribution's $folder"
  mkdir -p "$work/other"
  cp "$doctor" "$other" "$work/other/"
  check "a runtime of the other bitness" 1 "$work/other/$(basename "$doctor")" "" <<END
Torvexa doctor, <bits>-bit process
runtime: <path> is built for the other bitness: this <bits>-bit process needs the <bits>-bit runtime (<error>)
library: <path>: no such file
verdict: NOT OK: the sensor runtime is built for the other bitness; a <bits>-bit program needs the <bits>-bit runtime, which the Kinect for Windows runtime 1.8 installs beside the other; for a program of the other bitness use the doctor of that bitness; besides, the library <path> is not there; $no_library
END
  # The library of the other build, beside its runtime: it cannot load in this process, and
  # the system's words for it ("Bad EXE format for %1" under Wine) name the file.
  check "a library of the other bitness" 1 "$doctor" "$stamp" --library "$(dirname "$other")/$library_name" <<END
$head
$started
sensor 0: frames in 1 s: depth N/s, colour N/s, skeleton N/s
$depth_pixels
sensor 0: skeleton slots: at most 6 tracked and 0 by position only
$(controls 0)
library: <path> does not load in this <bits>-bit process: <error>; it is built for the other bitness
verdict: NOT OK: the library <path> does not load in this <bits>-bit process: <error>; $other_bitness $works
END
  case $raw in
    *"$(basename "$(dirname "$(dirname "$other")")")"*"$library_name; it is built"*) passes=$((passes + 1)) ;;
    *) failures=$((failures + 1)); echo "FAIL a library of the other bitness: its file is not named in the error: $raw" ;;
  esac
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
verdict: NOT OK: the runtime given is not the sensor runtime; give --runtime the path of a $runtime_name, or leave it out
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
verdict: NOT OK: sensor 0 started, but no skeleton frames came in 1 s; unplug the sensor and plug it in again, and close any other program that uses it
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
# --help and -h: the usage and what the options mean, on standard output, exit 0.
for option in --help -h; do
  if [ "$run" = - ]; then
    "$doctor" $option > "$work/help" 2> "$work/help-errors"
  else
    (cd "$(dirname "$doctor")" && "$run" "$doctor" $option > "$work/help" 2> "$work/help-errors")
  fi
  expect_line "$option, exit" 0 $?
  expect_line "$option, its first line" "usage: torvexa-doctor [--runtime FILE] [--library FILE] [--seconds 1-60]" \
    "$(head -n 1 "$work/help" | tr -d '\r')"
  expect_line "$option, the options it explains" 4 "$(grep -c '^  --' "$work/help")"
  expect_line "$option, on standard error" "" "$(cat "$work/help-errors")"
done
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
