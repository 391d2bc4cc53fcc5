#!/usr/bin/env bash
# Runs a native program of the build on an X display, for what needs real windows (an effect's
# X11 editor, pictures of windows): on DISPLAY when it is set, else on a virtual 24-bit X server
# of its own for the run (xvfb-run, Debian package xvfb).
set -eu
if [ -z "${DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "x-run: no DISPLAY and no xvfb-run (Debian package xvfb)" >&2
    exit 125
  fi
  # The search for a free server number starts at one of the process's own, so that runs started
  # together (ctest -j) seldom race for the same number.
  exec xvfb-run -a -n $((100 + $$ % 10000)) -s "-screen 0 1280x1024x24" "$@"
fi
exec "$@"
