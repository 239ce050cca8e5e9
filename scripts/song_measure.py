#!/usr/bin/env python3
"""Measures a song as the show plays it, pattern by pattern.

    scripts/song_measure.py SONG.mod [--build DIR] [--break N] [--wav OUT.wav]

Renders one pass with modrender, cuts it where each order position starts (and
where a pattern loop plays it again: found from the sync commands modrender --info
lists, so every pattern needs one, as the show's songs have), and prints one line
per pattern played: its order position and pattern number, its start, its RMS level
(dBFS of the mono mix, (L + R) / 2), its spectral centroid (Hz, of the pattern's
mean magnitude spectrum, mono, 2048-point Hann frames every 4096 samples) and how
like the pattern before it it is (correlation of the two, and the share of samples
that are equal). Then the whole pass's integrated loudness, loudness range and true
peak (ffmpeg's ebur128), the likeness of the break's two halves, and the loudest
pattern before the break against the loudest after it. The break is the quietest
two patterns played in a row after the first two, or with --break N the pattern
played N (0 is the first) and the one after it.
Needs python3, ffmpeg and the build's modrender (DIR defaults to build).
"""
import argparse
import cmath
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100


def fail(message):
    print("song_measure.py: " + message, file=sys.stderr)
    sys.exit(1)


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        fail(" ".join(args) + ": " + (r.stderr.strip().splitlines() or ["failed"])[-1])
    return r


def segments_from_info(info, frames):
    """Start frames of each pattern played, from the sync lines of modrender --info
    (every pattern of the song has a sync on some row; the row time gives the start)."""
    syncs = []
    for line in info.splitlines():
        m = re.match(r"sync \d+ at [\d.]+ s (\d+) frames position (\d+) row (\d+)", line)
        if m:
            syncs.append((int(m.group(1)), int(m.group(2)), int(m.group(3))))
    if len(syncs) < 2:
        fail("the song has too few sync commands to find its patterns")
    # frames a row: from two syncs of one pass of one pattern
    row_frames = None
    for a, b in zip(syncs, syncs[1:]):
        if a[1] == b[1] and b[2] > a[2]:
            row_frames = (b[0] - a[0]) / (b[2] - a[2])
            break
    if row_frames is None:
        fail("no two syncs in one pattern to time a row")
    starts = []
    last = None
    for f, pos, row in syncs:
        if last is None or pos != last[1] or row <= last[2]:
            starts.append((max(0, round(f - row * row_frames)), pos))
        last = (f, pos, row)
    return [(s, starts[i + 1][0] if i + 1 < len(starts) else frames, p) for i, (s, p) in enumerate(starts)]


def fft(x):
    n = len(x)
    j = 0
    a = list(x)
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        for start in range(0, n, size):
            t = 1
            for k in range(start, start + half):
                u, v = a[k], a[k + half] * t
                a[k], a[k + half] = u + v, u - v
                t *= w
        size *= 2
    return a


def centroid(mono, start, end, n=2048, hop=4096):
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]
    mean = [0.0] * (n // 2)
    count = 0
    for s in range(start, end - n, hop):
        spectrum = fft([mono[s + i] * window[i] for i in range(n)])
        for k in range(n // 2):
            mean[k] += abs(spectrum[k])
        count += 1
    total = sum(mean)
    if count == 0 or total == 0:
        return 0.0
    return sum(k * RATE / n * m for k, m in enumerate(mean)) / total


def loudness(path):
    r = run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"])
    text = r.stderr[r.stderr.rfind("Summary:"):]
    get = lambda key: float(re.search(key + r":\s+(-?[\d.]+|-inf)", text).group(1))
    return get("I"), get("LRA"), get("Peak")


def main():
    ap = argparse.ArgumentParser(description="per-pattern levels, centroids and likeness of a song's pass")
    ap.add_argument("module")
    ap.add_argument("--build", default="build")
    ap.add_argument("--break", dest="brk", type=int)
    ap.add_argument("--wav")
    a = ap.parse_args()
    modrender = os.path.join(a.build, "bin", "modrender")
    info = run([modrender, a.module, "--info"]).stdout
    with tempfile.TemporaryDirectory() as tmp:
        path = a.wav or os.path.join(tmp, "song.wav")
        run([modrender, a.module, path])
        with wave.open(path, "rb") as w:
            if w.getnchannels() != 2 or w.getsampwidth() != 2:
                fail(path + ": not 16-bit stereo")
            raw = w.readframes(w.getnframes())
        pcm = struct.unpack("<%dh" % (len(raw) // 2), raw)
        left, right = pcm[0::2], pcm[1::2]
        frames = len(left)
        mono = [(l + r) / 65536.0 for l, r in zip(left, right)]
        segments = segments_from_info(info, frames)
        with open(a.module, "rb") as f:
            head = f.read(1084)
        order = head[952:1080] if len(head) == 1084 else bytes(128)
        rows = []
        print("played  position  pattern  start s  RMS dBFS  centroid Hz  like previous (correlation, equal samples)")
        for i, (s, e, pos) in enumerate(segments):
            energy = sum(x * x for x in mono[s:e])
            rms = 10 * math.log10(max(energy / max(1, e - s), 1e-12))
            c = centroid(mono, s, e)
            like = ""
            if i > 0:
                ps, pe, _ = segments[i - 1]
                n = min(e - s, pe - ps)
                x, y = pcm[2 * ps:2 * (ps + n)], pcm[2 * s:2 * (s + n)]
                sxy = sum(p * q for p, q in zip(x, y))
                sxx = sum(p * p for p in x)
                syy = sum(q * q for q in y)
                corr = sxy / math.sqrt(sxx * syy) if sxx and syy else 0.0
                equal = sum(1 for p, q in zip(x, y) if p == q) / len(x)
                like = "%6.3f  %5.1f %%" % (corr, 100 * equal)
            rows.append((rms, c, like))
            print("%6d  %8d  %7d  %7.2f  %8.1f  %11.0f  %s" % (i, pos, order[pos & 127], s / RATE, rms, c, like))
        integrated, lra, peak = loudness(path)
    print("length %.3f s (modrender renders %.3f s)" % (
        float(re.search(r"^length ([\d.]+) s", info, re.M).group(1)), frames / RATE))
    print("integrated %.1f LUFS  LRA %.1f LU  true peak %.1f dBTP" % (integrated, lra, peak))
    b = a.brk
    if b is None and len(rows) > 4:  # the quietest two patterns in a row after the intro
        b = min(range(2, len(rows) - 2), key=lambda i: rows[i][0] + rows[i + 1][0])
    if b is not None and 0 < b and b + 2 < len(rows):
        print("break: played %d and %d, alike %s" % (b, b + 1, rows[b + 1][2].strip()))
        before = max(range(b), key=lambda i: rows[i][0])
        after = max(range(b + 2, len(rows)), key=lambda i: rows[i][0])
        print("loudest before the break: played %d %.1f dB %.0f Hz; after: played %d %.1f dB %.0f Hz"
              " (%+.1f dB, centroid %+.0f %%)" % (before, rows[before][0], rows[before][1], after, rows[after][0],
                                                  rows[after][1], rows[after][0] - rows[before][0],
                                                  100 * (rows[after][1] / rows[before][1] - 1)))


main()
