#!/bin/sh
# Renders the first 90 s of the show's song and draws a spectrogram and a waveform.
#   scripts/song_preview.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR is a CMake build of this tree (build-song by default, configured here when it
# does not exist); the songc and modrender tools it needs are built in it first.
# SONG_PREVIEW_SOURCE names another song: a .song source, or a tracker's .mod (checked as
# -DKDX_SONG checks it).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-song}
out=${2:-$build/song-preview}
seconds=${SONG_PREVIEW_SECONDS:-90}
die() { echo "song_preview: $*" >&2; exit 1; }
for tool in sox convert; do
  command -v $tool >/dev/null || die "$tool is not installed (scripts/deps.sh installs it)"
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  [ "$build" = "$root/build-song" ] || die "$build is not a CMake build (cmake -S $root -B $build first)"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF >/dev/null \
    || die "cannot configure $build"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$build" --target songc modrender >"$log" 2>&1 \
  || { tail -20 "$log" >&2; die "cannot build songc and modrender in $build (a build configured with -DKDX_BUILD_TOOLS=OFF has no modrender)"; }
mkdir -p "$out"
source=${SONG_PREVIEW_SOURCE:-$root/content/song/kdx_intro.song}
case $source in
  *.mod) "$build/bin/songc" --check "$source" "$out/song.mod" ;;
  *) "$build/bin/songc" "$source" "$out/song.mod" --info ;;
esac
"$build/bin/modrender" "$out/song.mod" "$out/song.wav" --seconds "$seconds"
sox "$out/song.wav" -n stats 2>&1 | grep -E 'Pk lev|RMS lev|Flat factor|Pk count'
sox "$out/song.wav" -n spectrogram -x 1800 -y 513 -z 90 -t "kdx_intro song, first ${seconds} s" -o "$out/spectrogram.png"
# waveform: the mono mix at 20 columns per second, peak envelope
sox "$out/song.wav" -c 1 -r 2000 -t dat - 2>/dev/null | awk -v w=$((seconds * 20)) '
  NR > 2 { n++; v = $2 < 0 ? -$2 : $2; b = int(n / 100); if (v > m[b]) m[b] = v }
  END { print "P2"; print w, 200; print 255; for (y = 0; y < 200; y++) { line = "";
        for (x = 0; x < w; x++) { h = m[x] * 100; d = y < 100 ? 100 - y : y - 99;
          line = line (d <= h ? 0 : 255) " " } print line } }' > "$out/waveform.pgm"
convert "$out/waveform.pgm" "$out/waveform.png"
rm -f "$out/waveform.pgm"
echo "wrote $out/spectrogram.png and $out/waveform.png"
