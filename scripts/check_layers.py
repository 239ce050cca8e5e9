#!/usr/bin/env python3
"""The show's folders form layers that only look down, and nothing else gets through.

Every top-level folder of the tree is a layer of the show or an explicit leaf (tools,
tests, ...) with the folders it may use; a folder the table does not name fails. The
check reads every C and C++ source and every CMakeLists.txt and fails (exit 1) on:
  - an include of another folder's file that the including folder may not use, and an
    include in quotes that resolves to no file of the tree;
  - a link (target_link_libraries, also through a function that forwards its ARGN) to a
    target of a folder it may not use, and a link to a library from outside the tree
    that the folder does not list;
  - in the show's layers outside platform/: a header in angle brackets that is not the
    C++ standard library's, and an OS declaration (extern "C", calling conventions and
    imports, inline assembly, the browser's imports, a platform's #if macro).
It prints the folder graphs of includes and links, then each violation with its file.
Run by ./test.sh and by its own test (tests/scripts/layers_check.py).
Usage: scripts/check_layers.py [ROOT]
"""
import os
import re
import subprocess
import sys

# ---- the rule table --------------------------------------------------------------------
# The show's layers, bottom first, each with the folders below it that it may use. Two
# columns share the bottom: platform < assets < voicechip < player < sound and
# platform < assets < gfx < fx < show < shell. The effects display the player's and the
# voice chip's state, the timeline reads the player's sync queue, and the shell starts
# and stops the sound. A new layer is one line here (and its place in a column).
LAYERS = {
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
SHOW = set(LAYERS)

# The leaves: folders nothing of the show uses, with what they may use.
LEAVES = {
    "tools": SHOW,
    "tests": SHOW | {"tools"},
    "bench": SHOW | {"tools", "tests"},
    "fuzz": SHOW | {"tools", "tests"},
    "content": {"tools"},  # the tools pack it (build commands, no includes or links)
    "package": {"shell"},  # installs the show and adds its resources
    "scripts": set(),
    "cmake": set(),
    "docs": set(),
    ".ci": set(),
}
RULES = {**LAYERS, **LEAVES}

# Libraries from outside the tree that a folder may link (CMake names as written).
EXTERNAL = {
    "platform": {"SDL2::SDL2", "${SDL2_LIBRARIES}", "OpenGL::GL", "${KDX_OSMESA_LIBRARY}", "opengl32", "gdi32",
                 "user32", "winmm", "kernel32"},
    "tools": {"PNG::PNG", "ZLIB::ZLIB", "kernel32"},
    "tests": {"GTest::gtest", "GTest::gtest_main", "Threads::Threads", "PNG::PNG"},
    "bench": {"benchmark::benchmark"},
}

# The C++ standard library: the only headers in angle brackets the show's layers outside
# platform/ may include.
STANDARD_HEADERS = set(
    """algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
    climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
    format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
    latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
    ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
    stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version""".split()
)

# What only platform/ may write: declarations and conditions of an OS or a browser.
OS_DECLARATIONS = [
    (re.compile(r'\bextern\s*"C"'), 'extern "C"'),
    (re.compile(r"\b(__declspec|__stdcall|__cdecl|__fastcall|WINAPI|APIENTRY|WINGDIAPI|CALLBACK)\b"),
     "a Windows calling convention or import"),
    (re.compile(r"__attribute__\s*\(\(\s*(dllimport|dllexport|import_module|import_name|ms_abi|stdcall)"),
     "an import or calling-convention attribute"),
    (re.compile(r"\b(asm|__asm__|__asm)\b"), "inline assembly"),
    (re.compile(r"\b(EM_JS|EM_ASM\w*|EMSCRIPTEN_KEEPALIVE)\b"), "a browser import"),
    (re.compile(r"#\s*pragma\s+comment"), "#pragma comment"),
    (re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__EMSCRIPTEN__|__wasm__|__linux__|__unix__|"
                r"__APPLE__|__ANDROID__|_MSC_VER|__MINGW32__|__MINGW64__)\b", re.M), "a platform's #if"),
]

SOURCE_ENDINGS = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
ANGLED = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.M)
TARGET_DEF = re.compile(r"^\s*(?:add_library|add_executable|kdx_system_library|kdx_fuzz_target)\s*\(\s*([A-Za-z_0-9]+)",
                        re.M)
FOREACH = re.compile(r"^\s*foreach\s*\(\s*([A-Za-z_0-9]+)\s+([^)]*)\)(.*?)^\s*endforeach", re.M | re.S)
FUNCTION_DEF = re.compile(r"^\s*function\s*\(\s*([A-Za-z_0-9]+)([^)]*)\)(.*?)^\s*endfunction", re.M | re.S)
CALL = re.compile(r"\b([A-Za-z_0-9]+)\s*\(([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def tree_files(root):
    """The tree's files, relative: git's (tracked and new, not ignored) in a checkout, else all."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                             capture_output=True, check=True).stdout.decode()
        if subprocess.run(["git", "-C", root, "rev-parse", "--show-prefix"], capture_output=True,
                          check=True).stdout.strip() == b"":
            return sorted({f for f in out.split("\0") if f and os.path.isfile(os.path.join(root, f))})
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for base, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".git"]
        for name in names:
            found.append(os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/"))
    return sorted(found)


def folder_of(rel):
    return rel.split("/", 1)[0] if "/" in rel else "."


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def strip_strings(text):
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def cmake_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.sub(r"#[^\n]*", "", f.read())


def include_dirs(root, cmake_files):
    """Folders the build adds to the include path: ${PROJECT_SOURCE_DIR}/x and ${CMAKE_CURRENT_SOURCE_DIR}."""
    dirs = {""}
    for rel in cmake_files:
        here = os.path.dirname(rel)
        for m in re.finditer(r"target_include_directories\s*\(([^)]*)\)", cmake_text(os.path.join(root, rel))):
            for word in m.group(1).split():
                if word.startswith("${PROJECT_SOURCE_DIR}"):
                    dirs.add(word[len("${PROJECT_SOURCE_DIR}"):].strip("/"))
                elif word.startswith("${CMAKE_CURRENT_SOURCE_DIR}"):
                    dirs.add(os.path.join(here, word[len("${CMAKE_CURRENT_SOURCE_DIR}"):].strip("/")).strip("/"))
    return sorted(dirs)


def resolve(root, rel, name, dirs, files):
    for base in [os.path.dirname(rel)] + dirs:
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if candidate in files:
            return candidate
    return None


def check_sources(root, files, dirs, problems, include_edges):
    file_set = set(files)
    for rel in files:
        if not rel.endswith(SOURCE_ENDINGS):
            continue
        src = folder_of(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            raw = f.read()
        code = strip_comments(raw)
        for m in QUOTED.finditer(code):
            target = resolve(root, rel, m.group(1), dirs, file_set)
            if target is None:
                problems.append("%s: includes \"%s\", which is no file of the tree" % (rel, m.group(1)))
                continue
            dst = folder_of(target)
            if dst == src or dst == ".":
                continue
            include_edges.setdefault((src, dst), rel)
            if src in RULES and dst not in RULES[src]:
                problems.append("%s: includes %s (%s may not use %s)" % (rel, target, src, dst))
        if src not in LAYERS or src == "platform":
            continue
        for m in ANGLED.finditer(code):
            if m.group(1) not in STANDARD_HEADERS:
                problems.append("%s: includes <%s>, an OS or library header outside platform/" % (rel, m.group(1)))
        bare = strip_strings(code)
        for pattern, what in OS_DECLARATIONS:
            m = pattern.search(code if what == 'extern "C"' else bare)
            if m:
                line = code[: m.start()].count("\n") + 1
                problems.append("%s:%d: %s outside platform/" % (rel, line, what))


def check_links(root, cmake_files, problems, link_edges):
    owner, texts = {}, {}
    forwarders = {}  # function name -> number of named parameters before the linked ARGN
    for rel in cmake_files:
        text = cmake_text(os.path.join(root, rel))
        texts[rel] = text
        for m in TARGET_DEF.finditer(text):
            owner[m.group(1)] = folder_of(rel)
        # foreach(variant a b) add_library(${variant} ...): a and b
        for m in FOREACH.finditer(text):
            if re.search(r"(add_library|add_executable)\s*\(\s*\$\{%s\}" % m.group(1), m.group(3)):
                for name in m.group(2).split():
                    if name not in ("IN", "LISTS", "ITEMS") and not name.startswith("$"):
                        owner[name] = folder_of(rel)
        for m in FUNCTION_DEF.finditer(text):
            if re.search(r"target_link_libraries\s*\([^)]*\$\{ARGN\}", m.group(3)):
                forwarders[m.group(1)] = len(m.group(2).split())
    for rel, text in texts.items():
        src = folder_of(rel)
        for m in CALL.finditer(text):
            name, words = m.group(1), m.group(2).split()
            if name == "target_link_libraries":
                linked = words[1:]
            elif name in forwarders:
                linked = words[forwarders[name]:]
            else:
                continue
            for lib in linked:
                if lib in KEYWORDS or lib == "${ARGN}" or lib.startswith("$<"):
                    continue
                dst = owner.get(lib)
                if dst is None:
                    if src != "." and lib not in EXTERNAL.get(src, set()):
                        problems.append("%s: links %s, a library from outside the tree that %s does not list"
                                        % (rel, lib, src))
                    continue
                if dst == src or dst == ".":
                    continue
                link_edges.setdefault((src, dst), rel)
                if src in RULES and dst not in RULES[src]:
                    problems.append("%s: %s links %s (%s may not use %s)" % (rel, words[0], lib, src, dst))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = tree_files(root)
    problems = []
    folders = sorted({folder_of(f) for f in files} - {"."})
    for folder in folders:
        if folder not in RULES:
            problems.append("%s/: a folder with no rule (a layer or a leaf in scripts/check_layers.py)" % folder)
    cmake_files = [f for f in files if os.path.basename(f) == "CMakeLists.txt" or f.endswith(".cmake")]
    include_edges, link_edges = {}, {}
    check_sources(root, files, include_dirs(root, cmake_files), problems, include_edges)
    check_links(root, cmake_files, problems, link_edges)
    order = [f for f in list(LAYERS) + list(LEAVES) if f in folders] + [f for f in folders if f not in RULES]
    for kind, edges in (("includes", include_edges), ("links", link_edges)):
        print(kind + ":")
        for f in order:
            used = [t for t in order if (f, t) in edges]
            print("  %-9s -> %s" % (f, " ".join(used) if used else "(nothing)"))
    for p in problems:
        print("  " + p)
    print("layers: " + ("FAILED" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
