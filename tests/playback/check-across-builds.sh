#!/bin/sh
# Recordings cross builds: a session recorded by one build (the host, 64-bit or 32-bit Windows
# under Wine) is played by every other, and the library's getters show frame for frame what
# they showed live. Needs the builds in BUILD_ROOT (build/host, build/win64, build/win32).
# Usage: check-across-builds.sh BUILD_ROOT [FRAMES]
set -u
root=$(cd "$1" && pwd) frames=${2:-12}
here=$(cd "$(dirname "$0")" && pwd)
work=$root/playback-across
rm -rf "$work" && mkdir "$work" || exit 1
export TORVEXA_WINEPREFIX
fail=0

# digests BUILD record|play FILE: runs the build's session_digests in its bin/, with the
# paths as that build sees them.
digests() {
  d_build=$1 d_mode=$2 d_name=$3
  d_bin=$root/$d_build/bin
  case $d_build in
    host)
      set -- "$d_bin/session_digests"
      d_recorder=recording-runtime/libKinect10.so d_simulator=./libKinect10.so
      d_file=$work/$d_name ;;
    *)
      TORVEXA_WINEPREFIX=$root/$d_build/wineprefix
      set -- "$here/../../cmake/wine-run.sh" "$d_bin/session_digests.exe"
      d_recorder='recording-runtime\Kinect10.dll' d_simulator='.\Kinect10.dll'
      d_file="..\\..\\playback-across\\$d_name" ;;
  esac
  # Under Wine a program may lose its wineserver as it starts (it says "wine client error"
  # and does nothing): such a run is tried once more. Any other failure stands.
  for d_try in 1 2; do
    if [ "$d_mode" = record ]; then
      (cd "$d_bin" && "$@" record "$d_recorder" "$d_simulator" "$d_file" "$frames")
    else
      (cd "$d_bin" && "$@" play "$d_simulator" "$d_file" "$frames")
    fi > "$work/said" 2> "$work/errors"
    grep -q "^wine client error" "$work/errors" || break
    echo "$d_build lost its wineserver; running it again" >&2
  done
  cat "$work/errors" >&2
  tr -d '\r' < "$work/said" | grep '^frame '
}

builds=""
for build in host win64 win32; do
  [ -d "$root/$build/bin" ] && builds="$builds $build"
done
for recorder in $builds; do
  case $recorder in
    host) runtime=$root/host/bin/recording-runtime/libKinect10.so ;;
    *) runtime=$root/$recorder/bin/recording-runtime/Kinect10.dll ;;
  esac
  if [ ! -f "$runtime" ]; then
    echo "$recorder: no recording runtime, records nothing"
    continue
  fi
  digests "$recorder" record "$recorder.tvx" > "$work/$recorder.live"
  if [ "$(wc -l < "$work/$recorder.live")" -ne "$frames" ]; then
    echo "FAIL: $recorder did not record $frames frames"; fail=1; continue
  fi
  for player in $builds; do
    [ "$player" = "$recorder" ] && continue
    digests "$player" play "$recorder.tvx" > "$work/$recorder.$player"
    if diff "$work/$recorder.live" "$work/$recorder.$player" > /dev/null; then
      echo "recorded by $recorder, played by $player: $frames frames the same"
    else
      echo "FAIL: recorded by $recorder, played by $player (< live, > played):"
      diff "$work/$recorder.live" "$work/$recorder.$player"
      fail=1
    fi
  done
done
[ $fail = 0 ] && rm -rf "$work"
exit $fail
