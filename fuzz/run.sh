#!/usr/bin/env bash
# Runs every fuzz target for a fixed time with all cores.
# Usage: fuzz/run.sh [SECONDS per target] [TARGET ...]   (default 60 s, every target;
# an unknown target name is an error, exit code 2)
# Prints the executions of each target; exits 1 on any crash, sanitizer report,
# leak or timeout (the finding is left in build-fuzz/artifacts/).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
targets=("$@")
known=(fuzz_stream fuzz_image fuzz_bundle fuzz_module fuzz_songc fuzz_from_mod fuzz_song_recipes fuzz_eimgpack)
[ ${#targets[@]} -eq 0 ] && targets=("${known[@]}")
for t in "${targets[@]}"; do
  [[ " ${known[*]} " == *" $t "* ]] || { echo "fuzz/run.sh: unknown target $t (known: ${known[*]})" >&2; exit 2; }
done
scripts/deps.sh clang libclang-rt-14-dev
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDX_SANITIZE=fuzz -DKDX_FUZZ=ON \
  -DKDX_BUILD_TESTS=OFF >/dev/null
cmake --build $build -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
jobs=${FUZZ_JOBS:-$(nproc)}
mkdir -p $build/corpus/fuzz_stream $build/corpus/fuzz_image $build/corpus/fuzz_eimgpack $build/corpus/fuzz_bundle \
  $build/artifacts
# seeds from the built-in content block: the block itself, and its packed streams (with
# their declared size in front) and the unpacked pictures
python3 - "$build" <<'PY'
import glob, os, struct, sys
build = sys.argv[1]
block = open(build + "/content/kdx.bundle", "rb").read()
open(f"{build}/corpus/fuzz_bundle/kdx.bundle", "wb").write(block)
for i in range(struct.unpack_from("<H", block, 6)[0]):
    row = 24 + 32 * i
    name = block[row:row + 16].split(b"\0")[0].decode()
    offset, packed, n = struct.unpack_from("<III", block, row + 20)
    with open(f"{build}/corpus/fuzz_stream/{name}.seed", "wb") as out:
        out.write(bytes([n & 255, (n >> 8) & 255, (n >> 16) & 15]) + block[offset:offset + packed])
for e in glob.glob(build + "/content/*.eimg"):
    open(f"{build}/corpus/fuzz_image/{os.path.basename(e)}", "wb").write(open(e, "rb").read())
# picture sources for eimgpack: the shipped text pictures (first byte even: a text picture)
# and small PNGs of each kind (odd: a PNG): indexed, grey, 16-bit grey, RGBA, interlaced
import struct, zlib
for t in glob.glob("content/pictures/*.txt"):
    open(f"{build}/corpus/fuzz_eimgpack/{os.path.basename(t)}", "wb").write(b"\x00" + open(t, "rb").read())
def png(w, h, depth, kind, rows, interlace=0, extra=b""):
    chunk = lambda k, d: struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, kind, 0, 0, interlace))
            + extra + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
colours = bytes((0, 0, 0, 255, 0, 255, 9, 9, 9, 255, 255, 255))
plte = struct.pack(">I", len(colours)) + b"PLTE" + colours + struct.pack(">I", zlib.crc32(b"PLTE" + colours))
seeds = {
    "indexed": png(4, 2, 2, 3, b"\0\x1b\0\xe4", extra=plte),
    "grey": png(3, 2, 8, 0, b"\0\x00\x80\xff\0\xff\x80\x00"),
    "grey16": png(2, 1, 16, 0, b"\0\x10\xff\x20\x00"),
    "rgba": png(2, 2, 8, 6, b"\0" + bytes(8) + b"\0" + bytes((255, 0, 0, 255, 0, 255, 0, 128))),
    "interlaced": png(8, 8, 8, 2, bytes(207), interlace=1),  # the seven passes' rows of 8 x 8
}
for name, data in seeds.items():
    open(f"{build}/corpus/fuzz_eimgpack/{name}.png.seed", "wb").write(b"\x01" + data)
PY
status=0
for t in "${targets[@]}"; do
  [ -x $build/fuzz/$t ] || { echo "$t: not built" >&2; status=1; continue; }
  corpus=$build/corpus/$t; mkdir -p "$corpus"
  seeds=fuzz/seeds/$t
  [ -d "$seeds" ] || seeds=
  [ "$t" = fuzz_song_recipes ] && cp -n $build/content/song.recipes "$corpus"/ 2>/dev/null || true
  case $t in fuzz_module | fuzz_from_mod)
    [ -d ../shared/testmods ] && cp -n ../shared/testmods/*.mod "$corpus"/ 2>/dev/null
    cp -n $build/content/song.mod "$corpus"/ 2>/dev/null || true ;;
  esac
  [ -n "$seeds" ] && cp -rn "$seeds"/. "$corpus"/ 2>/dev/null || true
  log=$build/$t.log
  echo "== $t: ${secs}s on $jobs workers" >&2
  if ! $build/fuzz/$t "$corpus" -max_total_time="$secs" -fork="$jobs" -timeout=10 -rss_limit_mb=4096 -max_len=$([ $t = fuzz_songc ] && echo 4096 || echo 131072) \
       -artifact_prefix=$build/artifacts/$t- -print_final_stats=1 >"$log" 2>&1; then
    echo "$t: FAILED, see $log" >&2; status=1
  fi
  # fork mode prints cumulative exec counts per line: take the last one
  grep -oE '#[0-9]+' "$log" | tail -1 | tr -d '#' | xargs -I{} echo "$t: {} executions" >&2
done
exit $status
