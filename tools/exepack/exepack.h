// exepack: packs a finished executable (ELF64 or PE32+, x86-64) into the stream format
// and puts it behind a stub of the same format that restores it in memory and runs it.
// The stub is a small program built with the tree (stub_linux.cpp, stub_win32.cpp)
// whose ExepackPayload record exepack fills in.
#pragma once
#include <cstdint>
#include <cstring>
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

// The stub and the program of a file exepack_pack made, so that packing the program behind
// that stub again gives the same file byte for byte (kdx_remix replaces what a packed
// program carries this way). False with a one-line reason when the file is not one: no
// payload record, sizes or places that do not fit the file, a stream that does not decode.
bool exepack_unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>& stub, std::vector<uint8_t>& program,
                    std::string& reason);

// A record of the formats at offset in a file's bytes: false when it runs past their end.
// exepack and kdx_remix's program code read and patch headers this way.
template <typename T>
bool exepack_read_record(const std::vector<uint8_t>& bytes, uint64_t offset, T& record) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&record, bytes.data() + offset, sizeof(T));
    return true;
}

// Writes record at offset, which the caller has checked lies within bytes.
template <typename T>
void exepack_write_record(std::vector<uint8_t>& bytes, uint64_t offset, const T& record) {
    std::memcpy(bytes.data() + offset, &record, sizeof(T));
}

inline uint64_t exepack_align_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}
