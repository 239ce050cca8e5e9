// The host tools' command-line conventions: see tool_main.h.
#include "tools/common/tool_main.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#ifndef KDX_VERSION
#error "KDX_VERSION names the project's version (tools/common/CMakeLists.txt)"
#endif

namespace {

// Shared by the functions below: tool_run replaces it, and print_usage, fail and usage_error read
// it for the tool's name and forms.
ToolInfo current = {"tool", "", ""};

// The usage forms, the first after "usage: ", the others below it.
void print_usage(std::FILE* to) {
    const char* form = current.usage;
    bool first = true;
    while (*form != 0) {
        const char* end = std::strchr(form, '\n');
        const size_t n = end != nullptr ? size_t(end - form) : std::strlen(form);
        std::fprintf(to, "%s%.*s\n", first ? "usage: " : "       ", int(n), form);
        first = false;
        // Skips the newline only if there was one, so the last form leaves the pointer on the
        // terminating zero and ends the loop: for "a\nbc" the steps are 1 + 1, then 2 + 0.
        form += n + (end != nullptr ? 1 : 0);
    }
}

}  // namespace

int tool_run(const ToolInfo& tool, int argc, char** argv, int (*body)(int argc, char** argv)) {
    current = tool;
    // Looks through all arguments before body runs, so --help or --version wins wherever it
    // stands, and the first of them decides.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_usage(stdout);
            if (*tool.help != 0) std::printf("\n%s", tool.help);
            std::printf("\n  --help, -h   this text\n  --version    the version\n"
                        "Exit codes: 0 done, 1 a failure (one line on standard error), 2 a usage error.\n");
            // Output is buffered, so a failed write may show only at the flush; it then becomes
            // exit code 1.
            return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", tool.name, KDX_VERSION);
            return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
        }
    }
    // bad_alloc derives from std::exception, so its handler has to come first to be reached.
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(std::string("internal error: ") + e.what());
    }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", current.name, message.c_str());
    return tool_exit_failure;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", current.name, message.c_str());
    print_usage(stderr);
    return tool_exit_usage;
}

// argc counts the program name too: a count of 2 needs argc 3, with no option among the two.
bool tool_plain_arguments(int argc, char** argv, int count) {
    if (argc - 1 != count) return false;
    for (int i = 1; i < argc; ++i) {
        if (tool_is_option(argv[i])) return false;
    }
    return true;
}

// Picks the message for arguments already rejected. An unknown option is named before any
// counting; with expected 2, one plain argument gives "missing", three give "too many".
int usage_error_arguments(int argc, char** argv, int expected, std::initializer_list<const char*> options) {
    for (int i = 1; i < argc; ++i) {
        if (!tool_is_option(argv[i])) continue;
        bool known = false;
        for (const char* o : options) known = known || std::strcmp(argv[i], o) == 0;
        if (!known) return usage_error(std::string("unknown option ") + argv[i]);
    }
    int given = 0;
    for (int i = 1; i < argc; ++i) given += !tool_is_option(argv[i]);
    if (argc == 1) return usage_error("no arguments");
    return usage_error(given < expected ? "missing arguments" : "too many arguments");
}
