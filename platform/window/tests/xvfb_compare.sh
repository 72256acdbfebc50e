#!/bin/sh
# Draws the test scene headless and in a real window on a virtual X server; what the window
# reads back must have the same RGB as the headless frame.
#   xvfb_compare.sh <scene-binary> [dir to keep the two PNGs in]
set -eu
unset QEL_DUMP QEL_CONTROL
scene=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # the scene program's log goes here

QEL_HEADLESS=1 "$scene" "$work/headless.png"
env -u QEL_HEADLESS -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$scene" --windowed "$work/window.png"
if [ $# -ge 2 ]; then
  cp "$work/headless.png" "$work/window.png" "$2"/
fi
"$scene" --compare "$work/headless.png" "$work/window.png"
