#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and runs every test with ctest.
# First the layer check and the format check (clang-format --dry-run -Werror). Also:
# the unit tests under AddressSanitizer+UndefinedBehaviorSanitizer (build-asan/), the threaded tests under ThreadSanitizer (build-tsan/), the show once end to end under
# AddressSanitizer, a few seconds of each fuzz target, a 600 s soak, and the competition release
# (scripts/build_compo.sh: build-compo/, packed and plain, and with the mingw-w64 cross
# compiler the Windows exe, whose Wine tests run where Wine is installed).
# Where Emscripten and Chromium are installed, the web site (build-web/site/) for the
# browser tests. Then `scripts/release.sh --quick` (dist/, a 10 s video). The full
# Release suite runs last, followed by a summary: the counts of both suites and why any
# test was skipped, the soak's verdict, the release's sizes, and the verdict.
set -euo pipefail
cd "$(dirname "$0")"
started=$SECONDS
scripts/deps.sh clang-format  # the format check below
jobs=$(nproc)
# the folders' includes and links only look down
scripts/check_layers.py
# one formatting style: every C and C++ source of the tree as .clang-format has it
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' '*.inc' |
  xargs -0 clang-format --dry-run -Werror

# the Wine tests take the exe of the release's cross build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKDX_WIN32_DIR="$PWD/build-compo/win32" >/dev/null
cmake --build build -j"$jobs"

# the soak beside everything that follows (it steps the show at a fixed frame time, so a
# loaded machine slows it but changes nothing it judges): no allocation after the first
# frame, memory flat after the warm-up of 420 s, the page, scroll and backdrop periods;
# at the canvas's own 320 x 256, which none of them depends on (two thirds of the
# processor time of 640 x 512, and it shares two cores with the builds in CI)
soak_dir=$(mktemp -d)
results=$(mktemp -d)  # ctest's JUnit files, for the summary at the end
build/bin/kdx_capture "$soak_dir" --soak --seconds 600 --size 320x256 >"$soak_dir/soak.log" 2>&1 &
soak_pid=$!
trap 'kill "$soak_pid" 2>/dev/null || true; rm -rf "$soak_dir" "$results"' EXIT

scripts/build_compo.sh

# the web site for the browser tests, where Emscripten and Chromium are installed
if command -v emcmake >/dev/null && command -v chromium >/dev/null; then
  scripts/build_web.sh
fi

unit_labels='^(assets|player|voicechip|song|tools|threads|gfx|fx|show|shell|web)$'
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
# at -O1, as the sanitizers' own documentation advises, and without the benchmarks: on
# seven free cores the build took 732 s of processor time instead of 1,218, the tests as
# long (on two cores the whole run stayed at 34.8 minutes)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_SANITIZE=address -DKDX_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -L "$unit_labels" --output-on-failure -j"$jobs" --output-junit "$results/asan.xml"
# the show itself once, end to end (Xvfb, Escape, its sound): libraries stay loaded to the
# end so that the leak check names them (tests/lsan.supp lists the system libraries)
LD_PRELOAD=$PWD/build-asan/tests/libkdx_keep_modules.so ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 \
  ctest --test-dir build-asan -R '^show_e2e_escape$' --output-on-failure

# each fuzz target for a few seconds from its seeds
FUZZ_JOBS=2 fuzz/run.sh 5

export TSAN_OPTIONS=halt_on_error=1
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target test_threads
ctest --test-dir build-tsan -L '^threads$' --output-on-failure

# the release archive, its video kept to 10 s; every file in it is checked
scripts/release.sh --quick

# the Release suite, then the soak's verdict
suite_rc=0 soak_rc=0
ctest --test-dir build --output-on-failure -j"$jobs" --output-junit "$results/suite.xml" || suite_rc=$?
wait "$soak_pid" || soak_rc=$?
tr '\r' '\n' <"$soak_dir/soak.log" | grep 'soak ' || true

# the summary: the suites' counts and why anything was skipped, the soak, the release's sizes
echo
echo "test.sh: summary"
python3 tests/scripts/suite_summary.py "unit tests under ASan+UBSan (build-asan/)" "$results/asan.xml" || true
python3 tests/scripts/suite_summary.py "the Release suite (build/)" "$results/suite.xml" || true
if [ "$soak_rc" -eq 0 ]; then
  echo "  the soak (600 s of show beside the rest): ok"
else
  echo "  the soak: FAILED (exit code $soak_rc; its lines are above)"
fi
echo "  the release (build-compo/) and the web site (build-web/site/):"
size_rc=0
tests/scripts/compo_size.sh build-compo | sed 's/^/    /' || size_rc=$?
took=$((SECONDS - started))
if [ "$suite_rc" -eq 0 ] && [ "$soak_rc" -eq 0 ] && [ "$size_rc" -eq 0 ]; then
  echo "test.sh: passed in $((took / 60)) min $((took % 60)) s"
else
  echo "test.sh: FAILED after $((took / 60)) min $((took % 60)) s"
  exit 1
fi
