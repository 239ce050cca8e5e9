// zx0pack IN OUT        packs IN into the stream format the program decodes
// zx0pack -d IN OUT SIZE unpacks IN (SIZE bytes expected) through stream_unpack
//
// Inputs and SIZE are at most zx0pack_max_input bytes (4 MiB: a module holds up to 4.1 MB,
// of which the player takes 2.2 MB of samples). The parse takes 6 (noise) to 51 (zeros)
// bytes of memory per input byte: 4 MiB in 9 to 12 s and 27 to 215 MB.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/zx0pack/zx0pack.h"

namespace {

constexpr size_t zx0pack_max_input = size_t(4) << 20;

int zx0pack_main(int argc, char** argv) {
    const bool unpack = argc > 1 && std::string(argv[1]) == "-d";
    if (unpack ? !tool_plain_arguments(argc - 1, argv + 1, 3) : !tool_plain_arguments(argc, argv, 2))
        return usage_error_arguments(argc, argv, unpack ? 3 : 2, {"-d"});
    const char* in_path = argv[unpack ? 2 : 1];
    const char* out_path = argv[unpack ? 3 : 2];
    unsigned long long size = 0;
    if (unpack) {
        char* end = nullptr;
        size = std::strtoull(argv[4], &end, 10);
        if (end == argv[4] || *end != 0 || argv[4][0] == '-' || size == 0 || size > zx0pack_max_input)
            return usage_error("SIZE wants a whole number of bytes from 1 to " + std::to_string(zx0pack_max_input) +
                               ", got \"" + argv[4] + "\"");
    }
    std::vector<uint8_t> input;
    std::string error;
    if (!read_file(in_path, zx0pack_max_input, &input, &error)) return fail(error);
    if (input.empty()) return fail(std::string(in_path) + " is empty");

    if (unpack) {
        uint8_t* block = nullptr;
        if (!stream_unpack(input.data(), static_cast<uint32_t>(input.size()), &block, static_cast<uint32_t>(size))) {
            return fail(std::string(in_path) + " is not a valid packed stream of " + argv[4] +
                        " bytes: " + asset_failure_reason());
        }
        const bool ok = write_file(out_path, block, size_t(size), &error);
        mem_free(block);
        if (!ok) return fail(error);
        std::printf("%s: %zu -> %llu bytes\n", in_path, input.size(), size);
        return 0;
    }

    const std::vector<uint8_t> packed = zx0pack_compress(input.data(), input.size());
    // the program's own decoder must give the input back
    uint8_t* check = nullptr;
    bool same =
        stream_unpack(packed.data(), static_cast<uint32_t>(packed.size()), &check, static_cast<uint32_t>(input.size()));
    for (size_t i = 0; same && i < input.size(); ++i) same = check[i] == input[i];
    mem_free(check);
    if (!same) return fail(std::string("internal error: the packed stream of ") + in_path + " does not decode");
    if (!write_file(out_path, packed.data(), packed.size(), &error)) return fail(error);
    std::printf("%s: %zu -> %zu bytes (%.1f%%)\n", in_path, input.size(), packed.size(),
                100.0 * static_cast<double>(packed.size()) / static_cast<double>(input.size()));
    return 0;
}

const ToolInfo zx0pack_info = {"zx0pack", "zx0pack IN OUT\nzx0pack -d IN OUT SIZE",
                               "Packs IN into the show's ZX0 stream format (an optimising parse) and checks\n"
                               "that the show's own decoder gives it back; -d unpacks IN, SIZE bytes expected,\n"
                               "through that decoder. Inputs and SIZE are at most 4 MiB.\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(zx0pack_info, argc, argv, zx0pack_main); }
