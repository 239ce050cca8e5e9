#!/usr/bin/env python3
"""exit_fade_check.py KDX_CAPTURE WORK_DIR

The exit fades the sound with the picture: for each case the sound of
`kdx_capture --escape-at T` against the same capture with Escape 1.5 s later (the unfaded
sound), by exit_sound.py: the unfaded sound scaled by a gain that never rises and falls
no faster than a straight line, no click at the start, on the way or at the end, and its
last 50 ms at or below -60 dBFS.
"""
import os
import shutil
import subprocess
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exit_sound  # noqa: E402

CASES = [  # frames per second, Escape at (3.7: before the music, which starts in the fade)
    (60, 6.5),
    (10, 8.0),
    (25, 3.7),
]


def capture(tool, out, fps, escape_at):
    shutil.rmtree(out, ignore_errors=True)
    run = subprocess.run([tool, out, "--fps", str(fps), "--escape-at", str(escape_at), "--at", "1"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        raise SystemExit(f"FAIL: kdx_capture --escape-at {escape_at} exit code {run.returncode}: {run.stderr.strip()}")
    with wave.open(os.path.join(out, "sound.wav")) as w:
        return exit_sound.frames_of(w.readframes(w.getnframes()))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failed = False
    for fps, escape_at in CASES:
        faded = capture(tool, os.path.join(work, "faded"), fps, escape_at)
        plain = capture(tool, os.path.join(work, "plain"), fps, escape_at + 1.5)
        problems, summary = exit_sound.check(faded, plain)
        print(f"fps {fps}, Escape at {escape_at}: {summary}")
        for p in problems:
            print(f"FAIL: fps {fps}, Escape at {escape_at}: {p}")
            failed = True
    shutil.rmtree(work, ignore_errors=True)
    print("FAIL" if failed else "PASS")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
