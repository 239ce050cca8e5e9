// Runs a tool binary of <build>/bin in a scratch folder and collects its exit code and
// stderr; the scratch folder goes with the object.
#pragma once
#include <dirent.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ToolOutcome {
    int code;  // -1 when the tool did not exit normally (a signal)
    std::string err;
    std::string out;  // standard output, kept by run_keeping_stdout only
};

struct ToolScratch {
    std::string dir;
    ToolScratch() {
        char name[] = "/tmp/kdx_tool_test_XXXXXX";
        if (mkdtemp(name) != nullptr) dir = name;
    }
    ~ToolScratch() {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        return dir + "/" + name;
    }
    // command runs under /bin/sh with stdout discarded
    ToolOutcome run(const std::string& command) const {
        const std::string err = dir + "/stderr.txt";
        const int status = std::system(("(" + command + ") >/dev/null 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err), ""};
    }
    // as run, keeping standard output as well
    ToolOutcome run_keeping_stdout(const std::string& command) const {
        const std::string err = dir + "/stderr.txt", out = dir + "/stdout.txt";
        const int status = std::system(("(" + command + ") >" + out + " 2>" + err).c_str());
        ToolOutcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err), read_text(out)};
        std::remove(out.c_str());
        return r;
    }
    static std::string read_text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // names in folder (default: the scratch folder) other than stderr.txt
    std::vector<std::string> entries(const std::string& folder = "") const {
        std::vector<std::string> names;
        DIR* d = opendir((folder.empty() ? dir : folder).c_str());
        if (d == nullptr) return names;
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n != "stderr.txt") names.push_back(n);
        }
        closedir(d);
        return names;
    }
};

inline std::string tool_path(const char* name) { return std::string(KDX_BINARY_DIR) + "/bin/" + name; }
inline bool tool_built(const std::string& path) { return bool(std::ifstream(path)); }
inline int line_count(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}
