#!/usr/bin/env python3
"""suite_summary.py WHAT JUNIT.xml

Prints the summary of one ctest run from its JUnit file (ctest --output-junit): how many
tests passed, were skipped and failed, and for the skipped ones why (their own line:
"SKIP: ..." from the scripts, the message after GoogleTest's "Skipped"), grouped by reason.
Called by test.sh at its end."""
import sys
import xml.etree.ElementTree as ET


def skip_reason(output):
    lines = [l.strip() for l in output.splitlines() if l.strip()]
    for i, line in enumerate(lines):
        if line.startswith("SKIP:"):
            return line[5:].strip()
        if line.endswith(": Skipped") and i + 1 < len(lines) and not lines[i + 1].startswith("["):
            return lines[i + 1]
    return lines[-1] if lines else "no reason given"


def main():
    if len(sys.argv) != 3:
        print("usage: suite_summary.py WHAT JUNIT.xml", file=sys.stderr)
        return 2
    what, path = sys.argv[1:]
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError) as e:
        print(f"  {what}: no results ({e})")
        return 1
    passed, failed, skipped, seconds = [], [], {}, 0.0
    for case in cases:
        name = case.get("name", "?")
        seconds += float(case.get("time", "0") or 0)
        out = case.findtext("system-out") or ""
        if case.find("skipped") is not None or case.get("status") == "notrun":
            skipped.setdefault(skip_reason(out), []).append(name)
        elif case.find("failure") is not None or case.get("status") == "fail":
            failed.append(name)
        else:
            passed.append(name)
    count = len(passed) + len(failed) + sum(len(v) for v in skipped.values())
    print(f"  {what}: {count} tests, {len(passed)} passed, {sum(len(v) for v in skipped.values())} skipped, "
          f"{len(failed)} failed ({seconds:.0f} s of test time)")
    for reason, names in sorted(skipped.items()):
        shown = ", ".join(names[:3]) + (f" and {len(names) - 3} more" if len(names) > 3 else "")
        print(f"    skipped, {reason}: {shown}")
    if failed:
        print(f"    failed: {', '.join(failed)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
