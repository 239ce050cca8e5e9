// exepack STUB IN OUT: packs the executable IN behind STUB (build/bin/exepack_stub_linux
// for ELF programs, exepack_stub_win32.exe of the cross build for PE programs) into OUT.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/exepack/exepack.h"

namespace {

bool read_file(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "exepack: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: exepack STUB IN OUT");
    std::vector<uint8_t> stub, program;
    if (!read_file(argv[1], stub)) return fail(std::string("cannot read ") + argv[1]);
    if (!read_file(argv[2], program)) return fail(std::string("cannot read ") + argv[2]);
    ExepackResult result;
    std::string reason;
    if (!exepack_pack(stub, program, result, reason)) return fail(reason);

    const std::filesystem::path out_path(argv[3]);
    {
        std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(result.bytes.data()), std::streamsize(result.bytes.size()));
        if (!out.flush()) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(out_path, ignored);
            return fail(std::string("cannot write ") + argv[3]);
        }
    }
    std::error_code error;
    using std::filesystem::perms;
    std::filesystem::permissions(
        out_path, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
        error);
    std::printf("%s: %zu -> %zu bytes (stub %u, packed program %u)\n", argv[2], program.size(), result.bytes.size(),
                result.stub_size, result.packed_size);
    return 0;
}
