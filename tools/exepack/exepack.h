// exepack: packs a finished executable (ELF64 or PE32+, x86-64) into the stream format
// and puts it behind a stub of the same format that restores it in memory and runs it.
// The stub is a small program built with the tree (stub_linux.cpp, stub_win32.cpp)
// whose ExepackPayload record exepack fills in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ExepackResult {
    std::vector<uint8_t> bytes;  // the packed executable
    uint32_t stub_size;          // bytes of it that are the stub
    uint32_t packed_size;        // bytes of it that are the packed program
};

// Packs program behind stub. False with a one-line reason when either is not an x86-64
// executable of the stub's format, when the stub has no payload record or cannot be
// extended, or when the program needs what the stub does not do (PE: thread-local
// storage, or a fixed base without relocations that overlaps the stub).
bool exepack_pack(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& program, ExepackResult& result,
                  std::string& reason);
