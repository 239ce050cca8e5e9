#!/usr/bin/env bash
# Builds kdx_intro.exe with the mingw-w64 cross compiler. The content pipeline runs
# host programs (the packers, the song compiler), so those are built natively first
# into build-win32host/ and handed to the cross build through KDX_HOST_TOOLS_DIR.
# The exe is the size build (-DKDX_SIZE=ON: cmake/size.cmake).
# Takes the content options -DKDX_SONG=FILE, -DKDX_PICTURES=DIR and -DKDX_TEXTS=FILE
# (scripts/content_options.sh; an empty value or none means the show's own) and warns when
# the exe is above 65,536 bytes.
# Result: build-win32/shell/kdx_intro.exe (stripped), path and size printed last; also
# build-win32/platform/win32_audio_probe.exe and build-win32/bin/win32_song_probe.exe for
# the Wine tests and build-win32/bin/exepack_stub_win32.exe for the executable packer.
# KDX_WIN32_DIR and KDX_WIN32_HOST_DIR move the two build folders (scripts/build_compo.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host_dir=${KDX_WIN32_HOST_DIR:-$root/build-win32host}
cross_dir=${KDX_WIN32_DIR:-$root/build-win32}
tools_dir=$host_dir/bin
. "$root/scripts/content_options.sh"
content_options build_win32 "$@"
jobs=$(nproc)
prefix=${KDX_MINGW_PREFIX:-x86_64-w64-mingw32}

command -v "$prefix-g++" >/dev/null || { echo "build_win32: $prefix-g++ not found" >&2; exit 1; }

# host tools: the content tools, from the host build's bin/
tools=(eimgpack songc iconrender textc bundlec)
cmake -S "$root" -B "$host_dir" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_TOOLS=OFF >/dev/null
targets=()
for t in "${tools[@]}"; do targets+=(--target "$t"); done
cmake --build "$host_dir" -j"$jobs" "${targets[@]}"

# the cross build
cmake -S "$root" -B "$cross_dir" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DKDX_MINGW_PREFIX="$prefix" \
  -DKDX_PLATFORM=win32 -DKDX_BUILD_TOOLS=OFF -DKDX_BUILD_TESTS=OFF -DKDX_SIZE=ON \
  -DKDX_HOST_TOOLS_DIR="$tools_dir" \
  "${content_args[@]}" >/dev/null
cmake --build "$cross_dir" -j"$jobs" --target kdx_intro --target win32_audio_probe --target win32_song_probe \
  --target exepack_stub_win32
exe=$cross_dir/shell/kdx_intro.exe
# strip stamps the file with the time unless told a date: the same sources give the same exe
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0} "$prefix-strip" "$exe"
echo "$exe $(stat -c %s "$exe") bytes"
content_size_warning build_win32 kdx_intro.exe "$(stat -c %s "$exe")" "$cross_dir/content/kdx.bundle" "$tools_dir/bundlec"
