#!/usr/bin/env bash
# Runs a Windows program of the build under 32-bit Wine with real windows on an X display, for
# what needs pixels (pictures of windows): cmake/wine-run.sh with the X11 graphics driver, in a
# prefix of its own. Without DISPLAY it starts a virtual 24-bit X server of its own for the run
# (xvfb-run), and the run waits, before that server goes, until Wine has finished with it.
set -eu
if [ -z "${DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "wine-x-run: no DISPLAY and no xvfb-run (Debian package xvfb)" >&2
    exit 125
  fi
  export WRAPPER_WINE_WAIT=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export WRAPPER_WINE_GRAPHICS=x11
exec "$(dirname "$0")/wine-run.sh" "$@"
