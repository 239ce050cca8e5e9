// textc TEXTS FONT.eimg OUT.bin: turns the show's texts into their entry of the content
// block (the pages and the scroll text, fx/texts.h), checking every rule the text pages
// and the scroller rely on against the font the show ships (texts_compile.h describes the
// file).
// Every problem of the file is one line "file:line: message", as compilers print them.
// The texts are read up to 1 MiB, the font up to 4 MiB.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/textc/texts_compile.h"

namespace {

constexpr size_t textc_max_source = size_t(1) << 20;
constexpr size_t textc_max_font = size_t(4) << 20;

int textc_main(int argc, char** argv) {
    if (!tool_plain_arguments(argc, argv, 3)) return usage_error_arguments(argc, argv, 3);
    std::vector<uint8_t> text, font_bytes;
    std::string error;
    if (!read_file(argv[1], textc_max_source, &text, &error)) return fail(error);
    if (!read_file(argv[2], textc_max_font, &font_bytes, &error)) return fail(error);
    TextsFont font;
    if (!textc_font(argv[2], font_bytes.data(), font_bytes.size(), &font, &error)) return fail(error);
    TextsData texts;
    std::vector<std::string> problems;
    if (!textc_compile(argv[1], text.data(), text.size(), font, &texts, &problems)) {
        for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
        return 1;
    }
    const std::vector<uint8_t> entry = textc_entry(texts);
    if (!write_file(argv[3], entry.data(), entry.size(), &error)) return fail(error);
    return 0;
}

const ToolInfo textc_info = {"textc", "textc TEXTS.txt FONT.eimg OUT.bin",
                             "Checks the texts file (four pages of twelve lines, then the scroll text) against the\n"
                             "font and writes it as the texts' entry of the content block (the pages' 44-byte\n"
                             "slots, then the scroll text). Each problem is one line \"file:line: message\", as\n"
                             "compilers print them.\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(textc_info, argc, argv, textc_main); }
