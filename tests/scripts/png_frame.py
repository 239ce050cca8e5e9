#!/usr/bin/env python3
"""png_frame.py FILE W H: a W x H magenta picture in a transparent frame of 2 pixels, as a
paint program saves a logo (RGBA, 8 bits a channel); the content tests' group logo."""
import struct
import sys
import zlib

path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = b""
for y in range(h):
    rows += b"\0"
    for x in range(w):
        inside = 2 <= x < w - 2 and 2 <= y < h - 2
        rows += bytes((255, 0, 255, 255)) if inside else bytes((30, 40, 50, 0))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(path, "wb").write(png)
