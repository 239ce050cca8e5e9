#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts the show.
# ./run.sh --web [PORT]: builds the web site instead (Emscripten) and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
  scripts/deps.sh emscripten node-acorn
  scripts/build_web.sh
  exec node scripts/serve_web.mjs build-web/site "${2:-8000}"
fi
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target kdx_intro
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display here; render the show to files instead: build/bin/kdx_capture OUT_DIR --seconds 20 --video intro.mp4"
  exit 1
fi
exec build/shell/kdx_intro
