#!/bin/sh
# Runs a game in a real window under a virtual X server and checks the window's size and title.
# Usage: check_window.sh QELMAR GAME_FOLDER (the demo: 640 x 480, "qelmar デモ")
set -u
qelmar=$1
game=$2
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$0" "$1" & pid=$!
  for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    info=$(xwininfo -root -tree 2>/dev/null | grep "\"qelmar デモ\"")
    [ -n "$info" ] && break
    sleep 0.5
  done
  kill $pid; wait $pid
  echo "$info"
  echo "$info" | grep -q " 640x480+" || { echo "no 640x480 window titled qelmar デモ"; exit 1; }
' "$qelmar" "$game"
