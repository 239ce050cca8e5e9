// Bytes of files and records for the tool tests that build and take apart programs.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"

// The file's bytes, empty when it cannot be read (up to 64 MiB).
inline std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    read_file(path, size_t(64) << 20, &bytes, &error);
    return bytes;
}

// record written at at, growing bytes to hold it
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t at, const T& record) {
    if (bytes.size() < at + sizeof(T)) bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &record, sizeof(T));
}

// the record at at, which the caller knows lies within bytes
template <typename T>
T get(const std::vector<uint8_t>& bytes, size_t at) {
    T record;
    std::memcpy(&record, bytes.data() + at, sizeof(T));
    return record;
}
