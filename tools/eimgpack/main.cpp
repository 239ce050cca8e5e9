// eimgpack [--as font|splash|logo] SOURCE OUT: turns a text picture or a PNG into an
// EIMG image at 4 bits per pixel (eimg_convert.h describes both and the checks); --as
// checks the size the show places the picture at. A source is read up to 16 MiB.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/eimgpack/eimg_convert.h"

namespace {

constexpr size_t eimgpack_max_source = size_t(16) << 20;

int eimgpack_main(int argc, char** argv) {
    EimgRole role = EimgRole::any;
    if (argc >= 3 && std::string(argv[1]) == "--as") {
        if (!eimgpack_role(argv[2], &role))
            return usage_error(std::string("--as takes font, splash or logo, not ") + argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (!tool_plain_arguments(argc, argv, 2)) return usage_error_arguments(argc, argv, 2, {"--as"});
    const std::string path = argv[1];
    std::vector<uint8_t> source, eimg;
    std::vector<std::string> problems;
    std::string error;
    if (!read_file(path, eimgpack_max_source, &source, &error)) return fail(error);
    if (!eimgpack_convert(path, source.data(), source.size(), role, &eimg, &problems)) return fail(problems[0]);
    if (!write_file(argv[2], eimg.data(), eimg.size(), &error)) return fail(error);
    std::printf("%s: %d x %d, %d colours, %zu bytes\n", argv[1], eimg[4] | eimg[5] << 8, eimg[6] | eimg[7] << 8,
                eimg[10] | eimg[11] << 8, eimg.size());
    return 0;
}

const ToolInfo eimgpack_info = {"eimgpack", "eimgpack [--as font|splash|logo] SOURCE.txt|SOURCE.png OUT.eimg",
                                "Turns a text picture (a palette legend and a character grid, or a glyph sheet) or a\n"
                                "PNG of at most 16 colours into the show's 4-bit image format.\n"
                                "  --as ROLE    check the size the show places the picture at: font 1016 x 6,\n"
                                "               splash 48 high and at most 320 wide, logo at most 136 x 32\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(eimgpack_info, argc, argv, eimgpack_main); }
