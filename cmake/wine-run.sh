#!/usr/bin/env bash
# Runs a Windows program of the build under 32-bit Wine, headless and repeatable: one private
# prefix per build tree and graphics driver (created on first use), no debug output. The graphics
# driver is null unless WRAPPER_WINE_GRAPHICS names another (cmake/wine-x-run.sh: x11, for real
# windows on an X display). With WRAPPER_WINE_WAIT set the run waits until Wine has finished
# with the display before it returns (an X server that goes when the run ends).
#
# A program that crashes ends at once: the prefix's debugger shows no crash dialog (which a
# headless prefix never draws, so the program would wait for ever); it prints its backtrace and
# ends the program. The prefix is only ever made inside a build tree: a program outside one
# needs WRAPPER_WINE_BUILD_DIR (the tree whose prefix to use) or WINEPREFIX (a prefix of the
# caller's choosing).
set -eu
build=${WRAPPER_WINE_BUILD_DIR:-}
if [ -z "$build" ] && [ -z "${WINEPREFIX:-}" ]; then
  # The program lives somewhere below the build tree; the tree is marked by CMakeCache.txt.
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  if [ ! -f "$d/CMakeCache.txt" ]; then
    echo "wine-run: $1 is not inside a build tree (no CMakeCache.txt above it); set WRAPPER_WINE_BUILD_DIR to the build tree whose prefix to use, or WINEPREFIX" >&2
    exit 125
  fi
  build=$d
fi
graphics=${WRAPPER_WINE_GRAPHICS:-null}
if [ "$graphics" = null ]; then
  export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
  unset DISPLAY
else
  export WINEPREFIX=${WINEPREFIX:-$build/wineprefix-$graphics}
fi
export WINEARCH=${WINEARCH:-win32}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# .wrapper-ready: the prefix is made and has its graphics driver; .wrapper-no-crash-dialog: its
# debugger ends a crashed program without a dialog (prefixes made before that get it added).
if [ ! -f "$WINEPREFIX/.wrapper-ready" ] || [ ! -f "$WINEPREFIX/.wrapper-no-crash-dialog" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.wrapper-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.wrapper-ready"
  fi
  if [ ! -f "$WINEPREFIX/.wrapper-no-crash-dialog" ]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.wrapper-no-crash-dialog"
  fi
  flock -u 9
  exec 9>&-
fi
if [ -z "${WRAPPER_WINE_WAIT:-}" ]; then
  exec wine "$@"
fi
code=0
wine "$@" || code=$?
wineserver -w || true
exit $code
