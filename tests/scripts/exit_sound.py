#!/usr/bin/env python3
"""exit_sound.py PLAYED.raw REFERENCE.raw

The sound a show played up to its exit (16-bit little-endian stereo), against the
unfaded sound (modrender's rendering, or a capture that exits later): equal at first
(frames of silence a device inserted when it starved are allowed), then the reference
scaled by a gain that never rises and falls no faster than a straight line of
SHORTEST_LINE seconds would, and silent (at or below -60 dBFS) over the last 50 ms.
Exit code 0 when it holds, 1 with the reasons. Also used by exit_fade_check.py.
"""
import struct
import sys

RATE = 44100
SILENT = 32  # -60 dBFS of full scale
SHORTEST_LINE = 0.4  # seconds: the fade's line is at least this long wherever it starts


def frames_of(data):
    samples = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 4 * 4])
    return list(zip(samples[0::2], samples[1::2]))


def check(played, reference):
    """Problems (a list of lines) and a summary line."""
    problems = []
    i = j = inserted = 0
    while i < len(played) and j < len(reference):
        if played[i] == reference[j]:
            i, j = i + 1, j + 1
        elif played[i] == (0, 0):
            i, inserted = i + 1, inserted + 1
        else:
            break
    fade_start = i
    tail = played[-int(RATE * 0.05):]
    peak = max((max(abs(l), abs(r)) for l, r in tail), default=0)
    if peak > SILENT:
        problems.append(f"the last 50 ms peak at {peak} (above {SILENT}, -60 dBFS); last frame {played[-1]}")
    if fade_start == len(played):
        problems.append("the sound never leaves the unfaded one: no fade")
    # the gain, measured where the reference is large enough to tell it within 1/1024
    previous = None  # (frame, gain, tolerance)
    run = 0  # zero frames just before: faded away, or inserted by a starved device
    while i < len(played) and j < len(reference):
        if played[i] == (0, 0):
            i, j, run = i + 1, j + 1, run + 1
            continue
        if run and previous is not None:
            # an inserted run leaves the reference where it was: take the reading that fits
            fits = lambda k: all(abs(p) <= abs(q) and p * q >= 0 for p, q in zip(played[i], reference[k]))
            if not fits(j) and fits(j - run):
                j -= run
        run = 0
        for p, q in zip(played[i], reference[j]):
            if abs(q) < 1024:
                if abs(p) > abs(q):
                    problems.append(f"frame {i}: {p} louder than the unfaded {q}")
                continue
            g, tol = p / q, 1.0 / abs(q)
            if g > 1 + tol or g < -tol:
                problems.append(f"frame {i}: gain {g:.4f} outside 0 to 1")
            elif previous is not None:
                k, gk, tolk = previous
                if g > gk + tol + tolk:
                    problems.append(f"frame {i}: the gain rises from {gk:.4f} to {g:.4f}")
                elif gk - g > (i - k) / (SHORTEST_LINE * RATE) + tol + tolk:
                    problems.append(f"frames {k} to {i}: the gain falls from {gk:.4f} to {g:.4f}, a step")
            previous = (i, g, tol)
        if problems:
            break
        i, j = i + 1, j + 1
    last = max((k for k, f in enumerate(played) if f != (0, 0)), default=-1)
    summary = (f"{len(played)} frames, equal for {fade_start} ({inserted} inserted silent), then fading for "
               f"{(last - fade_start + 1) * 1000 / RATE:.0f} ms, silent for the last "
               f"{(len(played) - 1 - last) * 1000 / RATE:.1f} ms (last 50 ms peak {peak})")
    return problems, summary


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        played = frames_of(f.read())
    with open(sys.argv[2], "rb") as f:
        reference = frames_of(f.read())
    problems, summary = check(played, reference)
    print(f"exit sound: {summary}")
    for p in problems:
        print(f"exit sound: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
