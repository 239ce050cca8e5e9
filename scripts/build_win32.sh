#!/usr/bin/env bash
# Builds kdx_intro.exe with the mingw-w64 cross compiler. The content pipeline runs
# host programs (the packers, the song compiler), so those are built natively first
# into build-win32host/ and handed to the cross build through KDX_HOST_TOOLS_DIR.
# Result: build-win32/shell/kdx_intro.exe (stripped), path and size printed last; also
# build-win32/platform/win32_audio_probe.exe for the Wine tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host_dir=$root/build-win32host
cross_dir=$root/build-win32
tools_dir=$host_dir/bin
jobs=$(nproc)
prefix=${KDX_MINGW_PREFIX:-x86_64-w64-mingw32}

command -v "$prefix-g++" >/dev/null || { echo "build_win32: $prefix-g++ not found" >&2; exit 1; }

# host tools: the content tools, from the host build's bin/
tools=(zx0pack eimgpack songc)
cmake -S "$root" -B "$host_dir" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_TOOLS=OFF >/dev/null
targets=()
for t in "${tools[@]}"; do targets+=(--target "$t"); done
cmake --build "$host_dir" -j"$jobs" "${targets[@]}"

# the cross build
cmake -S "$root" -B "$cross_dir" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DKDX_MINGW_PREFIX="$prefix" \
  -DKDX_PLATFORM=win32 -DKDX_BUILD_TOOLS=OFF -DKDX_BUILD_TESTS=OFF \
  -DKDX_HOST_TOOLS_DIR="$tools_dir" >/dev/null
cmake --build "$cross_dir" -j"$jobs" --target kdx_intro --target win32_audio_probe
exe=$cross_dir/shell/kdx_intro.exe
"$prefix-strip" "$exe"
echo "$exe $(stat -c %s "$exe") bytes"
