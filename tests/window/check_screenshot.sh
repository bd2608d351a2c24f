#!/bin/sh
# Runs the demo in a real window under a virtual X server and checks that the window shows,
# pixel for pixel, the picture that --screenshot writes of the same frame. The demo holds still
# for its first 180 frames: the engine is stopped as soon as the screenshot of frame 30 exists,
# and the X window is captured while nothing can change it.
# Usage: check_screenshot.sh QELMAR GAME_FOLDER (the demo: 640 x 480, "qelmar デモ")
set -u
# No sound card here: without a device the engine would stop at its "no sound" message box.
export SDL_AUDIODRIVER=dummy
qelmar=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the game: one instance runs per game folder, and other tests play the demo too.
cp -r "$game" "$work/game"
game=$work/game
timeout -k 5 90 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  qelmar=$1 game=$2 work=$3
  # No sound device (the message about it would hold the start), no window size of an earlier run.
  XDG_CONFIG_HOME="$work" SDL_AUDIODRIVER=dummy "$qelmar" --screenshot "30:$work/shot.png" "$game" & pid=$!
  for i in $(seq 1 600); do
    [ -f "$work/shot.png" ] && break
    sleep 0.05
  done
  kill -STOP $pid
  id=$(xwininfo -root -tree | grep "\"qelmar デモ\"" | awk "{print \$1}")
  [ -n "$id" ] && import -window "$id" "$work/window.png"
  kill -CONT $pid
  kill $pid
  wait $pid
  exit 0
' sh "$qelmar" "$game" "$work"
[ -f "$work/shot.png" ] || { echo "no screenshot was written"; exit 1; }
[ -f "$work/window.png" ] || { echo "the window could not be captured"; exit 1; }
convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
convert "$work/window.png" -depth 8 "rgb:$work/window.rgb"
identify "$work/shot.png" "$work/window.png"
if ! cmp -s "$work/shot.rgb" "$work/window.rgb"; then
  echo "the window differs from the screenshot in" \
    "$(compare -metric AE "$work/shot.png" "$work/window.png" null: 2>&1) pixels"
  exit 1
fi
echo "the window shows the screenshot's $(wc -c < "$work/shot.rgb") bytes"
