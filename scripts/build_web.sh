#!/usr/bin/env bash
# Builds the show for the browser with Emscripten and leaves the complete site, nothing
# else, in build-web/site/: index.html (the page and its loader), kdx.bin (the module)
# and content.bin (the content block the page hands the module).
# The content pipeline runs host programs (the packers, the song compiler), so those are
# built natively first into build-web/host/ and handed over from its bin/ (KDX_HOST_TOOLS_DIR).
# Needs Debian's emscripten and node-acorn (scripts/deps.sh emscripten node-acorn).
# Takes the content options -DKDX_SONG=FILE, -DKDX_PICTURES=DIR and -DKDX_TEXTS=FILE
# (scripts/content_options.sh; an empty value or none means the show's own) and warns when
# the site is above 65,536 bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-web
. "$root/scripts/content_options.sh"
content_options build_web "$@"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
command -v emcmake >/dev/null || { echo "build_web: emcmake not found (install emscripten)" >&2; exit 1; }
# Debian's emscripten runs its JS optimiser with the system node and Debian's acorn (and
# scripts/page_compact.mjs tokenises the page's script with it)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

tools=(eimgpack songc textc bundlec)
cmake -S "$root" -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_TOOLS=ON >/dev/null
targets=()
for t in "${tools[@]}"; do targets+=(--target "$t"); done
cmake --build "$out/host" -j"$jobs" "${targets[@]}" >/dev/null

emcmake cmake -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_CXX_FLAGS_MINSIZEREL="-Oz -DNDEBUG" \
  -DKDX_PLATFORM=web -DKDX_BUILD_TOOLS=OFF -DKDX_BUILD_TESTS=OFF -DKDX_HOST_TOOLS_DIR="$out/host/bin" \
  "${content_args[@]}" >/dev/null
cmake --build "$out/wasm" -j"$jobs" --target kdx_intro

rm -rf "$out/site"
mkdir -p "$out/site"
# the module deflated (the page inflates it with the browser's DecompressionStream), the
# page without its comments, indentation and the spaces its script's tokens do not need
python3 - "$out/wasm/shell/kdx_intro.wasm" "$out/site/kdx.bin" <<'PY'
import sys, zlib
wasm, packed = sys.argv[1:3]
c = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
data = open(wasm, 'rb').read()
open(packed, 'wb').write(c.compress(data) + c.flush())
PY
node "$root/scripts/page_compact.mjs" "$root/platform/web/index.html" "$out/site/index.html"
cp "$out/wasm/content/kdx.bundle" "$out/site/content.bin"
total=0
for f in "$out/site"/*; do
  size=$(stat -c %s "$f"); total=$((total + size))
  echo "$(basename "$f") $size bytes"
done
echo "build-web/site: $total bytes in all"
content_size_warning build_web "the site (build-web/site)" "$total" "$out/site/content.bin" "$out/host/bin/bundlec"
