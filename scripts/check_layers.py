#!/usr/bin/env python3
"""The show's folders form layers that only look down.

Builds the folder-level graph of #include "folder/..." lines and of the libraries each
folder's CMakeLists.txt links, prints both, and fails (exit 1) on any edge a folder may
not take and on any cycle. Run by ./test.sh; usage: scripts/check_layers.py [ROOT]
"""
import os
import re
import sys

# Each folder with the folders below it that it may use. Two columns of layers share
# the bottom: platform < assets < voicechip < player < sound, and
# platform < assets < gfx < fx < show < shell. The effects display the player's and the
# voice chip's state, the timeline reads the player's sync queue, and the shell starts
# and stops the sound.
ALLOWED = {
    "platform": set(),
    "assets": {"platform"},
    "voicechip": {"platform", "assets"},
    "player": {"platform", "assets", "voicechip"},
    "sound": {"platform", "assets", "voicechip", "player"},
    "gfx": {"platform", "assets"},
    "fx": {"platform", "assets", "gfx", "voicechip", "player"},
    "show": {"platform", "assets", "gfx", "fx", "voicechip", "player"},
    "shell": {"platform", "assets", "gfx", "fx", "show", "voicechip", "player", "sound"},
}
ORDER = ["platform", "assets", "voicechip", "player", "sound", "gfx", "fx", "show", "shell"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/')
TARGET_DEF = re.compile(r"^\s*(?:add_library|add_executable|kdx_system_library)\s*\(\s*([A-Za-z_0-9]+)", re.M)
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def source_files(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(base, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def cmake_files(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        if "CMakeLists.txt" in names:
            yield os.path.join(base, "CMakeLists.txt")


def include_edges(root, folders):
    edges = {}  # (from, to) -> first file that takes it
    for folder in folders:
        for rel, path in source_files(root, folder):
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in ALLOWED or m.group(1) == folder:
                        continue
                    edges.setdefault((folder, m.group(1)), rel)
    return edges


def link_edges(root, folders):
    owner = {}  # CMake target -> folder that defines it
    texts = {}
    for folder in folders:
        for path in cmake_files(root, folder):
            with open(path, encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            texts[path] = (folder, text)
            for m in TARGET_DEF.finditer(text):
                owner[m.group(1)] = folder
    edges = {}
    for path, (folder, text) in texts.items():
        for m in LINK.finditer(text):
            words = m.group(1).split()
            for lib in words[1:]:
                to = owner.get(lib)
                if lib in KEYWORDS or to is None or to == folder:
                    continue
                edges.setdefault((folder, to), os.path.relpath(path, root) + ": " + words[0] + " -> " + lib)
    return edges


def cycles(edges, folders):
    graph = {f: sorted({t for (s, t) in edges if s == f}) for f in folders}
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph[node]:
            if state.get(nxt) == 1:
                found.append(stack[stack.index(nxt) :] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for f in folders:
        if f not in state:
            visit(f)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    folders = [f for f in ORDER if os.path.isdir(os.path.join(root, f))]
    failed = False
    for kind, edges in (("includes", include_edges(root, folders)), ("links", link_edges(root, folders))):
        print(kind + ":")
        for f in folders:
            used = [t for t in ORDER if (f, t) in edges]
            print("  %-9s -> %s" % (f, " ".join(used) if used else "(nothing)"))
        for (src, dst), where in sorted(edges.items(), key=lambda e: (ORDER.index(e[0][0]), ORDER.index(e[0][1]))):
            if dst in ALLOWED[src]:
                continue
            print("  upward: %s -> %s (%s)" % (src, dst, where))
            failed = True
        for cycle in cycles(edges, folders):
            print("  cycle: " + " -> ".join(cycle))
            failed = True
    print("layers: " + ("FAILED" if failed else "ok"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
