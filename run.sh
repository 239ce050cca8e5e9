#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ (the show, the tools in build/bin/
# and what `cmake --install build` copies) and starts the show.
# ./run.sh --web [PORT]: builds the web site instead (Emscripten) and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
  scripts/deps.sh emscripten node-acorn zopfli
  scripts/build_web.sh
  exec node scripts/serve_web.mjs build-web/site "${2:-8000}"
fi
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${KDX_JOBS:-$(nproc)}" --target kdx_intro kdx_tools kdx_icons
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display here; render the show to files instead: build/bin/kdx_capture OUT_DIR --seconds 20 --video intro.mp4" >&2
  exit 1
fi
# the show says nothing itself: its exit code 1 is explained here, by when it came
started=$(date +%s%N)
rc=0
build/shell/kdx_intro || rc=$?
if [ "$rc" -eq 1 ]; then
  if [ $(($(date +%s%N) - started)) -ge 3500000000 ]; then
    echo "run.sh: the show ended with exit code 1 after its start, which usually means no sound device opened (the music starts at 4 s); to watch without sound: SDL_AUDIODRIVER=dummy ./run.sh" >&2
  else
    echo "run.sh: the show ended with exit code 1 at start-up: no window or OpenGL context on this display (DISPLAY=${DISPLAY:-} WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-})" >&2
  fi
fi
exit "$rc"
