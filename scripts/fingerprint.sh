#!/usr/bin/env bash
# Prints hashes of what the show and modrender produce, so a refactor can be shown to change
# nothing: kdx_capture frames at fixed times and its sound.wav, the built-in song module, and
# modrender's whole-song output for the built-in song and every test module.
# Usage: scripts/fingerprint.sh [BUILD_DIR] > before.txt; ...; diff before.txt after.txt
set -euo pipefail
build=${1:-build}
find_tool() {
  for p in "$build/bin/$1"; do [ -x "$p" ] && { echo "$p"; return; }; done
  echo "fingerprint: no $1 in $build" >&2; exit 1
}
capture=$(find_tool kdx_capture)
modrender=$(find_tool modrender)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames" "$work/assets"
"$capture" "$work/frames" --at 2,5.5,9,16.5,25,40,60,90 --seconds 90.5 >/dev/null 2>&1
"$capture" --dump-assets "$work/assets" >/dev/null 2>&1
(cd "$work/frames" && for f in frame_*.png; do
   echo "frame ${f#*_t} $(convert "$f" rgba:- | sha256sum | cut -c1-16)"; done)
echo "sound.wav $(sha256sum < "$work/frames/sound.wav" | cut -c1-16)"
echo "song.mod $(sha256sum < "$work/assets/song.mod" | cut -c1-16)"
mods=("$work/assets/song.mod")
testmods=$(dirname "$0")/../../shared/testmods
[ -d "$testmods" ] && mods+=("$testmods"/*.mod)
for m in "${mods[@]}"; do
  if "$modrender" "$m" "$work/out.wav" >/dev/null 2>&1; then
    echo "modrender $(basename "$m") $(sha256sum < "$work/out.wav" | cut -c1-16)"
  else
    echo "modrender $(basename "$m") refused"
  fi
done
