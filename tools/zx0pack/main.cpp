// zx0pack IN OUT        packs IN into the stream format the program decodes
// zx0pack -d IN OUT SIZE unpacks IN (SIZE bytes expected) through stream_unpack
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/zx0pack/zx0pack.h"

static bool read_file(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

static bool write_file(const char* path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

static int fail(const std::string& message) {
    std::fprintf(stderr, "zx0pack: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    const bool unpack = argc == 5 && std::string(argv[1]) == "-d";
    if (!unpack && argc != 3) return fail("usage: zx0pack IN OUT | zx0pack -d IN OUT SIZE");
    const char* in_path = argv[unpack ? 2 : 1];
    const char* out_path = argv[unpack ? 3 : 2];
    std::vector<uint8_t> input;
    if (!read_file(in_path, input)) return fail(std::string("cannot read ") + in_path);
    if (input.empty()) return fail(std::string(in_path) + " is empty");
    if (input.size() > 0xFFFFFFFFu) return fail(std::string(in_path) + " is too large");

    if (unpack) {
        char* end = nullptr;
        const unsigned long long size = std::strtoull(argv[4], &end, 10);
        if (end == argv[4] || *end != 0 || size == 0 || size > 0xFFFFFFFFull)
            return fail("bad SIZE " + std::string(argv[4]));
        uint8_t* block = nullptr;
        if (!stream_unpack(input.data(), uint32_t(input.size()), &block, uint32_t(size))) {
            return fail(std::string(in_path) + " is not a valid packed stream of " + argv[4] + " bytes");
        }
        const bool ok = write_file(out_path, block, size_t(size));
        mem_free(block);
        if (!ok) return fail(std::string("cannot write ") + out_path);
        std::printf("%s: %zu -> %llu bytes\n", in_path, input.size(), size);
        return 0;
    }

    const std::vector<uint8_t> packed = zx0pack_compress(input.data(), input.size());
    // the program's own decoder must give the input back
    uint8_t* check = nullptr;
    bool same = stream_unpack(packed.data(), uint32_t(packed.size()), &check, uint32_t(input.size()));
    for (size_t i = 0; same && i < input.size(); ++i) same = check[i] == input[i];
    mem_free(check);
    if (!same) return fail(std::string("internal error: the packed stream of ") + in_path + " does not decode");
    if (!write_file(out_path, packed.data(), packed.size())) return fail(std::string("cannot write ") + out_path);
    std::printf("%s: %zu -> %zu bytes (%.1f%%)\n", in_path, input.size(), packed.size(),
                100.0 * double(packed.size()) / double(input.size()));
    return 0;
}
