#!/usr/bin/env bash
# content_options_check.sh SOURCE_DIR: the content options where they are read, without a
# build: every build and release script refuses another option with exit code 2; the
# release with a song but not its texts says so in one line and stops before building;
# configure stops at a missing texts file, warns about a picture it does not read and
# names the song, pictures and texts it uses.
set -uo pipefail
src=$1
fail() { echo "content_options: $1"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for s in build_compo.sh build_win32.sh build_web.sh release.sh; do
  "$src/scripts/$s" -DKDX_SONG= -DKDX_MUSIC=x >"$work/out" 2>&1
  rc=$?
  [ $rc -eq 2 ] || { cat "$work/out"; fail "$s -DKDX_MUSIC=x: exit code $rc, not 2"; }
  grep -q 'unknown option -DKDX_MUSIC=x' "$work/out" || { cat "$work/out"; fail "$s names no unknown option"; }
done

touch "$work/tune.mod"
start=$(date +%s)
"$src/scripts/release.sh" --quick -DKDX_SONG="$work/tune.mod" >"$work/out" 2>&1
rc=$?
[ $rc -eq 1 ] || { cat "$work/out"; fail "release.sh with a song and no texts: exit code $rc, not 1"; }
[ "$(wc -l <"$work/out")" -eq 1 ] && grep -q 'add -DKDX_TEXTS=FILE' "$work/out" || { cat "$work/out"; fail "release.sh: not one line saying what to add"; }
[ $(($(date +%s) - start)) -lt 20 ] || fail "release.sh took long before saying so (it built first?)"

rm -rf "$work/build"
cmake -S "$src" -B "$work/build" -DKDX_BUILD_TESTS=OFF -DKDX_TEXTS="$work/missing.txt" >"$work/log" 2>&1 &&
  fail "a missing KDX_TEXTS configured"
tr -s '\n ' '  ' <"$work/log" | grep -q "KDX_TEXTS: no texts file at $work/missing.txt" || { cat "$work/log"; fail "KDX_TEXTS: no clear refusal"; }

mkdir "$work/art"
cp "$src/content/pictures/kdx.txt" "$work/art/logo.txt"
cp "$src/content/pictures/kdx.txt" "$work/art/kdx.txt"
rm -rf "$work/build"
cmake -S "$src" -B "$work/build" -DKDX_BUILD_TESTS=OFF -DKDX_PICTURES="$work/art" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "configure with KDX_PICTURES failed"; }
log=$(tr -s '\n ' '  ' <"$work/log")
echo "$log" | grep -q "KDX_PICTURES: $work/art/kdx.txt is not a picture the build reads .* logo $work/art/logo.txt" ||
  { cat "$work/log"; fail "no warning about kdx.txt naming the pictures used"; }
for what in "The song: the show's own" "The logo picture: $work/art/logo.txt" "The font picture: $src/content/pictures/font" \
  "The texts: the show's own"; do
  echo "$log" | grep -qF "$what" || { cat "$work/log"; fail "configure does not say \"$what\""; }
done
echo "content_options: unknown options refused, the release's missing texts said at once, configure's checks and warnings"
