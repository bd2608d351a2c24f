#!/bin/sh
# Runs a game in a real window under a virtual X server and checks the window's size and title.
# Usage: check_window.sh QELMAR GAME_FOLDER (the demo: 640 x 480, "qelmar デモ")
set -u
# No sound card here: without a device the engine would stop at its "no sound" message box.
export SDL_AUDIODRIVER=dummy
qelmar=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the game: one instance runs per game folder, and other tests play the demo too. No
# window size of an earlier run either.
cp -r "$game" "$work/game"
game=$work/game
export XDG_CONFIG_HOME="$work"
timeout -k 5 60 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$0" "$1" & pid=$!
  info=""
  for i in $(seq 1 20); do
    info=$(xwininfo -root -tree 2>/dev/null | grep "\"qelmar デモ\"")
    [ -n "$info" ] && break
    sleep 0.5
  done
  kill $pid
  sleep 1
  kill -9 $pid 2>/dev/null
  echo "$info"
  echo "$info" | grep -q " 640x480+" || { echo "no 640x480 window titled qelmar デモ"; exit 1; }
' "$qelmar" "$game"
