#!/usr/bin/env bash
# Makes the release a party or a download page takes, from a clean clone:
#   dist/kdx_intro-VERSION/       kdx_intro.exe, kdx_intro (Linux), web/ (the site),
#                                 kdx_intro.nfo, file_id.diz, screenshot.png,
#                                 kdx_intro-1080p60.mp4, LICENSE, SHA256SUMS
#   dist/kdx_intro-VERSION.zip    the same folder as one archive
# Usage: scripts/release.sh [--quick] [-DKDX_SONG=FILE] [-DKDX_PICTURES=DIR] [-DKDX_TEXTS=FILE]
#   --quick  the video is the first 10 s and the exit fade, and the screenshot's run
#            steps at 15 frames a second (CI); without it the video is the whole song
#            once round plus the exit fade.
#   -D...    a group's own content (scripts/content_options.sh; empty or none: the
#            show's own) for every program, the screenshot and the video. The .nfo and
#            file_id.diz are then made from the group's texts (package/own_*.in), so own
#            content needs -DKDX_TEXTS; a program above 65,536 bytes is a warning.
# VERSION is the project's version in CMake, or `git describe --tags` on a tagged history.
# The programs are the packed competition builds when scripts/build_compo.sh exists, the
# plain Release builds otherwise; web/ comes from scripts/build_web.sh when it exists.
# Every file is checked once made, and every program, the capture tool that makes the
# screenshot and the video, and the site carry the same content block (kdx_remix --hash);
# the first wrong one ends the script with one line and exit code 1, and nothing is left
# in dist/ from that run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
usage="usage: scripts/release.sh [--quick] [-DKDX_SONG=FILE] [-DKDX_PICTURES=DIR] [-DKDX_TEXTS=FILE]"
quick=0
options=()
for a in "$@"; do
  case $a in
    --quick) quick=1 ;;
    -DKDX_SONG=* | -DKDX_PICTURES=* | -DKDX_TEXTS=*) options+=("$a") ;;
    *) echo "release: unknown option $a" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
. scripts/content_options.sh
content_options release "${options[@]}"

say() { echo "release: $*" >&2; }
die() { echo "release: $*" >&2; exit 1; }
jobs=${KDX_JOBS:-$(nproc)}
limit=65536
prefix=${KDX_MINGW_PREFIX:-x86_64-w64-mingw32}

# A group's content: its texts make the .nfo and file_id.diz, so they must be its own
# (said now, before anything long runs).
if content_own; then
  [ -n "$texts" ] || die "your song or pictures with KDX's texts would credit KDX: copy content/texts.txt, write your words in it and add -DKDX_TEXTS=FILE (the .nfo and file_id.diz are made from it)"
  [ -f "$texts" ] || die "no texts file at $texts"
  [ -z "$song" ] || [ -f "$song" ] || die "no song at $song"
  [ -z "$pictures" ] || [ -d "$pictures" ] || die "no pictures folder at $pictures"
fi

scripts/deps.sh g++-mingw-w64-x86-64 ffmpeg zip unzip emscripten node-acorn zopfli >/dev/null

# a step's output goes to a log, shown only when the step fails; the logs stay off dist/,
# so that a full disk there still lets them say why
logs=$(mktemp -d /tmp/kdx_release.XXXXXX)
log=$logs/step.log
trap 'rm -rf "$logs"' EXIT
step() { "$@" >"$log" 2>&1 || { tail -20 "$log" >&2; die "$1 failed"; }; }
# A tool that fails: the lines before its last (ffmpeg's under kdx_capture: "No space left
# on device"), then its last line ends the one-line verdict. Progress lines are left out
# (kdx_capture's end with carriage returns, and its summary follows its reason).
tool_failed() {   # LOG WHAT
  tr '\r' '\n' <"$1" | grep -v -e '^$' -e '^kdx_capture: *[0-9.]* s, [0-9]* frames' | tail -6 >"$1.lines"
  head -n -1 "$1.lines" >&2
  die "$2 failed: $(tail -1 "$1.lines")"
}
# ---- the programs ------------------------------------------------------------------------
# Every build gets the same content options: the programs, the site and the host build
# whose kdx_capture makes the screenshot and the video.
if [ -x scripts/build_compo.sh ]; then
  step scripts/build_compo.sh "${content_args[@]}"
  host=build-compo/host
  linux_bin=build-compo/kdx_intro exe=build-compo/kdx_intro.exe packed=1
  [ -f "$exe" ] || die "scripts/build_compo.sh made no $exe"
else
  say "no scripts/build_compo.sh: the programs are the plain Release builds (stripped), not packed"
  step scripts/build_win32.sh "${content_args[@]}"
  host=build-release
  cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF "${content_args[@]}" >/dev/null \
    || die "the Release build in $host/ failed to configure"
  linux_bin="" exe=build-win32/shell/kdx_intro.exe packed=0
fi
targets=(--target kdx_capture --target modrender --target kdx_remix)
[ $packed = 1 ] || targets+=(--target kdx_intro)
cmake --build "$host" -j"$jobs" "${targets[@]}" >"$log" 2>&1 \
  || { tail -20 "$log" >&2; die "the Release build in $host/ failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$host/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $host/CMakeCache.txt"
if described=$(git describe --tags 2>/dev/null); then version=${described#v}; fi
web=""
if [ -x scripts/build_web.sh ]; then
  step scripts/build_web.sh "${content_args[@]}"
  web=build-web/site
  [ -f "$web/index.html" ] || die "scripts/build_web.sh made no $web/index.html"
else
  say "no scripts/build_web.sh: the release has no web/ folder"
fi

# ---- staging: everything is made under dist/.staging and moved into place when checked ---
name=kdx_intro-$version
stage=$root/dist/.staging
rm -rf "$stage"
mkdir -p "$stage/$name"
shot_pid=""
# on any exit: the screenshot's capture (which may have ended already) is stopped and
# waited for, so that nothing writes into the staging folder once it is removed
cleanup() {
  if [ -n "$shot_pid" ]; then
    kill "$shot_pid" 2>/dev/null || true
    wait "$shot_pid" 2>/dev/null || true
  fi
  rm -rf "$stage" "$logs"
}
trap cleanup EXIT
out=$stage/$name
work=$stage/work
mkdir -p "$work"

if [ -n "$linux_bin" ]; then cp "$linux_bin" "$out/kdx_intro"; else strip -o "$out/kdx_intro" "$host/shell/kdx_intro"; fi
cp "$exe" "$out/kdx_intro.exe"
chmod 755 "$out/kdx_intro"
chmod 644 "$out/kdx_intro.exe"
[ -z "$web" ] || cp -r "$web" "$out/web"
# the programs are the frame's code whatever content they carry: its notice travels with them
cp LICENSE "$out/LICENSE"

# One content throughout: the programs, the site and the capture that makes the
# screenshot and the video carry the same block, or the release stops here.
capture=$host/bin/kdx_capture
carriers=("$out/kdx_intro" "$out/kdx_intro.exe" "$capture")
[ -z "$web" ] || carriers+=("$out/web")
"$host/bin/kdx_remix" --hash "${carriers[@]}" >"$logs/hashes" 2>"$log" || tool_failed "$log" "kdx_remix --hash"
content_hash=$(awk 'NR == 1 { print $1 }' "$logs/hashes")
if [ "$(awk '{ print $1 }' "$logs/hashes" | sort -u | wc -l)" != 1 ]; then
  sed 's|'"$out"'/||' "$logs/hashes" >&2
  die "the release would mix content: the programs above carry different content blocks"
fi

# ---- video and screenshot ----------------------------------------------------------------
# The music starts with the first frame from 4 s of show. The full video presses Escape on
# the last frame from which the exit's 0.8 s fade (picture and sound) ends at or before
# the end of one pass of the song (modrender --info: where it first comes round), so that
# it ends on the song's last notes, not on the loop's return. The show sees the key in the
# next frame, which starts the fade; its last, black frame comes 0.8 s after that one.
music_start=4 fade=0.8 fps=60
"$capture" --dump-assets "$work/assets" >"$log" 2>&1 || tool_failed "$log" "kdx_capture --dump-assets"
"$host/bin/modrender" "$work/assets/song.mod" --info >"$log" 2>&1 || tool_failed "$log" "modrender --info of the song"
song_length=$(awk '$1 == "length" && $3 == "s" && $5 == "frames" { printf "%.6f", $4 / 44100 }' "$log")
[ -n "$song_length" ] || die "modrender finds no end of the song: $(grep '^length' "$log")"
shot_at=16.5  # the first text page held over the pattern view
if [ $quick = 1 ]; then
  seconds=10
  video_what="the first 10 s and the exit fade (a quick build)"
  # beside the video's run
  "$capture" "$work/shot" --size 1920x1080 --fps 15 --escape-at "$shot_at" --at "$shot_at" >"$logs/shot.log" 2>&1 &
  shot_pid=$!
else
  seconds=$(awk -v s="$song_length" -v m=$music_start -v f=$fade -v r=$fps 'BEGIN { printf "%.3f", int((m + s - f) * r - 1) / r }')
  video_what="the splash and the song once round, fading out"
fi
say "capturing $seconds s of show at 1920 x 1080, 60 frames a second"
# the full video's run also takes the screenshot; the quick one keeps a single frame
# instead of all (writing 650 PNG frames took more than half its time)
at_args=(--at 0)
[ $quick = 1 ] || at_args=(--at "$shot_at")
"$capture" "$work/video" --size 1920x1080 --fps $fps --escape-at "$seconds" "${at_args[@]}" \
  --video "$out/kdx_intro-1080p60.mp4" >"$logs/capture.log" 2>&1 \
  || tool_failed "$logs/capture.log" "kdx_capture of the video"
shot_dir=$work/video
if [ $quick = 1 ]; then
  wait "$shot_pid" || { shot_pid=""; tool_failed "$logs/shot.log" "kdx_capture of the screenshot"; }
  shot_pid=""
  shot_dir=$work/shot
fi
shots=("$shot_dir"/frame_*.png)
[ ${#shots[@]} = 1 ] && [ -f "${shots[0]}" ] || die "kdx_capture wrote ${#shots[@]} screenshot frames, not one"
cp "${shots[0]}" "$out/screenshot.png"

# ---- the info files ----------------------------------------------------------------------
video=$out/kdx_intro-1080p60.mp4
[ -f "$video" ] || die "kdx_intro-1080p60.mp4 was not made (is ffmpeg installed?)"
length=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$video")
running=$(awk -v l="$length" 'BEGIN { s = int(l + 0.5); printf "%d:%02d", s / 60, s % 60 }')
bytes() { stat -c %s "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
exe_size=$(stat -c %s "$out/kdx_intro.exe") bin_size=$(stat -c %s "$out/kdx_intro")
if [ $packed = 1 ]; then
  how="packed; the limit is 65,536"
else
  how="plain Release build, not packed"
fi
sizes=$(printf '  %-20s %10s bytes (%s)\n' "kdx_intro.exe" "$(bytes "$out/kdx_intro.exe")" "$how" \
  "kdx_intro" "$(bytes "$out/kdx_intro")" "$how")
if [ -n "$web" ]; then
  web_bytes=$(find "$out/web" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  web_files=$(find "$out/web" -type f | wc -l)
  sizes+=$'\n'$(printf '  %-20s %10s bytes in %d files\n' "web/" \
    "$(echo "$web_bytes" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')" "$web_files")
fi
date=$(date -u +%Y-%m-%d)
platforms="Windows and Linux"
[ -z "$web" ] || platforms="Windows, Linux and the browser"
# CRLF line ends: the viewers on party machines expect them
# the lines marked @WEB@ are about web/ and go when there is none
fill() {  # TEMPLATE: the shared placeholders
  awk -v version="$version" -v date="$date" -v video="$video_what" -v running="$running" -v sizes="$sizes" \
    -v web="$web" -v platforms="$platforms" '
    { gsub(/@VERSION@/, version); gsub(/@DATE@/, date); gsub(/@VIDEO@/, video); gsub(/@RUNNING@/, running)
      gsub(/@PLATFORMS@/, platforms) }
    /^@WEB@/ { if (web == "") next; sub(/^@WEB@/, "") }
    /^@SIZES@$/ { print sizes; next }
    { print }' "$1"
}
if ! content_own; then
  fill package/kdx_intro.nfo.in | sed 's/$/\r/' >"$out/kdx_intro.nfo"
  fill package/file_id.diz.in | sed 's/$/\r/' >"$out/file_id.diz"
else
  # The group's words from its texts file (which the build has checked): the title is the
  # first line of the first page that is not a ruler, the pages' other lines say what the
  # intro says, the scroll text is wrapped; how to run it comes from our own .nfo.
  texts_part() {  # title | pages | scroll | diz
    awk -v part="$1" '
      /^== *page/ { page++; n = 0; section = "page"; next }
      /^== *scroll/ { section = "scroll"; next }
      section == "page" {
        sub(/\r$/, ""); n++
        if ($0 == "" || $0 ~ /^-+$/) next
        if (title == "") { title = $0; next }
        if (part == "pages") { if (page != last) { if (last) print ""; last = page } print "    " $0 }
        if (part == "diz" && page == 1 && shown < 7) { print; shown++ }
      }
      section == "scroll" { sub(/\r$/, ""); sub(/\|$/, ""); scroll = scroll $0 }
      END {
        if (part == "title") print title
        if (part == "scroll") { gsub(/  +/, " ", scroll); sub(/^ /, "", scroll); sub(/ $/, "", scroll); print scroll }
      }' "$texts"
  }
  title=$(texts_part title)
  [ -n "$title" ] || die "$texts has no text line to take the title from"
  texts_part pages >"$work/pages.txt"
  texts_part scroll | fold -s -w 72 | sed 's/ *$//; s/^/    /' >"$work/scroll.txt"
  texts_part diz >"$work/diz.txt"
  # our .nfo's platforms, keys and sizes, up to its greetings
  sed -n '/^  PLATFORMS AND HOW TO RUN/,/^  GREETINGS/p' package/kdx_intro.nfo.in | sed '$d' >"$work/how.txt"
  awk -v title="$title" -v pages="$work/pages.txt" -v scroll="$work/scroll.txt" -v how="$work/how.txt" '
    function file(f,   l) { while ((getline l < f) > 0) print l; close(f) }
    /^@PAGES@$/ { file(pages); next }
    /^@SCROLL@$/ { file(scroll); next }
    /^@HOW_TO_RUN@$/ { file(how); next }
    { gsub(/@TITLE@/, title); print }' package/own_intro.nfo.in >"$work/own_intro.nfo.in"
  fill "$work/own_intro.nfo.in" | sed 's/$/\r/' >"$out/kdx_intro.nfo"
  fill package/own_file_id.diz.in | awk -v title="$title" -v lines="$work/diz.txt" '
    /^@LINES@$/ { while ((getline l < lines) > 0) print l; next }
    { gsub(/@TITLE@/, title); print }' | sed 's/$/\r/' >"$out/file_id.diz"
fi

# ---- checks ------------------------------------------------------------------------------
# plain ASCII (printable and CR), at most the given columns and lines
text_check() {
  local file=$1 columns=$2 lines=$3 what=$4
  LC_ALL=C grep -n -P '[^\x20-\x7e\r]' "$file" >/dev/null && die "$what has a character that is not plain ASCII"
  local wide
  wide=$(tr -d '\r' <"$file" | awk -v c="$columns" 'length($0) > c { print NR; exit }')
  [ -z "$wide" ] || die "$what line $wide is wider than $columns columns"
  [ "$(wc -l <"$file")" -le "$lines" ] || die "$what has more than $lines lines"
  ! grep -q '@[A-Z]*@' "$file" || die "$what still has a placeholder"
}
text_check "$out/kdx_intro.nfo" 80 200 kdx_intro.nfo
text_check "$out/file_id.diz" 45 10 file_id.diz
# every group the nfo greets is greeted by the show (a group's own .nfo is its texts)
shown_texts=${texts:-content/texts.txt}
[ -f "$shown_texts" ] || die "no $shown_texts to check the nfo's greetings against"
tr -d '\r' <"$out/kdx_intro.nfo" | sed -n 's/^   >> //p' | sed 's/  -  /\n/g' | while read -r group; do
  grep -qiF "$group" "$shown_texts" || die "kdx_intro.nfo greets $group, whom $shown_texts does not"
done

magic() { od -An -c -N4 "$1" | tr -d ' '; }
[ "$(magic "$out/kdx_intro.exe" | cut -c1-2)" = MZ ] || die "kdx_intro.exe is not a Windows program"
[ "$(magic "$out/kdx_intro")" = 177ELF ] || die "kdx_intro is not an ELF program"
# the show's own content is held to the limit; a group's gets a warning (a bigger intro
# is still an intro)
if [ $packed = 1 ]; then
  for p in kdx_intro.exe kdx_intro; do
    size=$(stat -c %s "$out/$p")
    [ "$size" -gt $limit ] || continue
    content_own || die "$p is $size bytes, above $limit"
    content_size_warning release "$p" "$size" "$host/content/kdx.bundle" "$host/bin/bundlec"
  done
fi
[ -z "$web" ] || ! content_own ||
  content_size_warning release web/ "$web_bytes" "$host/content/kdx.bundle" "$host/bin/bundlec"
[ -z "$web" ] || [ -f "$out/web/index.html" ] || die "web/ has no index.html"
cmp -s LICENSE "$out/LICENSE" || die "LICENSE is not the repository's"

png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
[ "$(od -An -c -j1 -N3 "$out/screenshot.png" | tr -d ' ')" = PNG ] || die "screenshot.png is not a PNG"
[ "$(png_size "$out/screenshot.png")" = 1920x1080 ] || die "screenshot.png is $(png_size "$out/screenshot.png"), not 1920x1080"

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$video"; }
[ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$video" | tr '\n' ' ')" = "video audio " ] \
  || die "the video's streams are not one video and one audio stream"
v="$(probe v:0 stream=codec_name,profile,pix_fmt,width,height,r_frame_rate | tr '\n' ' ')"
[ "$v" = "h264 High 1920 1080 yuv420p 60/1 " ] || die "the video stream is $v, not h264 High 1920 1080 yuv420p 60/1"
a="$(probe a:0 stream=codec_name,sample_rate,channels | tr '\n' ' ')"
[ "$a" = "aac 44100 2 " ] || die "the audio stream is $a, not aac 44100 2"
# the encoder's rate control spends less than 320 kbps on quiet passages; 192 kbps and
# below means the bit rate was never asked for (measured on the show's own song: another
# song's rate says as much about the song as about the encoder)
rate=$(probe a:0 stream=bit_rate)
content_own || [ "$rate" -gt 200000 ] || die "the audio stream's bit rate is $rate, asked for 320 kbps"
# Escape at the last frame, then the 0.8 s fade; the full video ends with one pass of the song
awk -v l="$length" -v s="$seconds" 'BEGIN { exit !(l >= s + 0.6 && l <= s + 1.2) }' \
  || die "the video is $length s long, not $seconds s and the fade"
[ $quick = 1 ] || awk -v l="$length" -v s="$song_length" -v m=$music_start -v r=$fps 'BEGIN { exit !(l <= m + s + 1 / r + 0.005) }' \
  || die "the video is $length s long and runs past the song's end at $(awk -v s="$song_length" -v m=$music_start 'BEGIN { print m + s }') s"

# ---- sums and the archive ----------------------------------------------------------------
(cd "$out" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || die "SHA256SUMS does not match the files"
(cd "$stage" && zip -q -r -X "$name.zip" "$name")
listed=$(zipinfo -1 "$stage/$name.zip" | grep -v '/$' | LC_ALL=C sort)
made=$(cd "$stage" && find "$name" -type f | LC_ALL=C sort)
[ "$listed" = "$made" ] || die "$name.zip does not hold exactly the release's files"
unzip -tq "$stage/$name.zip" >/dev/null || die "$name.zip does not test clean"

rm -rf "dist/$name" "dist/$name.zip"
mv "$out" "dist/$name"
mv "$stage/$name.zip" "dist/$name.zip"
printf '%s\n' "dist/$name/" "dist/$name.zip $(stat -c %s "dist/$name.zip") bytes"
printf '  %-24s %12s\n' content "$content_hash" kdx_intro.exe "$exe_size" kdx_intro "$bin_size" \
  kdx_intro-1080p60.mp4 "$(stat -c %s "dist/$name/kdx_intro-1080p60.mp4")" video_seconds "$length"
