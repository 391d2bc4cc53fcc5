#!/usr/bin/env bash
# Runs a Windows program of the build under 32-bit Wine, headless and repeatable:
# one private prefix per build tree (created on first use), null graphics driver, no debug output.
set -eu
build=${WRAPPER_WINE_BUILD_DIR:-}
if [ -z "$build" ]; then
  # The program lives somewhere below the build tree; the tree is marked by CMakeCache.txt.
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  build=$d
fi
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEARCH=${WINEARCH:-win32}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY
if [ ! -f "$WINEPREFIX/.wrapper-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.wrapper-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.wrapper-ready"
  fi
  flock -u 9
fi
exec wine "$@"
