#!/usr/bin/env bash
# newcomer.sh ROOT
# A fresh copy of the tree (what git tracks, as a clone has it) taken through a newcomer's
# first steps:
#   1. the program alone built (no icons yet): `cmake --install` refuses with one line
#      and copies nothing; scripts/song_preview.sh builds the modrender it needs
#   2. `./run.sh` without a display: exit code 1, a line naming build/bin/kdx_capture,
#      which is there, as is every build/bin/ tool the README names
#   3. `cmake --install` after it: the whole install (package_check.sh install)
#   4. `./run.sh` on a private Xvfb with no sound device: exit code 1 after the music's
#      start and the one line that explains it; with the dummy audio driver it names, the
#      show runs on until Escape, and run.sh ends with 0
# Exit code 77 (skipped) when Xvfb or xdotool are missing; with CI set that fails.
set -uo pipefail
root=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
skip() { [ -n "${CI:-}" ] && fail "$* (CI is set: nothing may be skipped)"; echo "SKIP: $*"; exit 77; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

tmp=$(mktemp -d /tmp/kdx_newcomer.XXXXXX)
xvfb_pid="" run_pid=""
cleanup() {
  [ -z "$run_pid" ] || kill -- -"$run_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$tmp"
}
trap cleanup EXIT
export KDX_JOBS=${KDX_JOBS:-4}
tree=$tmp/kdx
mkdir -p "$tree"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  # tracked and new files as they are in the working tree (deleted ones are skipped)
  (cd "$root" && git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) \
    | tar -xf - -C "$tree" || fail "cannot copy the tree"
else
  (cd "$root" && tar --exclude='./build*' --exclude=./dist -cf - .) | tar -xf - -C "$tree" || fail "cannot copy the tree"
fi
cd "$tree" || fail "no $tree"

echo "1. the program alone, then cmake --install"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "cmake configure failed"
cmake --build build -j"$KDX_JOBS" --target kdx_intro >"$tmp/build1.log" 2>&1 || { tail -20 "$tmp/build1.log"; fail "the program's build failed"; }
if cmake --install build --prefix "$tmp/partial" >"$tmp/install1.log" 2>&1; then
  fail "cmake --install succeeded without the icons built"
fi
grep 'nothing installed' "$tmp/install1.log" || { cat "$tmp/install1.log"; fail "the install's refusal does not say what is missing"; }
[ -z "$(find "$tmp/partial" -type f 2>/dev/null)" ] || fail "a refused install left $(find "$tmp/partial" -type f | tr '\n' ' ')"
# the README's song preview on a build that has the show but not modrender yet
SONG_PREVIEW_SECONDS=5 scripts/song_preview.sh build "$tmp/preview" >"$tmp/preview.log" 2>&1 \
  || { tail -5 "$tmp/preview.log"; fail "scripts/song_preview.sh on a build without modrender"; }
[ -s "$tmp/preview/spectrogram.png" ] || fail "scripts/song_preview.sh drew no spectrogram"

echo "2. ./run.sh without a display"
env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh >"$tmp/run1.log" 2>&1
rc=$?
tail -1 "$tmp/run1.log"
[ $rc -eq 1 ] || { tail -20 "$tmp/run1.log"; fail "run.sh without a display: exit code $rc, expected 1"; }
tail -1 "$tmp/run1.log" | grep -q 'build/bin/kdx_capture ' || fail "run.sh without a display does not name build/bin/kdx_capture"
for tool in $(grep -o 'build/bin/[a-z0-9_]*' README.md | sort -u); do
  [ -x "$tool" ] || fail "the README names $tool, which ./run.sh did not build"
done
"build/bin/kdx_capture" "$tmp/frames" --seconds 0.5 >/dev/null 2>&1 || fail "build/bin/kdx_capture does not run"

echo "3. cmake --install after ./run.sh"
bash "$here/package_check.sh" install "$tree/build" || fail "the install after ./run.sh"

echo "4. ./run.sh with no sound device, and with the dummy driver"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 600); do
  grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb did not start: $(tail -1 "$tmp/xvfb.log")"
  sleep 0.1
done
grep -q '^[0-9][0-9]*$' "$tmp/display" || skip "Xvfb gave no display within 60 s"
export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
SDL_AUDIODRIVER=nonexistent timeout 120 ./run.sh >"$tmp/run2.log" 2>&1
rc=$?
tail -1 "$tmp/run2.log"
[ $rc -eq 1 ] || { tail -20 "$tmp/run2.log"; fail "run.sh with no sound device: exit code $rc, expected 1"; }
tail -1 "$tmp/run2.log" | grep -q 'no sound device' || fail "run.sh does not explain the exit code 1"
hint=$(tail -1 "$tmp/run2.log" | grep -o 'SDL_AUDIODRIVER=[a-z]*') || fail "run.sh names no audio driver to try"

# the advice itself: the show runs past its music's start, and Escape ends it with 0
setsid env "$hint" ./run.sh >"$tmp/run3.log" 2>&1 &
run_pid=$!
wid=""
for _ in $(seq 900); do
  wid=$(xdotool search --onlyvisible --class KDXReplayWindow 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  kill -0 "$run_pid" 2>/dev/null || { wait "$run_pid"; fail "$hint ./run.sh ended ($?) before its window: $(tail -3 "$tmp/run3.log")"; }
  sleep 0.1
done
[ -n "$wid" ] || fail "no window from $hint ./run.sh within 90 s"
sleep 8
kill -0 "$run_pid" 2>/dev/null || { wait "$run_pid"; fail "$hint ./run.sh ended ($?) before Escape: $(tail -3 "$tmp/run3.log")"; }
xdotool key Escape
for _ in $(seq 300); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run_pid" 2>/dev/null && fail "$hint ./run.sh did not end within 30 s of Escape"
wait "$run_pid"
rc=$? run_pid=""
echo "$hint ./run.sh: ran past the music's start, exit code $rc after Escape"
[ $rc -eq 0 ] || fail "$hint ./run.sh: exit code $rc after Escape, expected 0"
echo "PASS: a newcomer's path"
