// exepack STUB IN OUT: packs the executable IN behind STUB (bin/exepack_stub_linux of a
// host build for ELF programs, tools/exepack/exepack_stub_win32.exe of the cross build
// for PE programs) into OUT, which is made executable.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/exepack/exepack.h"

namespace {

// 4 MiB: a program with the largest module the player takes fits, and the optimising
// parse stays within seconds and a few hundred MB (at most 12 s and 215 MB, on 4 MiB of
// zeros; a real program of 1.2 MB: 8.5 s and 40 MB).
constexpr size_t exepack_max_input = size_t(4) << 20;

int exepack_main(int argc, char** argv) {
    if (!tool_plain_arguments(argc, argv, 3)) return usage_error_arguments(argc, argv, 3);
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

const ToolInfo exepack_info = {"exepack", "exepack STUB IN OUT",
                               "Packs the x86-64 executable IN behind STUB into OUT, which is made executable:\n"
                               "bin/exepack_stub_linux for an ELF program, the cross build's exepack_stub_win32.exe\n"
                               "for a PE one. The stub unpacks the program in memory and runs it.\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(exepack_info, argc, argv, exepack_main); }
