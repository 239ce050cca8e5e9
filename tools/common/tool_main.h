// The command-line conventions every host tool shares, and its main. Single-threaded.
//
//   --help, -h   the usage and the tool's help on standard output, exit code 0
//   --version    "TOOL VERSION" (the project's version) on standard output, exit code 0
//   a usage error (an unknown option, a missing or extra argument, a bad value):
//                "TOOL: message" and the usage on standard error, exit code 2
//   a failure of the work (a file that cannot be read, a refused input, a full disk):
//                one line "TOOL: message" on standard error, exit code 1
#pragma once
#include <initializer_list>
#include <string>

// What a tool says about itself. usage holds one form of the command line per line,
// without "usage: "; help is what --help prints below it (may be empty).
struct ToolInfo {
    const char* name;
    const char* usage;
    const char* help;
};

constexpr int tool_exit_failure = 1;
constexpr int tool_exit_usage = 2;

// A tool's main: answers --help, -h and --version wherever they stand among the
// arguments, else runs body; an exception escaping body (out of memory) becomes one line
// and exit code 1. Sets the name fail() and usage_error() put in front of their messages.
int tool_run(const ToolInfo& tool, int argc, char** argv, int (*body)(int argc, char** argv));

// Prints "<tool>: message" as one line on stderr and returns 1, the exit code of a failure.
int fail(const std::string& message);

// Prints "<tool>: message" and the usage on stderr and returns 2, the exit code of a usage error.
int usage_error(const std::string& message);

// Whether arg looks like an option: a '-' and more ("-" alone names standard output).
inline bool tool_is_option(const char* arg) { return arg[0] == '-' && arg[1] != 0; }

// Whether argv holds exactly count arguments, none of them looking like an option.
bool tool_plain_arguments(int argc, char** argv, int count);

// The usage error of a command line of the wrong shape: names the first argument that
// looks like an option (a '-' and more) but is none of options, else says whether
// arguments are missing or too many (expected: how many other arguments the tool takes).
int usage_error_arguments(int argc, char** argv, int expected, std::initializer_list<const char*> options = {});
