#!/usr/bin/env python3
"""Picture checks of the backdrop, splash and scopes on frames of kdx_capture.

usage: fx1_pictures.py KDX_CAPTURE PICTURE_DUMP WORK_DIR
Exit 0 when every check holds, 1 on a failed check, 77 (skipped) when the
capture tool or ImageMagick's convert is missing.
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
from collections import Counter

WIDTH, HEIGHT, SCALE = 640, 512, 2     # the window: canvas 320 x 256 at scale 2
SKIP = 77

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


class Frame:
    def __init__(self, path):
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        if len(raw) != WIDTH * HEIGHT * 3:
            raise SystemExit(f"{path}: unexpected size")
        self.raw = raw

    def canvas(self, x, y):
        """The colour of canvas pixel (x, y): the top-left window pixel of its 2 x 2 block."""
        i = ((y * SCALE) * WIDTH + x * SCALE) * 3
        return tuple(self.raw[i:i + 3])

    def majority(self, x0, x1, y0, y1):
        votes = Counter(self.canvas(x, y) for y in range(y0, y1) for x in range(x0, x1))
        return votes.most_common(1)[0][0]


def near(c, expected, tol=1):
    return all(abs(a - b) <= tol for a, b in zip(c, expected))


def picture_size(dump, work, name):
    """Width and height of a built-in picture (picture_dump writes it at 4x)."""
    out = os.path.join(work, "picture_" + name)
    subprocess.run([dump, name, out], check=True, capture_output=True)
    size = subprocess.run(["identify", "-format", "%w %h", out], check=True, capture_output=True, text=True).stdout
    w, h = (int(v) // 4 for v in size.split())
    return w, h


def splash_band_x(i, t, w):
    """Band i's left edge at splash time t (double precision; good to well under a pixel)."""
    x0 = math.floor((320 - w) * 0.5)
    o = (t - 1.0) - 0.08 * i
    if o < 0.45:
        start = -w - 8 if i % 2 == 0 else 328
        e = 1 - (1 - o / 0.45) ** 3
        return start + (x0 - start) * e
    if o < 0.55:
        return x0
    return x0 + 3 * (math.sin(5.5 * (o - 0.55) + 0.85 * i) - math.sin(0.85 * i))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    capture, dump, work = sys.argv[1], sys.argv[2], sys.argv[3]
    if not os.path.isfile(capture) or not os.access(capture, os.X_OK):
        print(f"skipped: {capture} is not built")
        return SKIP
    if shutil.which("convert") is None or shutil.which("identify") is None:
        if os.environ.get("CI"):
            print("failed: ImageMagick convert or identify is not installed (CI is set: nothing may be skipped)")
            return 1
        print("skipped: ImageMagick convert or identify is not installed")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    times = [2.0, 8.0, 9.5, 13.0, 20.0]
    run = subprocess.run([capture, work, "--seconds", "20.2", "--size", f"{WIDTH}x{HEIGHT}",
                          "--at", ",".join(str(t) for t in times)], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr)
        check(False, f"kdx_capture exit code {run.returncode}")
        return 1
    frames = {}
    for path in glob.glob(os.path.join(work, "frame_*_t*.png")):
        m = re.search(r"_t([0-9.]+)\.png$", path)
        frames[round(float(m.group(1)), 3)] = path
    for t in times:
        if t not in frames:
            check(False, f"no frame at {t} s (have {sorted(frames)})")
            return 1
    f = {t: Frame(frames[t]) for t in times}

    # 2 s: only the splash shows (the black cover is opaque until 4.75 s); every
    # lit pixel lies inside the title's rest rectangle, centred on the canvas, give
    # or take the sway, and each band's pixels lie inside that band's span.
    fr = f[2.0]
    w, h = picture_size(dump, work, "splash.png")
    x0, y0 = (320 - w) // 2, (256 - h) // 2
    bands = [(0, 9), (9, 9), (18, 21), (39, 9)]  # the splash's bands
    lit = [(x, y) for y in range(256) for x in range(320) if fr.canvas(x, y) != (0, 0, 0)]
    check(len(lit) > 0, "2 s: the splash title is drawn")
    if lit:
        xs, ys = [p[0] for p in lit], [p[1] for p in lit]
        check(min(ys) >= y0 and max(ys) < y0 + h,
              f"2 s: splash rows within {y0}..{y0 + h - 1} (got {min(ys)}..{max(ys)})")
        check(min(xs) >= x0 - 7 and max(xs) < x0 + w + 7,
              f"2 s: splash columns within {x0 - 7}..{x0 + w + 6} (got {min(xs)}..{max(xs)})")
        for i, (top, height) in enumerate(bands):
            bx = splash_band_x(i, 2.0, w)
            row_x = [x for (x, y) in lit if y0 + top <= y < y0 + top + height]
            if row_x:
                check(min(row_x) >= math.floor(bx) and max(row_x) < math.ceil(bx + w),
                      f"2 s: band {i} inside x {bx:.2f}..{bx + w:.2f} (got {min(row_x)}..{max(row_x)})")

    # 8 s, music playing: each drawn scope is a white strip through every column of
    # its span, within 8.1 px of its centre line (15 on top, 239 at the bottom),
    # and nothing of it strays beyond.
    fr = f[8.0]
    present = {"top": 0, "bottom": 0}
    for voice in range(4):
        left = 6 + 156 * (voice & 1)
        centre = 15 if voice < 2 else 239
        inside = outside = 0
        for x in range(left, left + 152):
            col = [y for y in range(max(0, centre - 20), min(256, centre + 21)) if fr.canvas(x, y) == (255, 255, 255)]
            if any(centre - 9 <= y <= centre + 9 for y in col):
                inside += 1
            if any(abs(y - centre) >= 11 for y in col):
                outside += 1
        drawn = inside >= 148
        print(f"      8 s: voice {voice} scope columns {inside}/152 on its line, {outside} beyond")
        if drawn:
            present["top" if voice < 2 else "bottom"] += 1
            check(outside <= 6, f"8 s: voice {voice} scope stays within its band around y = {centre}")
    check(present["top"] > 0, "8 s: a top scope is drawn around y = 15")
    check(present["bottom"] > 0, "8 s: a bottom scope is drawn around y = 239")

    # Backdrop, sampled in the corners no other effect covers (x 0..3 and 316..319,
    # y 0..27); the majority vote outvotes a star.
    colour1, colour2, black = (60, 0, 40), (0, 38, 76), (0, 0, 0)
    regions = {"top left": (0, 4, 0, 28), "top right": (316, 320, 0, 28)}
    expect = {
        9.5: {"top left": black, "top right": colour1},    # first wipe: the front starts at the top right
        13.0: {"top left": colour1, "top right": colour1},  # slot 1, flat
        20.0: {"top left": colour2, "top right": colour2},  # slot 2, flat
    }
    for t, places in expect.items():
        for name, colour in places.items():
            got = f[t].majority(*regions[name])
            check(near(got, colour), f"{t} s: backdrop {name} is {colour} (got {got})")

    print("all picture checks passed" if not failures else f"{len(failures)} picture check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
