#!/usr/bin/env bash
# show_e2e.sh CASE KDX_INTRO KDX_CAPTURE MODRENDER
# Runs kdx_intro on a private Xvfb display and checks one behaviour:
#   escape         picture scaled and centred with black bars, logo drawn; Escape ends it
#                  with 0 after the fade; the sound written is modrender's rendering, then
#                  the exit's fade to silence (exit_sound.py)
#   no_audio       no sound device: exit code 1 once the music should start (4 s)
#   close_request  a window-manager close request (WM_DELETE_WINDOW) ends it with 0
#   alt_f4         Alt+F4 ends it with 0, without the fade
#   right_button   a right click starts the fade: the show ends with 0 after it
#   toggle         Alt+Enter: centred 640 x 512 window, then full screen again
#   huge_window    a window resized past the driver's largest viewport (24000 x 24000)
#                  draws nothing and does not crash; back at 800 x 600 it draws again, and
#                  Escape ends it with 0
#   no_display     no display (none named, or one that is not there) and no video driver
#                  asked for: exit code 1 at start-up, not an invisible show
#   server_dies    the X server goes away under the running show: it ends with 1 (within
#                  10 s, where it used to spin on the dead connection for ever)
# KDX_SHOT=FILE keeps the escape case's last screenshot there. KDX_E2E_ASSETS=DIR: the escape
# case compares with DIR's kdx.png (the logo) and song.mod instead of kdx_capture's own
# (a program of other content: the maker page's).
# With CI set, a missing tool or a server that does not start is a failure, not a skip.
set -uo pipefail
case_name=$1 intro=$2 capture=$3 modrender=$4
here=$(cd "$(dirname "$0")" && pwd)
screen_w=1600 screen_h=900   # scale 3, a 960 x 768 picture at (320, 66): bars on all sides

fail() { echo "FAIL: $*"; exit 1; }
skip() { [ -n "${CI:-}" ] && fail "$* (CI is set: nothing may be skipped)"; echo "SKIP: $*"; exit 77; }
[ -x "$intro" ] || skip "no $intro (scripts/build_compo.sh builds the release)"

if [ "$case_name" = no_display ]; then
  for display in "" ":$((500 + RANDOM % 9000))"; do
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout 20 "$intro"
    rc=$?
    echo "DISPLAY='$display': exit code $rc"
    [ "$rc" -eq 1 ] || fail "exit code $rc with no display, expected 1 (124: it ran on, invisible)"
  done
  echo "PASS: $case_name"
  exit 0
fi

for tool in Xvfb xdotool xwininfo import convert python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

tmp=$(mktemp -d)
xvfb_pid="" show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# a free display number, chosen by the server itself; -noreset: without it the server
# resets whenever its last client leaves (xdotool's every poll, SDL's probe connection),
# and a client connecting during a reset is turned away (the show then exits with 1 at
# start-up: "x11 not available")
Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!

now() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.2f}')"; }
# true while fewer than $2 seconds have passed since $1 (every wait below is on a
# condition with a deadline: a loaded machine stretches start-ups and frames, not limits)
within() { python3 -c "import sys, time; sys.exit(0 if time.time() - $1 < $2 else 1)"; }

# the server writes its number once it listens
since=$(now)
until grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; do
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb did not start: $(tail -1 "$tmp/xvfb.log")"
  within "$since" 60 || skip "Xvfb gave no display within 60 s: $(tail -1 "$tmp/xvfb.log")"
  sleep 0.05
done
export DISPLAY=":$(tr -d '\n' < "$tmp/display")"
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11

start_show() {   # $1: SDL_AUDIODRIVER
  SDL_AUDIODRIVER=$1 SDL_DISKAUDIOFILE="$tmp/audio.raw" "$intro" >"$tmp/show.log" 2>&1 &
  show_pid=$!
  started=$(now)
}

# waits up to $1 s for the show to end; sets show_rc
wait_show() {
  local limit=$1 since
  since=$(now)
  while kill -0 "$show_pid" 2>/dev/null && within "$since" "$limit"; do sleep 0.05; done
  if kill -0 "$show_pid" 2>/dev/null; then
    kill "$show_pid"; wait "$show_pid" 2>/dev/null; show_pid=""
    fail "the show did not end within $limit s"
  fi
  wait "$show_pid"; show_rc=$?; show_pid=""
  ended=$(now)
}

find_window() {   # waits until the show's window is mapped; sets wid
  local since
  wid="" since=$(now)
  while within "$since" 90; do
    wid=$(xdotool search --onlyvisible --class KDXReplayWindow 2>/dev/null | head -1)
    [ -n "$wid" ] && return 0
    if ! kill -0 "$show_pid" 2>/dev/null; then
      wait "$show_pid"; local rc=$?
      kill -0 "$xvfb_pid" 2>/dev/null || echo "Xvfb has gone: $(tail -3 "$tmp/xvfb.log")"
      fail "the show ended (exit code $rc) before its window appeared: $(cat "$tmp/show.log")"
    fi
    sleep 0.05
  done
  fail "no window of class KDXReplayWindow appeared within 90 s"
}

geometry() {   # "x y w h" of the window
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

# waits up to 30 s for the window to reach "x y w h" $1 (the show acts on a key in its
# next frame, which a loaded machine delays); sets g to the last geometry seen
wait_geometry() {
  local since
  since=$(now)
  while g=$(geometry "$wid"); [ "$g" != "$1" ]; do
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended while the window was $g, not $1"
    within "$since" 30 || return 1
    sleep 0.1
  done
}

case "$case_name" in
escape)
  if [ -n "${KDX_E2E_ASSETS:-}" ]; then
    mkdir -p "$tmp/assets" && cp "$KDX_E2E_ASSETS/kdx.png" "$KDX_E2E_ASSETS/song.mod" "$tmp/assets/" ||
      fail "no kdx.png and song.mod in $KDX_E2E_ASSETS"
  else
    "$capture" --dump-assets "$tmp/assets" >/dev/null || fail "kdx_capture --dump-assets failed"
  fi
  convert "$tmp/assets/kdx.png" -depth 8 "rgba:$tmp/logo.rgba" || fail "convert failed"
  logo_size=$(identify -format "%w %h" "$tmp/assets/kdx.png")
  start_show disk
  find_window
  sleep 5.5
  ok=""
  # the logo rests at its place from 5.9 s of show time on (show time runs slower than the
  # wall clock when frames are slow); a sync pulse can enlarge it for 0.7 s, so pictures
  # are taken until one shows it at rest
  since=$(now)
  while within "$since" 90; do
    import -window root "$tmp/shot.png" 2>/dev/null || continue
    convert "$tmp/shot.png" -depth 8 "rgb:$tmp/shot.rgb" || continue
    if python3 "$here/show_e2e_check.py" picture "$tmp/shot.rgb" $screen_w $screen_h "$tmp/logo.rgba" $logo_size \
        >"$tmp/check.txt"; then
      ok=1; break
    fi
    sleep 0.2
  done
  cat "$tmp/check.txt"
  [ -n "${KDX_SHOT:-}" ] && cp "$tmp/shot.png" "$KDX_SHOT"  # to look at it
  [ -n "$ok" ] || { cp "$tmp/shot.png" "${TMPDIR:-/tmp}/show_e2e_last_shot.png"; fail "picture check (last picture kept in ${TMPDIR:-/tmp}/show_e2e_last_shot.png)"; }
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself"
  xdotool key Escape
  pressed=$(now)
  wait_show 30
  took=$(elapsed "$pressed" "$ended")
  echo "exit code $show_rc, $took s after Escape"
  [ "$show_rc" -eq 0 ] || fail "exit code $show_rc after Escape"
  python3 -c "import sys; t=$took; sys.exit(0 if 0.7 <= t <= 20 else 1)" || fail "ended $took s after Escape, not after the 0.8 s fade"
  [ -f "$tmp/audio.raw" ] || fail "no sound was written"
  bytes=$(stat -c %s "$tmp/audio.raw")
  [ "$bytes" -ge 65536 ] || fail "only $bytes bytes of sound"
  seconds=$(python3 -c "print($bytes // 176400 + 2)")
  "$modrender" "$tmp/assets/song.mod" "$tmp/reference.raw" --raw --seconds "$seconds" 2>/dev/null ||
    fail "modrender failed"
  # modrender's rendering up to the exit, then its fade to silence
  python3 "$here/exit_sound.py" "$tmp/audio.raw" "$tmp/reference.raw" ||
    fail "the sound is not modrender's rendering followed by the exit's fade"
  echo "sound: $bytes bytes ($(python3 -c "print(f'{$bytes/176400:.2f}')") s)"
  ;;
no_audio)
  start_show nonexistent
  wait_show 60
  took=$(elapsed "$started" "$ended")
  echo "exit code $show_rc after $took s"
  [ "$show_rc" -eq 1 ] || fail "exit code $show_rc without a sound device, expected 1"
  python3 -c "import sys; sys.exit(0 if $took >= 3.5 else 1)" || fail "ended after $took s, before the music start"
  ;;
close_request)
  start_show disk
  find_window
  sleep 2
  python3 "$here/show_e2e_check.py" close "$wid" || fail "could not send the close request"
  asked=$(now)
  wait_show 30
  echo "exit code $show_rc, $(elapsed "$asked" "$ended") s after the close request"
  [ "$show_rc" -eq 0 ] || fail "exit code $show_rc after a close request"
  ;;
alt_f4)
  start_show disk
  find_window
  sleep 2
  xdotool key alt+F4
  asked=$(now)
  wait_show 30
  took=$(elapsed "$asked" "$ended")
  echo "exit code $show_rc, $took s after Alt+F4"
  [ "$show_rc" -eq 0 ] || fail "exit code $show_rc after Alt+F4"
  ;;
right_button)
  start_show disk
  find_window
  sleep 2
  xdotool mousemove 200 200 click 3
  asked=$(now)
  wait_show 30
  took=$(elapsed "$asked" "$ended")
  echo "exit code $show_rc, $took s after the right click"
  [ "$show_rc" -eq 0 ] || fail "exit code $show_rc after a right click"
  python3 -c "import sys; sys.exit(0 if $took >= 0.7 else 1)" || fail "ended $took s after the click, before the fade"
  ;;
toggle)
  start_show disk
  find_window
  wait_geometry "0 0 $screen_w $screen_h"; echo "start: $g"
  [ "$g" = "0 0 $screen_w $screen_h" ] || fail "not full screen at start: $g"
  xdotool key alt+Return
  wait_geometry "$(((screen_w - 640) / 2)) $(((screen_h - 512) / 2)) 640 512"; echo "after Alt+Enter: $g"
  [ "$g" = "$(((screen_w - 640) / 2)) $(((screen_h - 512) / 2)) 640 512" ] || fail "not the centred 640 x 512 window: $g"
  xdotool key alt+Return
  wait_geometry "0 0 $screen_w $screen_h"; echo "after the second Alt+Enter: $g"
  [ "$g" = "0 0 $screen_w $screen_h" ] || fail "not full screen again: $g"
  xdotool key Escape
  wait_show 30
  [ "$show_rc" -eq 0 ] || fail "exit code $show_rc"
  ;;
huge_window)
  start_show disk
  find_window
  xdotool key alt+Return
  # windowed first, or leaving full screen would undo the size given below
  wait_geometry "$(((screen_w - 640) / 2)) $(((screen_h - 512) / 2)) 640 512" || fail "no 640 x 512 window: $g"
  xdotool windowsize "$wid" 24000 24000
  wait_geometry "$(((screen_w - 640) / 2)) $(((screen_h - 512) / 2)) 24000 24000" || fail "not resized: $g"
  sleep 3   # frames at that size
  kill -0 "$show_pid" 2>/dev/null || { wait "$show_pid"; fail "the show ended (exit code $?) at 24000 x 24000"; }
  echo "alive at $(geometry "$wid")"
  xdotool windowsize "$wid" 800 600
  wait_geometry "$(((screen_w - 640) / 2)) $(((screen_h - 512) / 2)) 800 600" || fail "not resized back: $g"
  sleep 2
  kill -0 "$show_pid" 2>/dev/null || { wait "$show_pid"; fail "the show ended (exit code $?) back at 800 x 600"; }
  xdotool key Escape
  wait_show 30
  [ "$show_rc" -eq 0 ] || fail "exit code $show_rc after Escape"
  ;;
server_dies)
  start_show disk
  find_window
  sleep 2
  kill -KILL "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
  killed=$(now)
  wait_show 10
  echo "exit code $show_rc, $(elapsed "$killed" "$ended") s after the server went"
  [ "$show_rc" -eq 1 ] || fail "exit code $show_rc after the X server died, expected 1"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
