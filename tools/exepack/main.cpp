// exepack STUB IN OUT: packs the executable IN behind STUB (bin/exepack_stub_linux of a
// host build for ELF programs, tools/exepack/exepack_stub_win32.exe of the cross build
// for PE programs) into OUT, which is made executable.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/exepack/exepack.h"

namespace {

// A packed file keeps the unpacked program's size in 32 bits; 64 MiB is far above any
// intro and bounds the packer's memory.
constexpr size_t exepack_max_input = size_t(64) << 20;

int exepack_main(int argc, char** argv) {
    if (argc != 4) return fail("usage: exepack STUB IN OUT");
    std::vector<uint8_t> stub, program;
    std::string error;
    if (!read_file(argv[1], exepack_max_input, &stub, &error)) return fail(error);
    if (!read_file(argv[2], exepack_max_input, &program, &error)) return fail(error);
    ExepackResult result;
    if (!exepack_pack(stub, program, result, error)) return fail(error);
    if (!write_file(argv[3], result.bytes.data(), result.bytes.size(), &error)) return fail(error);

    using std::filesystem::perms;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(argv[3], ignored))
        std::filesystem::permissions(argv[3], perms::owner_exec | perms::group_exec | perms::others_exec,
                                     std::filesystem::perm_options::add, ignored);
    std::printf("%s: %zu -> %zu bytes (stub %u, packed program %u)\n", argv[2], program.size(), result.bytes.size(),
                result.stub_size, result.packed_size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tool_run("exepack", argc, argv, exepack_main); }
