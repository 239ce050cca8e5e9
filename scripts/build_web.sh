#!/usr/bin/env bash
# Builds the show for the browser with Emscripten and leaves the complete site, nothing
# else, in build-web/site/: index.html (the page and its loader), kdx.bin (the page's
# script, platform/web/page.js, and the module after it, deflated together) and
# content.bin (the content block the page hands the module).
# Also the maker page, build-web/maker/ (platform/web/maker/): the page, its worker and
# its service worker (the offline copy),
# kdx_maker.bin (the build's checks and packers in WebAssembly, deflated), the show's own
# content block and texts (the page's defaults), the site (its preview) and, in
# release/, the packed programs it puts a new block into. Those are the competition
# release's, build-compo/'s: scripts/build_compo.sh runs first (with the same content
# options) when they are missing or older than a source of the programs.
# The content pipeline runs host programs (the packers, the song compiler), so those are
# built natively first into build-web/host/ and handed over from its bin/ (KDX_HOST_TOOLS_DIR).
# Needs Debian's emscripten, node-acorn and zopfli (scripts/deps.sh emscripten node-acorn
# zopfli); the maker page also the mingw-w64 cross compiler (for its exe: without it, no
# maker page).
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
command -v zopfli >/dev/null || { echo "build_web: zopfli not found (scripts/deps.sh zopfli)" >&2; exit 1; }
# Debian's emscripten runs its JS optimiser with the system node and Debian's acorn (and
# scripts/page_compact.mjs tokenises the page's script with it)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# (the host build is never given the content options: its block, the show's own, is the
# maker page's default)
tools=(eimgpack songc textc bundlec kdx_content)
cmake -S "$root" -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_TOOLS=ON >/dev/null
targets=()
for t in "${tools[@]}"; do targets+=(--target "$t"); done
cmake --build "$out/host" -j"$jobs" "${targets[@]}" >/dev/null

emcmake cmake -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_CXX_FLAGS_MINSIZEREL="-Oz -DNDEBUG" \
  -DKDX_PLATFORM=web -DKDX_BUILD_TOOLS=OFF -DKDX_BUILD_TESTS=OFF -DKDX_HOST_TOOLS_DIR="$out/host/bin" \
  "${content_args[@]}" >/dev/null
cmake --build "$out/wasm" -j"$jobs" --target kdx_intro kdx_maker

# files one after the other deflated into one stream (the page inflates it with the
# browser's DecompressionStream) by zopfli, whose search for the shortest stream (its
# matches and where its blocks change their codes) gives about 5 % less than zlib's level 9
deflate() {  # OUT IN...
  local packed=$1
  shift
  cat "$@" >"$packed.in"
  zopfli --deflate -c "$packed.in" >"$packed.new"
  mv "$packed.new" "$packed"
  rm "$packed.in"
}

rm -rf "$out/site"
mkdir -p "$out/site"
# the page and its script without their comments, indentation and the spaces their
# tokens do not need; the script before the module in kdx.bin (the page's loader splits
# them at the module's first byte, a zero, which no script has)
node "$root/scripts/page_compact.mjs" "$root/platform/web/index.html" "$out/site/index.html"
node "$root/scripts/page_compact.mjs" "$root/platform/web/page.js" "$out/page.js"
[ "$(tr -d '\000' <"$out/page.js" | wc -c)" = "$(wc -c <"$out/page.js")" ] ||
  { echo "build_web: platform/web/page.js has a zero byte, where the page's loader ends it" >&2; exit 1; }
deflate "$out/site/kdx.bin" "$out/page.js" "$out/wasm/shell/kdx_intro.wasm"
cp "$out/wasm/content/kdx.bundle" "$out/site/content.bin"
total=0
for f in "$out/site"/*; do
  size=$(stat -c %s "$f"); total=$((total + size))
  echo "$(basename "$f") $size bytes"
done
echo "build-web/site: $total bytes in all"
content_size_warning build_web "the site (build-web/site)" "$total" "$out/site/content.bin" "$out/host/bin/bundlec"

# the maker page, with the release's packed programs
compo=$root/build-compo
stale=
for p in kdx_intro kdx_intro.exe; do
  [ -f "$compo/$p" ] || stale=1
done
if [ -z "$stale" ] && [ -n "$(find "$root"/{assets,fx,gfx,platform,player,shell,show,sound,voicechip,tools/exepack} \
    -newer "$compo/kdx_intro" -name '*.[ch]*' -print -quit)" ]; then
  stale=1
fi
[ -z "$stale" ] || "$root/scripts/build_compo.sh" "${content_args[@]}" >/dev/null
if [ ! -f "$compo/kdx_intro.exe" ]; then
  echo "build_web: no build-compo/kdx_intro.exe (mingw-w64 missing?): the maker page, which needs it, is not built" >&2
  rm -rf "$out/maker"
  exit 0
fi
maker=$out/maker
rm -rf "$maker"
mkdir -p "$maker/release" "$maker/site"
deflate "$maker/kdx_maker.bin" "$out/wasm/bin/kdx_maker.wasm"
node "$root/scripts/page_compact.mjs" "$root/platform/web/maker/index.html" "$maker/index.html"
cp "$root/platform/web/maker/maker_worker.js" "$root/platform/web/maker/maker_sw.js" "$maker/"
cp "$out/host/content/kdx.bundle" "$maker/ours.bin"
cp "$root/content/texts.txt" "$maker/texts.txt"
cp "$root/LICENSE" "$maker/LICENSE"
cp "$out/site/index.html" "$out/site/kdx.bin" "$maker/site/"
cp "$out/host/content/kdx.bundle" "$maker/site/content.bin"
cp "$compo/kdx_intro" "$compo/kdx_intro.exe" "$maker/release/"
echo "build-web/maker: $(du -sb "$maker" | cut -f1) bytes in all (the page and its tools" \
  "$(cat "$maker"/{index.html,maker_worker.js,maker_sw.js,kdx_maker.bin} | wc -c))"
