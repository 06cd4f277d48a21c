#!/bin/sh
# Runs a Windows program under Wine in a prefix of the build tree (TORVEXA_WINEPREFIX), so
# that tests never touch the user's own ~/.wine. The first run creates the prefix.
: "${WINEPREFIX:=${TORVEXA_WINEPREFIX:-$(pwd)/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask for a download.
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
