#!/usr/bin/env bash
# remix.sh SOURCE_DIR BUILD_DIR TESTMODS: the release of scripts/build_compo.sh and
# scripts/build_web.sh (SOURCE_DIR/build-compo, SOURCE_DIR/build-web/site) remixed with a
# shared test module, a 136-pixel PNG logo and changed texts, against a build configured
# with the same three options (-DKDX_SONG, -DKDX_PICTURES, -DKDX_TEXTS):
#   - every remixed program and the site carry the rebuild's content block (kdx_remix --hash)
#   - kdx_capture remixed the same way draws the rebuild's frames at 2, 9, 16.5 and 40 s
#   - the packed Linux program under Xvfb (SDL's disk audio driver) draws the new logo in
#     its place and plays the rebuild's song (show_e2e.sh escape)
#   - the packed exe under Wine plays it (win32_show.sh sound)
#   - the site in headless Chromium draws the rebuild's pictures and plays its sound
#     (web_browser.mjs pictures sound)
# Skips (77) without the release, the site or the test modules, unless CI is set; a missing
# Wine or Chromium skips those parts (their own scripts say so).
set -uo pipefail
src=$1 build=$2 testmods=$3
here=$(cd "$(dirname "$0")" && pwd)
skip() { if [ -n "${CI:-}" ]; then echo "remix: $1 (CI: not skipping)"; exit 1; fi; echo "remix: skip: $1"; exit 77; }
fail() { echo "FAIL: remix: $1"; exit 1; }
mod=$testmods/hiscreen.mod
compo=$src/build-compo site=$src/build-web/site
[ -f "$mod" ] || skip "no $mod"
[ -f "$compo/kdx_intro" ] && [ -f "$compo/kdx_intro.exe" ] || skip "no release in $compo (scripts/build_compo.sh)"
[ -f "$site/content.bin" ] || skip "no site in $site (scripts/build_web.sh)"
remix=$build/bin/kdx_remix capture=$build/bin/kdx_capture
[ -x "$remix" ] && [ -x "$capture" ] || skip "no kdx_remix or kdx_capture in $build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# the group's content: the module, a logo of the widest the show takes, the texts retitled
mkdir "$work/pictures"
python3 "$here/png_frame.py" "$work/pictures/logo.png" 136 30 || fail "cannot write the logo"
sed 's/^KDX - PAULA$/A GROUP - REMIXED/' "$src/content/texts.txt" >"$work/texts.txt"
content=(-DKDX_SONG="$mod" -DKDX_PICTURES="$work/pictures" -DKDX_TEXTS="$work/texts.txt")

# the rebuild: the same content through the build
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF "${content[@]}" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure failed"; }
cmake --build "$work/build" -j"$jobs" --target kdx_capture modrender >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log"; fail "the rebuild failed"; }
rebuilt=$("$remix" --hash "$work/build/content/kdx.bundle" | cut -d' ' -f1) || fail "kdx_remix --hash failed"

# the remix of the release, and of kdx_capture (a Linux program too)
mkdir -p "$work/release/plain" "$work/captured"
cp "$compo/kdx_intro" "$compo/kdx_intro.exe" "$work/release/"
cp "$compo/plain/kdx_intro" "$compo/plain/kdx_intro.exe" "$work/release/plain/" 2>/dev/null
cp -r "$site" "$work/release/web"
cp "$capture" "$work/captured/kdx_intro"
inputs=(--song "$mod" --pictures "$work/pictures" --texts "$work/texts.txt")
"$remix" --from "$work/release" --out "$work/out" "${inputs[@]}" >"$work/remix.log" 2>&1 ||
  { cat "$work/remix.log"; fail "kdx_remix failed"; }
cat "$work/remix.log"
"$remix" --from "$work/captured" --out "$work/capture_out" "${inputs[@]}" >/dev/null 2>&1 || fail "kdx_remix of kdx_capture failed"
for p in kdx_intro kdx_intro.exe plain/kdx_intro plain/kdx_intro.exe web; do
  [ -e "$work/out/$p" ] || { [ "$p" != "${p#plain/}" ] && continue; fail "kdx_remix wrote no $p"; }
  got=$("$remix" --hash "$work/out/$p" | cut -d' ' -f1) || fail "kdx_remix --hash $p failed"
  [ "$got" = "$rebuilt" ] || fail "$p carries content $got, the rebuild $rebuilt"
done
echo "remix: every program and the site carry the rebuild's content $rebuilt"

# frames: the remixed kdx_capture against the rebuild's
for who in "$work/capture_out/kdx_intro" "$work/build/bin/kdx_capture"; do
  dir=$work/frames_$(basename "$(dirname "$who")")
  "$who" "$dir" --at 2,9,16.5,40 --seconds 40.1 >/dev/null 2>&1 || fail "$who did not capture"
done
for f in "$work"/frames_bin/frame_*.png; do
  other=$work/frames_capture_out/$(basename "$f")
  [ "$(convert "$f" rgba:- | sha256sum)" = "$(convert "$other" rgba:- | sha256sum)" ] || fail "$(basename "$f") differs"
done
[ "$(ls "$work"/frames_bin/frame_*.png | wc -l)" = 4 ] || fail "not four frames"
echo "remix: the frames at 2, 9, 16.5 and 40 s are the rebuild's"

# the packed Linux program: the new logo in place, the rebuild's song (disk audio)
bash "$here/show_e2e.sh" escape "$work/out/kdx_intro" "$work/build/bin/kdx_capture" "$work/build/bin/modrender" ||
  fail "the remixed Linux program"
# the packed exe under Wine, the same song
"$work/build/bin/kdx_capture" --dump-assets "$work/assets" >/dev/null || fail "kdx_capture --dump-assets failed"
bash "$here/win32_show.sh" sound "$work/out/kdx_intro.exe" "$work/build/bin/modrender" "$work/assets/song.mod"
rc=$?
[ $rc -eq 0 ] || [ $rc -eq 77 ] || fail "the remixed exe under Wine"
# the site in Chromium, against the rebuild
node "$here/web_browser.mjs" "$work/out/web" "$work/build/bin/kdx_capture" "$work/build/bin/modrender" "$work/web" \
  pictures sound
rc=$?
[ $rc -eq 0 ] || [ $rc -eq 77 ] || fail "the remixed site in Chromium"
echo "remix: the remixed release equals the rebuild"
