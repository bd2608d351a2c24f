#!/bin/sh
# A session played in a real window (under a virtual X server, with input played in through
# XTest) is recorded with --record, then replayed headless: the game must see the same.
# Usage: record_replay.sh QELMAR QMTOOL X_INPUT WORK_FOLDER
set -u
qelmar=$1
qmtool=$2
x_input=$3
work=$4
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work"
"$qmtool" compile "$here/record_game.qms" "$work/game" || exit 1
timeout -k 5 60 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$0" --record "$2/session.txt" --dump-vars "$2/played.json" "$2/game" & pid=$!
  for i in $(seq 1 40); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"qelmar record\"" && break
    sleep 0.1
  done
  "$1"; status=$?
  wait $pid
  exit $status
' "$qelmar" "$x_input" "$work"
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || { echo "the session could not be played ($status)"; exit 1; }
grep -q "key-down 13" "$work/session.txt" || { echo "the recording lacks the keys:"; cat "$work/session.txt"; exit 1; }
"$qelmar" --headless --virtual-time --input "$work/session.txt" --dump-vars "$work/replayed.json" \
  "$work/game" || exit 1
cmp "$work/played.json" "$work/replayed.json" || {
  echo "the replay differs; the recording:"
  cat "$work/session.txt"
  exit 1
}
