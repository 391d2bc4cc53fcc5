#!/usr/bin/env bash
# Runs a Windows program of the build under 32-bit Wine with real windows on an X display, for
# what needs pixels (pictures of windows): a private prefix of its own per build tree (created on
# first use) with the X11 graphics driver, no debug output. Without DISPLAY it starts a virtual
# 24-bit X server of its own for the run (xvfb-run) and waits, before that server goes, until
# Wine has finished with it.
set -eu
if [ -z "${DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "wine-x-run: no DISPLAY and no xvfb-run (Debian package xvfb)" >&2
    exit 125
  fi
  export WRAPPER_WINE_X_OWN_SERVER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=${WRAPPER_WINE_BUILD_DIR:-}
if [ -z "$build" ]; then
  # The program lives somewhere below the build tree; the tree is marked by CMakeCache.txt.
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  build=$d
fi
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix-x11}
export WINEARCH=${WINEARCH:-win32}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$WINEPREFIX/.wrapper-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.wrapper-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.wrapper-ready"
  fi
  flock -u 9
  exec 9>&-
fi
code=0
wine "$@" || code=$?
# The X server of this run goes when the script ends; Wine's processes must be gone by then.
if [ -n "${WRAPPER_WINE_X_OWN_SERVER:-}" ]; then wineserver -w || true; fi
exit $code
