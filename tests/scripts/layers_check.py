#!/usr/bin/env python3
"""scripts/check_layers.py on scratch trees: a small tree of every layer and leaf passes,
and the same tree with one violation of each kind fails with exit code 1 and names it.
Then the real tree passes. Usage: layers_check.py CHECK_LAYERS_PY REPO_ROOT
"""
import os
import subprocess
import sys
import tempfile

LAYERS = ["platform", "assets", "voicechip", "player", "sound", "gfx", "fx", "show", "shell"]
BELOW = {"assets": "platform", "voicechip": "assets", "player": "voicechip", "sound": "player", "gfx": "assets",
         "fx": "gfx", "show": "fx", "shell": "show"}


def base_tree():
    """A tree that passes: each layer a library on the one below, a tool and a test on top."""
    files = {
        "CMakeLists.txt": "function(kdx_linked name)\n  add_library(${name} STATIC x.cpp)\n"
                          "  target_link_libraries(${name} PRIVATE ${ARGN})\nendfunction()\n"
                          "add_library(kdx_system INTERFACE)\n",
        "platform/platform.h": "#pragma once\n#include <cstdint>\n",
        "platform/sdl/sdl.cpp": "#include <SDL.h>\n#include \"platform/platform.h\"\n"
                                "extern \"C\" int platform_entry();\n#ifdef _WIN32\n#endif\n",
        "platform/CMakeLists.txt": "add_library(platform_sdl STATIC sdl/sdl.cpp)\n"
                                   "target_link_libraries(platform_sdl PRIVATE SDL2::SDL2 kdx_system)\n",
        "tools/common/tool_io.h": "#pragma once\n#include <string>\n#include <unistd.h>\n",
        "tools/common/CMakeLists.txt": "add_library(tool_common STATIC tool_io.cpp)\n"
                                       "target_link_libraries(tool_common PUBLIC PNG::PNG player)\n",
        "tools/common/tool_io.cpp": "#include \"tools/common/tool_io.h\"\n#include \"player/player.h\"\n",
        "tests/CMakeLists.txt": "add_executable(test_all a.cpp)\n"
                                "target_link_libraries(test_all PRIVATE shell tool_common GTest::gtest)\n",
        "tests/common/builder.h": "#pragma once\n",
        "tests/a.cpp": "#include \"common/builder.h\"\n#include \"shell/shell.h\"\n#include \"tools/common/tool_io.h\"\n",
        "scripts/check.sh": "true\n",
    }
    for layer in LAYERS:
        files["%s/%s.h" % (layer, layer)] = "#pragma once\n#include <cstdint>\n"
        below = BELOW.get(layer)
        include = '#include "%s/%s.h"\n' % (below, below) if below else ""
        # comments and strings that name what is forbidden are no violation
        files["%s/%s.cpp" % (layer, layer)] = (include + '#include "%s/%s.h"\n' % (layer, layer) +
                                               '// not extern "C", no #ifdef _WIN32 and no asm\n'
                                               'const char* text = "__stdcall";\n')
        if layer == "platform":
            continue
        files["%s/CMakeLists.txt" % layer] = (
            "add_library(%s STATIC %s.cpp)\ntarget_link_libraries(%s PRIVATE kdx_system PUBLIC %s)\n" %
            (layer, layer, layer, "platform_sdl" if below == "platform" else below))
    return files


# Each violation: what it is, the files it adds or replaces, a part of the line it must print.
CASES = [
    ("a layer includes a leaf (the tools)", {"player/player.cpp": '#include "tools/common/tool_io.h"\n'},
     "player may not use tools"),
    ("an upward include", {"voicechip/voicechip.cpp": '#include "player/player.h"\n'}, "voicechip may not use player"),
    ("a folder with no rule", {"extras/x.cpp": "int x;\n"}, "extras/: a folder with no rule"),
    ("an include of a folder with no rule", {"extras/x.h": "#pragma once\n", "gfx/gfx.cpp": '#include "extras/x.h"\n'},
     "gfx may not use extras"),
    ("an include that is no file of the tree", {"sound/sound.cpp": '#include "player/missing.h"\n'},
     "which is no file of the tree"),
    ("an upward link", {"voicechip/CMakeLists.txt": "add_library(voicechip STATIC voicechip.cpp)\n"
                                                    "target_link_libraries(voicechip PUBLIC player)\n"},
     "voicechip may not use player"),
    ("a layer links a leaf", {"player/CMakeLists.txt": "add_library(player STATIC player.cpp)\n"
                                                       "target_link_libraries(player PUBLIC voicechip tool_common)\n"},
     "player may not use tools"),
    ("a link through a function that forwards its arguments",
     {"fx/CMakeLists.txt": "add_library(fx STATIC fx.cpp)\nkdx_linked(fx_extra shell)\n"}, "fx may not use shell"),
    ("a layer links a library from outside the tree",
     {"shell/CMakeLists.txt": "add_library(shell STATIC shell.cpp)\ntarget_link_libraries(shell PUBLIC show SDL2::SDL2)\n"},
     "links SDL2::SDL2, a library from outside the tree"),
    ("an OS header outside platform/", {"assets/assets.cpp": "#include <windows.h>\n"}, "includes <windows.h>"),
    ("an OS declaration outside platform/",
     {"assets/memory.cpp": 'extern "C" __declspec(dllimport) void* __stdcall GetProcessHeap(void);\n'},
     'extern "C" outside platform/'),
    ("a calling convention outside platform/", {"show/show.cpp": "void __stdcall f();\n"},
     "a Windows calling convention or import outside platform/"),
    ("a platform's #if outside platform/", {"voicechip/voicechip.cpp": "#if defined(__EMSCRIPTEN__)\n#endif\n"},
     "a platform's #if outside platform/"),
    ("inline assembly outside platform/", {"gfx/gfx.cpp": 'void f() { asm volatile("fninit"); }\n'},
     "inline assembly outside platform/"),
    ("a browser import outside platform/", {"fx/fx.cpp": "EM_JS(void, f, (), {});\n"}, "a browser import"),
]


def run(check, root):
    r = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def write(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def main():
    check, repo = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        clean = os.path.join(scratch, "clean")
        write(clean, base_tree())
        code, out = run(check, clean)
        if code != 0:
            failures.append("the clean scratch tree: exit %d\n%s" % (code, out))
        for i, (what, files, expected) in enumerate(CASES):
            root = os.path.join(scratch, "case%02d" % i)
            write(root, base_tree())
            write(root, files)
            code, out = run(check, root)
            if code != 1 or expected not in out:
                failures.append("%s: exit %d, expected 1 and \"%s\"\n%s" % (what, code, expected, out))
    code, out = run(check, repo)
    if code != 0:
        failures.append("the tree itself: exit %d\n%s" % (code, out))
    for f in failures:
        print("layers_check: " + f)
    print("layers_check: %d cases, %d failed" % (len(CASES) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
