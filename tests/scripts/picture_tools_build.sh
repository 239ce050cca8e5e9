#!/usr/bin/env bash
# picture_tools_build.sh SOURCE_DIR: configures a build whose -DKDX_PICTURES logo has
# 17 colours, which its content refuses, and checks that picture_dump, iconrender and
# eimgpack build all the same and name the reason.
set -uo pipefail
src=$1
fail() { echo "picture_tools_build: $1"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"
# 17 x 1: every pixel its own grey
python3 - "$work/pictures/logo.png" <<'PY' || fail "cannot write the logo"
import struct, sys, zlib
w, h = 17, 1
rows = b"\0" + b"".join(bytes((i * 15, i * 15, i * 15, 255)) for i in range(w))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4  # beside the rest of the suite
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKDX_BUILD_TESTS=OFF \
  -DKDX_PICTURES="$work/pictures" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure failed"; }
cmake --build "$work/build" -j"$jobs" --target picture_dump iconrender eimgpack > "$work/tools.log" 2>&1 ||
  { tail -30 "$work/tools.log"; fail "the picture tools did not build without the content"; }
bin=$work/build/bin
# what the content's build runs on the logo
"$bin/eimgpack" --as logo "$work/pictures/logo.png" "$work/logo.eimg" >/dev/null 2>&1 && fail "eimgpack took the logo"
out=$("$bin/picture_dump" "$work/pictures/logo.png" "$work/logo_4x.png" 2>&1) && fail "picture_dump took the logo"
case $out in *"more than 16 colours"*) ;; *) fail "picture_dump said: $out" ;; esac
"$bin/picture_dump" "$src/content/pictures/kdx.txt" "$work/ours.png" >/dev/null || fail "picture_dump of our logo failed"
"$bin/eimgpack" --as logo "$src/content/pictures/kdx.txt" "$work/kdx.eimg" >/dev/null || fail "eimgpack failed"
"$bin/iconrender" "$work/kdx.eimg" 32 "$work/icon.png" >/dev/null || fail "iconrender failed"
echo "picture_tools_build: picture_dump, iconrender and eimgpack build and work beside a refused logo"
