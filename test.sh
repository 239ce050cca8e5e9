#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and runs every test with ctest.
# Also: the unit tests under AddressSanitizer+UndefinedBehaviorSanitizer (build-asan/),
# the threaded tests under ThreadSanitizer (build-tsan/), and, where the mingw-w64 cross
# compiler and Wine are installed, the Windows exe (build-win32/) and its Wine tests.
# The full Release suite runs last, so the output ends with its ctest summary.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
# the folders' includes and links only look down
scripts/check_layers.py

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
  scripts/build_win32.sh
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
