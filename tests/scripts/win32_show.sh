#!/usr/bin/env bash
# Runs kdx_intro.exe under Wine on a private Xvfb with a private Wine prefix and HOME.
#
#   win32_show.sh draw    EXE           picture at ~6 s, then Escape: exit code 0
#   win32_show.sh nosound EXE           no sound driver: exit code 1 after ~4 s of show
#   win32_show.sh sound   EXE MODRENDER MODULE
#                                       the device's bytes are modrender's rendering, then
#                                       the exit's fade to silence (exit_sound.py)
#   win32_show.sh audio   PROBE         win32_audio_probe.exe: buffers reach the device
#                                       in fill order while early completions come in
#   win32_show.sh damaged EXE           the packed exe cut to half or with a damaged byte
#                                       (packed bytes, the payload record's checksum):
#                                       exit code 1 each time, before any window
#   win32_show.sh song    PROBE MODULE  win32_song_probe.exe: the song the start-up
#                                       synthesises is MODULE byte for byte
#
# KDX_SHOT=FILE keeps the draw mode's screenshot there.
# Exit code 77 (skipped) when the exe, wine, Xvfb or a helper program is missing; with CI
# set that is a failure (CI builds the exe and installs Wine first).
set -u
mode=${1:-}
exe=${2:-}
modrender=${3:-}
module=${4:-}

skip() { [ -n "${CI:-}" ] && fail "$* (CI is set: nothing may be skipped)"; echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$exe" ] || skip "no $exe (scripts/build_win32.sh builds it)"
command -v wine >/dev/null || skip "wine not installed"
command -v wineserver >/dev/null || skip "wineserver not installed"
command -v Xvfb >/dev/null || skip "Xvfb not installed"
command -v xdotool >/dev/null || skip "xdotool not installed"
case $mode in
  draw) command -v import >/dev/null && command -v convert >/dev/null || skip "imagemagick not installed" ;;
  nosound | audio | damaged) ;;
  song) [ -f "${3:-}" ] || skip "no module at ${3:-}" ;;
  sound)
    [ -x "$modrender" ] || skip "no modrender at $modrender"
    [ -f "$module" ] || skip "no module at $module" ;;
  *) echo "usage: win32_show.sh draw|nosound|sound|audio|damaged|song EXE [MODRENDER MODULE | MODULE]"; exit 2 ;;
esac

tmp=$(mktemp -d /tmp/kdx_win32.XXXXXX)
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  WINEPREFIX=$tmp/prefix wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# The draw test leaves room around the 4x canvas (1280 x 1024) to check the black bars.
screen_w=1280 screen_h=1024
[ "$mode" = draw ] && screen_w=1400 screen_h=1050

# a free display number, away from the low numbers that desktops and other tests use
display=""
for n in $(seq 120 220); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
  # -noreset: no server reset when the last client leaves, which turns away a client
  # that connects meanwhile
  Xvfb :$n -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # ours only when the lock names our server (another run may have raced for n)
  owner=""
  for _ in $(seq 300); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    owner=$(tr -d ' \n' 2>/dev/null </tmp/.X$n-lock)
    [ "$owner" = "$xvfb_pid" ] && [ -e /tmp/.X11-unix/X$n ] && break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ "$owner" = "$xvfb_pid" ] && [ -e /tmp/.X11-unix/X$n ]; then
    display=$n
    break
  fi
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
done
[ -n "$display" ] || fail "no Xvfb display could be started: $(cat "$tmp/xvfb.log")"
export DISPLAY=:$display
export WINEPREFIX=$tmp/prefix WINEDEBUG=${KDX_WINEDEBUG:--all} HOME=$tmp/home
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"

echo "initialising the Wine prefix on $DISPLAY"
timeout 600 wineboot -i >"$tmp/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -n5 "$tmp/wineboot.log")"
timeout 120 wineserver -w

# Sound: ALSA's default device writes what it plays into a file, S16LE stereo 44100
# (the plug layer converts nothing when the stream already has that format).
raw=$tmp/out.raw
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
  type plug
  slave { pcm "kdx_file"; format S16_LE; rate 44100; channels 2 }
}
pcm.kdx_file {
  type file
  slave.pcm "null"
  file "$raw"
  format "raw"
}
EOF
if [ "$mode" = nosound ]; then
  # no audio driver at all: waveOutOpen fails
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv,winecoreaudio.drv=d"
else
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winepulse.drv,wineoss.drv=d"
fi

if [ "$mode" = song ]; then
  # the module's size and FNV-1a 64, as the probe prints them
  want=$(python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
h = 0xcbf29ce484222325
for b in data: h = ((h ^ b) * 0x100000001b3) & (2**64 - 1)
print(len(data), "%016x" % h)' "$3")
  got=$(timeout 120 wine "$exe" 2>"$tmp/probe.log" | tr -d '\r')
  echo "the probe's song: $got; songc's module: $want"
  [ "$got" = "$want" ] || fail "the song synthesised under Wine differs from songc's module; $(tail -n3 "$tmp/probe.log")"
  echo "PASS"
  exit 0
fi

if [ "$mode" = audio ]; then
  timeout 120 wine "$exe" >"$tmp/probe.log" 2>&1
  code=$?
  cat "$tmp/probe.log"
  [ "$code" = 0 ] || fail "the probe reported exit code $code"
  [ -f "$raw" ] || fail "nothing reached the sound device"
  # Left channel: the fill number, right: the frame in the buffer. Frames of silence
  # (Wine fills a starved device with them) are skipped; every buffer must arrive
  # whole and in fill order (the last one may be cut off by the close).
  od -An -v -td2 -w4 "$raw" | awk '
    $1 == 0 && $2 == 0 { next }
    {
      if ($1 != want || $2 != frame + 1) {
        if (frame == 1024 && $1 == want + 1 && $2 == 1) { want++; frame = 0 }
        else { printf "frame %d of buffer %d: got buffer %d frame %d\n", frame + 1, want, $1, $2; bad = 1; exit 1 }
      }
      frame++
    }
    BEGIN { want = 1; frame = 0 }
    END { if (!bad) printf "%d buffers reached the device in fill order\n", want; exit bad }' ||
    fail "buffers reached the device out of order"
  echo "PASS"
  exit 0
fi

if [ "$mode" = damaged ]; then
  size=$(stat -c %s "$exe")
  record=$(grep -obUa KDXPACK2 "$exe" | head -n1 | cut -d: -f1)
  [ -n "$record" ] || fail "no payload record in $exe"
  # the packed bytes fill the file's second half (the stub is about a fifth of it); the
  # record: magic 8 bytes, offset 8, packed size 4, unpacked size 4, then the checksum
  cases=("cut $((size / 2))" "flip $((size / 2))" "flip $((size * 3 / 4))" "flip $((record + 24))")
  for c in "${cases[@]}"; do
    set -- $c
    cp "$exe" "$tmp/damaged.exe"
    if [ "$1" = cut ]; then
      truncate -s "$2" "$tmp/damaged.exe"
    else
      python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[int(sys.argv[2])] ^= 16
open(p, "wb").write(b)' "$tmp/damaged.exe" "$2"
    fi
    cmp -s "$exe" "$tmp/damaged.exe" && fail "$c changed nothing"
    timeout 120 wine "$tmp/damaged.exe" >"$tmp/show.log" 2>&1
    code=$?
    echo "$c: exit code $code"
    [ "$code" = 1 ] || fail "$c: exit code $code, expected 1; $(tail -n3 "$tmp/show.log")"
    xdotool search --name '^kdx_intro$' >/dev/null 2>&1 && fail "$c: a window opened"
  done
  echo "PASS"
  exit 0
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

start=$(now)
if [ "$mode" = nosound ]; then
  # Wine's trace of the buffer swaps, time-stamped: the show's own frame times
  WINEDEBUG=-all,+timestamp,+wgl wine "$exe" >"$tmp/show.log" 2>&1 &
else
  wine "$exe" >"$tmp/show.log" 2>&1 &
fi
show_pid=$!

# the window appears once the first frame is drawn
window=""
for _ in $(seq 600); do
  kill -0 "$show_pid" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --name '^kdx_intro$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
shown=$(now)
[ -n "$window" ] || { wait "$show_pid"; fail "no visible window (exit code $?); $(tail -n5 "$tmp/show.log")"; }
echo "window $window visible after $(elapsed "$start" "$shown") s"

# waits up to $1 seconds for the show to end; sets code
wait_exit() {
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$show_pid" 2>/dev/null; then
      wait "$show_pid"
      code=$?
      show_pid=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Escape through XTEST to the focused window, repeated until the show ends (presses
# during the fade are swallowed by the show).
escape_and_wait() {
  for _ in 1 2 3 4 5 6; do
    xdotool key Escape 2>/dev/null
    wait_exit 10 && return 0
  done
  return 1
}

# what an exit code after Escape says, for the failure line: a fault in the program's own
# code ends with Wine's "Unhandled exception" report and the exception's code (5 for an
# access violation); 139 is Wine's process itself ended by SIGSEGV, inside Wine
exit_reason() {
  [ "$1" = 139 ] && echo "Wine's own process was ended by SIGSEGV"
  tail -n20 "$tmp/show.log"
}

code=""
case $mode in
  nosound)
    # The show's end is when its window goes away; the process itself may linger while
    # Wine waits (up to 2 s) for a window manager that Xvfb does not have.
    hidden=""
    for _ in $(seq 1200); do
      if ! xdotool search --onlyvisible --name '^kdx_intro$' >/dev/null 2>&1; then hidden=$(now); break; fi
      sleep 0.05
    done
    [ -n "$hidden" ] || fail "the window was still there 60 s after it appeared"
    wait_exit 60 || fail "still running 60 s after its window went away"
    ended=$(now)
    shown_for=$(elapsed "$shown" "$hidden")
    echo "exit code $code; window on screen for $shown_for s, process ended $(elapsed "$start" "$ended") s after start"
    [ "$code" = 1 ] || fail "exit code $code, expected 1 without a sound device"
    # drawn time never runs ahead of the wall clock, so four seconds of show take at least 4 s
    awk -v t="$shown_for" 'BEGIN { exit !(t >= 3.8) }' || fail "window gone after $shown_for s, before four seconds of show"
    # Show time at the last frame: the gaps between swaps, each clamped to 0.1 s as the
    # frame clock clamps them (Wine writes "<seconds>:<thread>:trace:wgl:...SwapBuffers").
    # The show's first step also covers GL start-up before the first swap, so this reads
    # up to 0.1 s low; the music start (and with it the failure) comes at 4.0 to 4.1 s.
    show_time=$(grep -a 'SwapBuffers' "$tmp/show.log" | awk -F: '
      { t = $1 + 0; if (n++) { d = t - last; s += (d > 0.1 ? 0.1 : d) } last = t }
      END { if (n > 1) printf "%.2f", s }')
    if [ -n "$show_time" ]; then
      echo "show time at the last frame: $show_time s ($(grep -ac SwapBuffers "$tmp/show.log") frames)"
      awk -v t="$show_time" 'BEGIN { exit !(t >= 3.8 && t <= 4.4) }' ||
        fail "the show ended at $show_time s of show time, not about four seconds"
    else
      echo "no swap trace from this Wine: only the wall-clock bound was checked"
    fi
    ;;

  draw)
    sleep 6
    import -window root "$tmp/shot.png" || fail "screenshot failed"
    [ -n "${KDX_SHOT:-}" ] && cp "$tmp/shot.png" "$KDX_SHOT"  # to look at it
    # Alt+Enter: the captioned window with its 640 x 512 client area, then full screen again
    geometry() { xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { print $2 }'; }
    full=$(geometry)
    [ "$full" = "${screen_w}x${screen_h}" ] || fail "full screen window is $full, not ${screen_w}x${screen_h}"
    # the show acts on a key in its next frame, which a loaded machine delays by seconds
    xdotool key alt+Return
    windowed=""
    for _ in $(seq 300); do windowed=$(geometry); [ "$windowed" = 640x512 ] && break; sleep 0.1; done
    echo "Alt+Enter: $full -> $windowed"
    [ "$windowed" = 640x512 ] || fail "Alt+Enter gave a $windowed window, not a 640x512 client area"
    xdotool key alt+Return
    back=""
    for _ in $(seq 300); do back=$(geometry); [ "$back" = "$full" ] && break; sleep 0.1; done
    echo "Alt+Enter: $windowed -> $back"
    [ "$back" = "$full" ] || fail "the second Alt+Enter gave $back, not full screen again"
    escape_and_wait || fail "the show did not end after Escape"
    echo "exit code $code after Escape"
    [ "$code" = 0 ] || fail "exit code $code after Escape, expected 0; $(exit_reason "$code")"
    # the canvas scaled by 4 and centred: 1280 x 1024 at (60, 13), black bars around it
    cx=$(((screen_w - 1280) / 2)) cy=$(((screen_h - 1024) / 2))
    region_max() { convert "$tmp/shot.png" -crop "$1" +repage -format '%[fx:maxima]' info:; }
    for bar in "${cx}x${screen_h}+0+0" "$((screen_w - cx - 1280))x${screen_h}+$((cx + 1280))+0" \
               "1280x${cy}+${cx}+0" "1280x$((screen_h - cy - 1024))+${cx}+$((cy + 1024))"; do
      m=$(region_max "$bar")
      echo "bar $bar: brightest $m"
      awk -v m="$m" 'BEGIN { exit !(m == 0) }' || fail "bar $bar is not black (brightest $m)"
    done
    canvas="1280x1024+${cx}+${cy}"
    convert "$tmp/shot.png" -crop "$canvas" +repage "$tmp/canvas.png"
    lit=$(convert "$tmp/canvas.png" -colorspace gray -threshold 4% -format '%[fx:mean]' info:)
    echo "canvas $canvas: lit fraction $lit"
    awk -v f="$lit" 'BEGIN { exit !(f >= 0.01) }' || fail "the canvas area is (nearly) black: lit fraction $lit"
    # whole-number scaling: every 4 x 4 block of the window is one canvas pixel
    convert "$tmp/canvas.png" -sample 320x256 -sample 1280x1024 "$tmp/blocks.png"
    differ=$(compare -metric AE "$tmp/canvas.png" "$tmp/blocks.png" null: 2>&1)
    echo "pixels off the 4 x 4 grid: $differ"
    awk -v d="$differ" 'BEGIN { exit !(d + 0 <= 1280 * 1024 / 1000) }' || fail "the canvas is not scaled by 4 ($differ pixels differ)"
    ;;

  sound)
    sleep 8
    escape_and_wait || fail "the show did not end after Escape"
    echo "exit code $code after Escape"
    [ "$code" = 0 ] || fail "exit code $code after Escape, expected 0; $(exit_reason "$code")"
    [ -f "$raw" ] || fail "nothing reached the sound device"
    bytes=$(stat -c %s "$raw")
    frames=$((bytes / 4))
    echo "the device played $frames frames ($bytes bytes)"
    [ "$frames" -ge 4096 ] || fail "only $frames frames reached the device"
    seconds=$(awk -v f="$frames" 'BEGIN { printf "%.3f", f / 44100 + 1 }')
    "$modrender" "$module" "$tmp/ref.raw" --raw --seconds "$seconds" >/dev/null 2>&1 || fail "modrender failed"
    # modrender's rendering (with the runs of silence Wine writes into a device it finds
    # starved, under load), then the exit's fade to silence
    python3 "$(dirname "$0")/exit_sound.py" "$raw" "$tmp/ref.raw" ||
      fail "the streamed sound is not modrender's rendering followed by the exit's fade"
    ;;
esac
echo "PASS"
exit 0
