#!/bin/sh
# Runs the demo in a real window under a virtual X server of 1920 x 1080 with a window manager
# (openbox), its keys pressed through scripted input: W opens the second window, which appears
# with its title; both windows show, pixel for pixel, the screenshots of the same frame (the demo
# holds still for its first 180 frames, and the engine is stopped while they are captured); F11
# puts the main window in fullscreen, 1920 x 1080 at (0, 0), and F11 again brings it back at
# 640 x 480 in its former place.
# With "slow-manager", the window manager is held still over both F11 presses (as on a loaded
# machine): it follows them late, and the window must still end at 640 x 480.
# Usage: check_windows.sh QELMAR GAME_FOLDER (the demo) [slow-manager]
set -u
qelmar=$1
game=$2
slow=${3:-}
command -v openbox >/dev/null || { echo "skipped: no openbox (scripts/install-deps installs it)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the game: one instance runs per game folder, and other tests play the demo too.
cp -r "$game" "$work/game"
game=$work/game
cat > "$work/input.txt" <<INPUT
5 key-down 0x57
6 key-up 0x57
60 key-down 0x7A
61 key-up 0x7A
200 key-down 0x7A
201 key-up 0x7A
INPUT
timeout -k 5 120 xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
  qelmar=$1 game=$2 work=$3 slow=$4
  main="\"qelmar デモ\"" second="\"qelmar デモ：二つ目の窓\""
  openbox >/dev/null 2>&1 & wm=$!
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  # No window size of an earlier run, and no sound device needed.
  XDG_CONFIG_HOME="$work" SDL_AUDIODRIVER=dummy "$qelmar" --input "$work/input.txt" --screenshot "30:$work/main.png" \
    --screenshot "30,1:$work/second.png" "$game" & pid=$!
  for i in $(seq 1 600); do
    [ -f "$work/main.png" ] && [ -f "$work/second.png" ] && break
    sleep 0.05
  done
  if [ -n "$slow" ]; then
    # Frame 200 comes about 3 s after frame 30.
    kill -STOP $wm
    sleep 4
    kill -CONT $wm
    sleep 1
    xwininfo -root -tree | grep -F "$main" | grep " 640x480+" > "$work/windowed"
    xwininfo -root -tree | grep -F "qelmar" > "$work/last.txt"
    kill $pid
    wait $pid
    exit 0
  fi
  kill -STOP $pid
  xwininfo -root -tree > "$work/tree.txt"
  for name in main second; do
    eval title=\$$name
    id=$(grep -F "$title" "$work/tree.txt" | awk "{print \$1}" | head -n 1)
    [ -n "$id" ] && import -window "$id" "$work/$name-window.png"
  done
  kill -CONT $pid
  # Fullscreen, then a window again.
  for i in $(seq 1 200); do
    xwininfo -root -tree | grep -F "$main" | grep -q " 1920x1080+.* +0+0" && { touch "$work/fullscreen"; break; }
    sleep 0.05
  done
  for i in $(seq 1 200); do
    xwininfo -root -tree | grep -F "$main" | grep " 640x480+" > "$work/windowed" && break
    sleep 0.05
  done
  xwininfo -root -tree | grep -F "qelmar" > "$work/last.txt"
  kill $pid
  wait $pid
  exit 0
' sh "$qelmar" "$game" "$work" "$slow"
status=0
if [ -n "$slow" ]; then
  [ -s "$work/windowed" ] && { echo "the main window ended at 640x480"; exit 0; }
  echo "the main window did not end at 640x480"; cat "$work/last.txt"; exit 1
fi
grep -F "qelmar デモ：二つ目の窓" "$work/tree.txt" || { echo "no second window titled qelmar デモ：二つ目の窓"; status=1; }
for name in main second; do
  if [ ! -f "$work/$name.png" ] || [ ! -f "$work/$name-window.png" ]; then
    echo "the $name window: no screenshot, or it could not be captured"
    status=1
    continue
  fi
  convert "$work/$name.png" -depth 8 "rgb:$work/$name.rgb"
  convert "$work/$name-window.png" -depth 8 "rgb:$work/$name-window.rgb"
  if cmp -s "$work/$name.rgb" "$work/$name-window.rgb"; then
    echo "the $name window shows the screenshot's $(wc -c < "$work/$name.rgb") bytes"
  else
    identify "$work/$name.png" "$work/$name-window.png"
    echo "the $name window differs from the screenshot"
    status=1
  fi
done
[ -f "$work/fullscreen" ] || { echo "the main window never covered the screen (1920x1080 at +0+0)"; status=1; }
if [ -s "$work/windowed" ]; then
  # Back where it was before fullscreen (its place on the screen, the line's last field).
  before=$(grep -F "qelmar デモ\"" "$work/tree.txt" | awk '{print $NF}' | head -n 1)
  after=$(awk '{print $NF}' "$work/windowed" | head -n 1)
  [ "$before" = "$after" ] || { echo "the main window came back at $after, not at $before"; status=1; }
else
  echo "the main window did not come back at 640x480"; cat "$work/last.txt"; status=1
fi
exit $status
