#!/usr/bin/env bash
# Runs every fuzz target for a fixed time with all cores.
# Usage: fuzz/run.sh [SECONDS per target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
scripts/deps.sh clang libclang-rt-14-dev
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_SANITIZE=fuzz -DKDX_FUZZ=ON \
  -DKDX_BUILD_TESTS=OFF >/dev/null
cmake --build $build -j"$(nproc)" --target fuzz_stream fuzz_image fuzz_module $(grep -q fuzz_songc $build/fuzz/Makefile 2>/dev/null && echo fuzz_songc)
jobs=$(nproc)
mkdir -p $build/corpus $build/artifacts
status=0
for t in fuzz_stream fuzz_image fuzz_module fuzz_songc; do
  [ -x $build/fuzz/$t ] || continue
  corpus=$build/corpus/$t; mkdir -p "$corpus"
  seeds=fuzz/seeds/$t
  [ -d "$seeds" ] || seeds=
  [ "$t" = fuzz_module ] && [ -d ../shared/testmods ] && cp -n ../shared/testmods/*.mod "$corpus"/ 2>/dev/null || true
  [ -n "$seeds" ] && cp -rn "$seeds"/. "$corpus"/ 2>/dev/null || true
  log=$build/$t.log
  echo "== $t: ${secs}s on $jobs workers" >&2
  if ! $build/fuzz/$t "$corpus" -max_total_time="$secs" -fork="$jobs" -timeout=10 -rss_limit_mb=4096 \
       -artifact_prefix=$build/artifacts/$t- -print_final_stats=1 >"$log" 2>&1; then
    echo "$t: FAILED, see $log" >&2; status=1
  fi
  # fork mode prints cumulative exec counts per line: take the last one
  grep -oE '#[0-9]+' "$log" | tail -1 | tr -d '#' | xargs -I{} echo "$t: {} executions" >&2
done
exit $status
