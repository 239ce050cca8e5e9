#!/usr/bin/env bash
# soak_realtime.sh [SECONDS] [BUILD_DIR]
# Runs kdx_intro for SECONDS of real time (default 300) on a private Xvfb with SDL's
# disk audio driver, then presses Escape. Passes when the show exits with 0 after the
# fade, the sound it wrote is modrender's rendering of the built-in song byte for byte
# (no gap, no repeated or lost block), and the device took it at the pace of the time
# played (the disk driver paces itself by sleeping, so allow 2 %).
# Usage for the record: scripts/soak_realtime.sh 300
set -uo pipefail
secs=${1:-300}
build=${2:-$(cd "$(dirname "$0")/.." && pwd)/build}
intro=$build/shell/kdx_intro
[ -x "$intro" ] || { echo "no $intro: build first"; exit 1; }
tmp=$(mktemp -d)
xvfb_pid="" show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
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
"$build/bin/kdx_capture" --dump-assets "$tmp/assets" >/dev/null
"$build/bin/modrender" "$tmp/assets/song.mod" "$tmp/expected.raw" --raw \
  --seconds $((bytes / 176400 + 2)) 2>/dev/null
same=$(cmp -n "$bytes" "$tmp/audio.raw" "$tmp/expected.raw" >/dev/null 2>&1 && echo 1 || echo 0)
python3 - "$rc" "$start" "$pressed" "$ended" "$bytes" "$same" <<'PY'
import sys
rc, start, pressed, ended, size, same = int(sys.argv[1]), *map(float, sys.argv[2:5]), int(sys.argv[5]), sys.argv[6] == "1"
frames = size // 4
played = ended - start
expected = played * 44100
print(f"exit code {rc}, fade {ended - pressed:.2f} s after Escape")
print(f"sound: {frames} frames = {frames / 44100:.2f} s for {played:.2f} s of music "
      f"({(frames - expected) / 44100:+.3f} s)")
print("sound equals modrender's rendering byte for byte" if same else "sound DIFFERS from modrender's rendering")
ok = rc == 0 and same and abs(frames - expected) <= 0.02 * expected and 0.7 <= ended - pressed <= 2.0
print("PASS" if ok else "FAIL")
sys.exit(0 if ok else 1)
PY
