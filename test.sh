#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and runs every test with ctest.
# Also: the unit tests under AddressSanitizer+UndefinedBehaviorSanitizer (build-asan/),
# the threaded tests under ThreadSanitizer (build-tsan/), and the competition release
# (scripts/build_compo.sh: build-compo/, packed and plain, and with the mingw-w64 cross
# compiler the Windows exe, whose Wine tests run where Wine is installed).
# Where Emscripten and Chromium are installed, the web site (build-web/site/) for the
# browser tests. The full Release suite runs last, followed by the sizes of the release.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
# the folders' includes and links only look down
scripts/check_layers.py

# the Wine tests take the exe of the release's cross build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKDX_WIN32_DIR="$PWD/build-compo/win32" >/dev/null
cmake --build build -j"$jobs"

scripts/build_compo.sh

# the web site for the browser tests, where Emscripten and Chromium are installed
if command -v emcmake >/dev/null && command -v chromium >/dev/null; then
  scripts/build_web.sh
fi

unit_labels='^(assets|player|voicechip|song|tools|threads|gfx|fx|shell|web)$'
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_SANITIZE=address >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -L "$unit_labels" --output-on-failure -j"$jobs"

export TSAN_OPTIONS=halt_on_error=1
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target test_threads
ctest --test-dir build-tsan -L '^threads$' --output-on-failure

ctest --test-dir build --output-on-failure -j"$jobs"
echo "the release (build-compo/, limit 65,536 bytes):"
tests/scripts/compo_size.sh build-compo
