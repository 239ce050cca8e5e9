#!/usr/bin/env bash
# Builds the competition release from a clean clone into build-compo/:
#   build-compo/kdx_intro, build-compo/kdx_intro.exe   packed with exepack (the release)
#   build-compo/plain/kdx_intro, plain/kdx_intro.exe   the same programs unpacked
# Both programs are the size build (-DKDX_SIZE=ON); the host tools (content tools,
# exepack and its Linux stub) are a normal Release build in build-compo/host, the exe
# comes from scripts/build_win32.sh in build-compo/win32. Without the mingw-w64 cross
# compiler only the Linux program is built. Prints the size table last and fails when a
# packed program, or the plain exe, is above the competition limit of 65,536 bytes.
# Takes the content options -DKDX_SONG=FILE, -DKDX_PICTURES=DIR and -DKDX_TEXTS=FILE
# (scripts/content_options.sh; an empty value or none means the show's own) for every
# build it makes, the host tools' included (their kdx_capture carries the same content).
# With a group's content a program above the limit is a warning, not a failure: a bigger
# intro is still an intro.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/content_options.sh"
content_options build_compo "$@"
out=$root/build-compo
jobs=${KDX_JOBS:-$(nproc)}
limit=65536
prefix=${KDX_MINGW_PREFIX:-x86_64-w64-mingw32}
mkdir -p "$out/plain"

cmake -S "$root" -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_TOOLS=ON \
  "${content_args[@]}" >/dev/null
cmake --build "$out/host" -j"$jobs" --target eimgpack songc textc bundlec exepack exepack_stub_linux
tools=$out/host/bin

cmake -S "$root" -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DKDX_SIZE=ON -DKDX_BUILD_TOOLS=OFF \
  -DKDX_BUILD_TESTS=OFF -DKDX_HOST_TOOLS_DIR="$tools" "${content_args[@]}" >/dev/null
cmake --build "$out/linux" -j"$jobs" --target kdx_intro
cp -f "$out/linux/shell/kdx_intro" "$out/plain/kdx_intro"
strip "$out/plain/kdx_intro"
"$tools/exepack" "$tools/exepack_stub_linux" "$out/plain/kdx_intro" "$out/kdx_intro"

programs=(kdx_intro)
if command -v "$prefix-g++" >/dev/null; then
  # (it warns about the unpacked exe itself)
  KDX_WIN32_DIR=$out/win32 KDX_WIN32_HOST_DIR=$out/win32host "$root/scripts/build_win32.sh" "${content_args[@]}"
  cp -f "$out/win32/shell/kdx_intro.exe" "$out/plain/kdx_intro.exe"
  "$tools/exepack" "$out/win32/bin/exepack_stub_win32.exe" "$out/plain/kdx_intro.exe" "$out/kdx_intro.exe"
  programs+=(kdx_intro.exe)
else
  rm -f "$out/kdx_intro.exe" "$out/plain/kdx_intro.exe"
  echo "build_compo: $prefix-g++ not found, kdx_intro.exe not built" >&2
fi

status=0
printf '%-16s %8s %8s\n' program plain packed
for p in "${programs[@]}"; do
  plain=$(stat -c %s "$out/plain/$p") packed=$(stat -c %s "$out/$p")
  printf '%-16s %8d %8d\n' "$p" "$plain" "$packed"
done
# the show's own content is held to the limit; a group's gets a warning line for each
above() {  # WHAT SIZE
  [ "$2" -gt "$limit" ] || return 0
  if content_own; then
    content_size_warning build_compo "$1" "$2" "$out/linux/content/kdx.bundle" "$tools/bundlec"
  else
    echo "build_compo: $1 is $2 bytes, above $limit" >&2
    status=1
  fi
}
for p in "${programs[@]}"; do above "$p (packed)" "$(stat -c %s "$out/$p")"; done
if ! content_own && [ -f "$out/plain/kdx_intro.exe" ]; then
  above "kdx_intro.exe (unpacked)" "$(stat -c %s "$out/plain/kdx_intro.exe")"
fi
exit $status
