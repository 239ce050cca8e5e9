#!/usr/bin/env python3
"""Whole-process cost of modrender: every module of ../shared/testmods rendered whole to a
WAV file, CPU time (user + system of the process, from wait4) against the length of the
song, as "x real time" summed over all songs; then the peak resident size of a 20-minute
render (through GNU time when installed). Each module is rendered --repeat times and its median CPU time counts, because
the machine may be shared.

usage: bench/modrender/modrender_cost.py [BUILD_DIR] [--repeat N] [--testmods DIR]
"""
import argparse
import os
import statistics
import sys
import tempfile

RATE = 44100
FRAME_BYTES = 4
WAV_HEADER = 44


def run(cmd):
    """Runs cmd with output discarded; returns (exit code, user + system seconds, peak KB).
    posix_spawn rather than fork: a forked child would start with this interpreter's pages
    and count them in its peak and its CPU time."""
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                                                    (os.POSIX_SPAWN_DUP2, null, 2)])
    finally:
        os.close(null)
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--testmods", default=os.path.join(root, "..", "shared", "testmods"))
    args = parser.parse_args()
    tool = os.path.join(args.build, "bin", "modrender")
    if not os.access(tool, os.X_OK):
        sys.exit(f"modrender_cost: no modrender in {args.build}/bin")
    if not os.path.isdir(args.testmods):
        sys.exit(f"modrender_cost: no test modules at {args.testmods}")
    mods = sorted(f for f in os.listdir(args.testmods) if f.endswith(".mod"))
    total_song = total_cpu = 0.0
    with tempfile.TemporaryDirectory(prefix="modrender_cost_") as work:
        out = os.path.join(work, "out.wav")
        print(f"{'module':32} {'song s':>8} {'cpu ms':>8} {'x real time':>12}")
        for name in mods:
            cpus = []
            song = None
            for _ in range(args.repeat):
                # a fresh file each time: replacing the last one would charge its removal here
                if os.path.exists(out):
                    os.remove(out)
                code, cpu, _ = run([tool, os.path.join(args.testmods, name), out])
                if code != 0:
                    break
                cpus.append(cpu)
                song = (os.path.getsize(out) - WAV_HEADER) / (RATE * FRAME_BYTES)
            if not cpus:
                print(f"{name:32} refused")
                continue
            cpu = statistics.median(cpus)
            total_song += song
            total_cpu += cpu
            print(f"{name:32} {song:8.1f} {cpu * 1000:8.1f} {song / max(cpu, 1e-9):12.0f}")
        print(f"{'all songs':32} {total_song:8.1f} {total_cpu * 1000:8.1f} {total_song / max(total_cpu, 1e-9):12.0f}")
        print(f"x real time (whole process, user + system, WAV written): {total_song / max(total_cpu, 1e-9):.0f}")
        # The peak through GNU time: a process keeps the peak of whatever it was before exec,
        # and this interpreter is far larger than modrender; time is small.
        biggest = max(mods, key=lambda m: os.path.getsize(os.path.join(args.testmods, m)))
        gnu_time = "/usr/bin/time"
        if os.access(gnu_time, os.X_OK):
            peak = os.path.join(work, "peak")
            code, _, _ = run([gnu_time, "-f", "%M", "-o", peak, tool, os.path.join(args.testmods, biggest), out,
                              "--seconds", "1200"])
            if code == 0:
                with open(peak) as f:
                    peak_kb = int(f.read().split()[-1])
                print(f"peak resident size of a 1200 s render ({biggest}): {peak_kb / 1024:.1f} MB")
        else:
            print("peak resident size: needs GNU time (/usr/bin/time, Debian package time)")

if __name__ == "__main__":
    main()
