#!/bin/sh
# Plays the demo in a real window under a virtual X server through SDL's "disk" audio driver,
# which writes what SDL's audio callback plays to a file (raw 16-bit stereo), and checks that the
# music and the chime were heard there. The music (peak 0.42 of full scale, at volume 200: gain
# (200 / 256)^2 = 0.61) stays below 9000; the chime (peak 0.49) from two seconds on takes the
# peak above 12000.
# Usage: check_demo_audio.sh QELMAR GAME_FOLDER
set -eu
qelmar=$1
game=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# A copy of the game, so that another test running the demo is not taken for another instance.
cp -r "$game" "$out/game"
# In the sanitizer build: the window system's libraries under the virtual X server keep a few
# bytes at exit that the leak checker cannot attribute (the same without sound).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw" XDG_CONFIG_HOME="$out" \
  timeout -k 5 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$qelmar" --frames 180 "$out/game" \
  2>/dev/null
# The largest sample in the first and in the second half of the three seconds.
peaks=$(od -An -v -t d2 -w2 "$out/audio.raw" | awk -v half=132300 '
  { v = $1 < 0 ? -$1 : $1; i = NR <= half ? 1 : 2; if (v > p[i]) p[i] = v }
  END { print p[1] + 0, p[2] + 0 }')
echo "peaks: $peaks"
set -- $peaks
[ "$1" -gt 3000 ] && [ "$1" -lt 9000 ] && [ "$2" -gt 12000 ]
