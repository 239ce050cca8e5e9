#!/usr/bin/env bash
# soak_realtime.sh [SECONDS] [KDX_INTRO]
# Runs kdx_intro for SECONDS of real time (default 300) on a private Xvfb with SDL's
# disk audio driver, then presses Escape. Passes when the show exits with 0 after the
# fade and the sound file holds the frames of the time the music played (from 4 s of
# show time on), give or take the device's buffering: no gap, no stall.
# Usage for the record: scripts/soak_realtime.sh 300
set -uo pipefail
secs=${1:-300}
intro=${2:-$(cd "$(dirname "$0")/.." && pwd)/build/shell/kdx_intro}
[ -x "$intro" ] || { echo "no $intro: build first"; exit 1; }
tmp=$(mktemp -d)
xvfb_pid="" show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '\n' < "$tmp/display")" SDL_VIDEODRIVER=x11
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$intro" &
show_pid=$!
# the moment the device starts taking sound (the music starts at 4 s of show time)
for _ in $(seq 2000); do [ -s "$tmp/audio.raw" ] && break; sleep 0.01; done
start=$(date +%s.%N)
sleep "$secs"
wid=$(xdotool search --class KDXReplayWindow 2>/dev/null | head -1)
[ -n "$wid" ] || { echo "FAIL: no show window"; exit 1; }
xdotool key --window "$wid" Escape
pressed=$(date +%s.%N)
wait "$show_pid"; rc=$?; show_pid=""
ended=$(date +%s.%N)
bytes=$(stat -c %s "$tmp/audio.raw")
python3 - "$rc" "$start" "$pressed" "$ended" "$bytes" <<'PY'
import sys
rc, start, pressed, ended, size = int(sys.argv[1]), *map(float, sys.argv[2:5]), int(sys.argv[5])
frames = size // 4
played = ended - start
expected = played * 44100
print(f"exit code {rc}, fade {ended - pressed:.2f} s after Escape")
print(f"sound: {frames} frames = {frames / 44100:.2f} s for {played:.2f} s of music "
      f"({(frames - expected) / 44100:+.3f} s)")
# the device keeps a few 1024-frame buffers ahead: allow a quarter of a second
ok = rc == 0 and abs(frames - expected) <= 0.25 * 44100 and 0.7 <= ended - pressed <= 2.0
print("PASS" if ok else "FAIL")
sys.exit(0 if ok else 1)
PY
