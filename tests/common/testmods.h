// The shared real-world modules at KDX_TESTMODS, outside the repository. A test that
// needs them skips when they are absent, except with the environment variable CI set:
// there a missing folder or module is a failure, so a broken checkout cannot pass by
// skipping.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testmods {

inline std::filesystem::path dir() { return KDX_TESTMODS; }

inline bool required() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

// True when the named module is there (with no name: when the folder holds any
// module). When it is not and CI is set, records a failure.
inline bool have(const std::string& name = "") {
    std::error_code ec;
    bool found = false;
    if (!name.empty()) {
        found = std::filesystem::is_regular_file(dir() / name, ec);
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(dir(), ec))
            found = found || entry.path().extension() == ".mod";
    }
    if (!found && required())
        ADD_FAILURE() << "CI is set but test module " << (name.empty() ? "folder" : name) << " is missing at " << dir();
    return found;
}

}  // namespace testmods

// In a test body: go on only when the modules are there; otherwise skip (a failure
// under CI, recorded by testmods::have).
#define KDX_NEED_TESTMODS()                                                                                            \
    do {                                                                                                               \
        if (!testmods::have()) {                                                                                       \
            if (!testmods::required()) GTEST_SKIP() << "no test modules at " << testmods::dir();                       \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)
