#!/usr/bin/env bash
# make_own.sh SOURCE_DIR TESTMODS: configures one build with -DKDX_SONG (a shared test
# module), -DKDX_PICTURES (a folder holding only logo.png, a truecolour PNG made here)
# and -DKDX_TEXTS (the shipped texts with a changed title line), builds kdx_capture and
# checks that the show runs and carries all three: the module byte for byte, the logo's
# colour on the canvas where the logo sits, and the new line in the texts.
set -uo pipefail
src=$1 testmods=$2
skip() { if [ -n "${CI:-}" ]; then echo "make_own: $1 (CI: not skipping)"; exit 1; fi; echo "make_own: skip: $1"; exit 77; }
fail() { echo "make_own: $1"; exit 1; }
mod=$testmods/android-commando_hiscore.mod
[ -f "$mod" ] || skip "no $mod"
command -v convert >/dev/null || skip "no ImageMagick convert"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"

# a 100 x 20 magenta bar with a transparent frame of 2 pixels, as a paint program saves it
python3 "$src/tests/scripts/png_frame.py" "$work/pictures/logo.png" 100 20 || fail "cannot write the logo"
title="KDX - MADE AT HOME"
sed "s/^KDX - PAULA\$/$title/" "$src/content/texts.txt" > "$work/texts.txt"
grep -qx "$title" "$work/texts.txt" || fail "the shipped texts have no title line to change"

jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4  # beside the rest of the suite
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF -DKDX_SONG="$mod" \
  -DKDX_PICTURES="$work/pictures" -DKDX_TEXTS="$work/texts.txt" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure failed"; }
cmake --build "$work/build" -j"$jobs" --target kdx_capture > "$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log"; fail "build failed"; }
# the module's two warnings (no E81, no E82) are in the build's output
grep -q "warning: no E81" "$work/build.log" || fail "no warning about the missing E81 in the build output"

capture=$work/build/bin/kdx_capture
"$capture" --dump-assets "$work/assets" >/dev/null || fail "kdx_capture --dump-assets failed"
# stored in its delta form with samples as differences, which the show sums back
[ "$(od -An -tu4 -N4 "$work/build/content/song.delta" | tr -d ' ')" != 0 ] ||
  fail "no sample of $mod stored as differences"
cmp -s "$work/assets/song.mod" "$mod" || fail "the built-in song is not $mod"
grep -qaF "$title" "$work/build/content/texts.bin" || fail "the built-in texts lack the new title"
"$capture" "$work/frames" --size 320x256 --at 9 --seconds 9.2 >/dev/null || fail "the show did not run"
frame=$(ls "$work"/frames/frame_*.png | head -n1)
[ -n "$frame" ] || fail "no frame written"
# the logo descends to y 48 and is drawn twice its size from x 48: its middle is magenta
pixel=$(convert "$frame" -format "%[pixel:p{148,68}]" info:) || fail "cannot read the frame"
case $pixel in
  *"255,0,255"*|magenta|fuchsia) ;;
  *) fail "the logo's middle at 9 s is $pixel, not the PNG's magenta" ;;
esac
# the sound of the module plays (the capture's sound is not silent after the music starts)
[ "$(stat -c %s "$work/frames/sound.wav")" -gt 100000 ] || fail "no sound written"
echo "make_own: module, PNG logo and texts built into a working show"
