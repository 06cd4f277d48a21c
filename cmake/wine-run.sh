#!/bin/sh
# Runs a Windows program under Wine in a prefix kept next to the build tree, so that tests
# never touch the user's own ~/.wine. The first run creates the prefix.
: "${WINEPREFIX:=${TORVEXA_WINEPREFIX:-$(pwd)/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
exec wine "$@"
