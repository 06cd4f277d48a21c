#!/bin/sh
# Installs, from Debian's packages, everything the build and the tests need: the host
# toolchain, the MinGW-w64 cross compilers, Wine (64- and 32-bit), OpenJDK 17 (with the
# window toolkit and a font, for the viewer), JUnit 5, GoogleTest and Google Benchmark, zip
# and unzip for the distribution, Xvfb for the viewer's window test, clang with its sanitizer
# and libFuzzer runtimes for the fuzz targets, and Processing's core to run the example
# sketches against, and zlib (for the host and for both MinGW builds) for recordings. Does
# nothing when all of it is already there.
# With --demo, only what tools/demo.sh needs.
set -eu
packages="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless openjdk-17-jre fonts-dejavu-core junit5 zip unzip xauth
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64
  wine wine64 wine32:i386 xvfb clang libclang-rt-14-dev libprocessing-core-java
  zlib1g-dev libz-mingw-w64-dev"
if [ "${1:-}" = --demo ]; then
  packages="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
    openjdk-17-jdk-headless openjdk-17-jre fonts-dejavu-core junit5 unzip xauth xvfb zlib1g-dev"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
# Wine's 32-bit half comes from the i386 architecture.
case $missing in *:i386*) $sudo dpkg --add-architecture i386 ;; esac
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
