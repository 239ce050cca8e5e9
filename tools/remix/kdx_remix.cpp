// kdx_remix --info PROGRAM...   what content each program (or site, or content block) carries
// kdx_remix --hash PROGRAM...   the hash of that content, one "HASH  PROGRAM" line each
// PROGRAM is a plain or packed kdx_intro or kdx_intro.exe, a site folder (its content.bin)
// or a content block. Files are read up to 16 MiB.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/remix/bundle_make.h"
#include "tools/remix/program.h"

namespace {

constexpr size_t remix_max_input = size_t(16) << 20;
constexpr uint64_t remix_limit = 65536;

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A program's bytes, or a site folder's content.bin; the size is the whole site's for a folder.
bool read_program(const std::string& path, std::vector<uint8_t>* bytes, uint64_t* size, std::string* error) {
    if (!is_folder(path)) {
        if (!read_file(path, remix_max_input, bytes, error)) return false;
        *size = bytes->size();
        return true;
    }
    if (!read_file(path + "/content.bin", remix_max_input, bytes, error)) return false;
    *size = 0;
    for (const char* name : {"index.html", "kdx.bin", "content.bin"}) {
        struct stat st;
        if (stat((path + "/" + name).c_str(), &st) == 0) *size += uint64_t(st.st_size);
    }
    return true;
}

std::string with_commas(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

int remix_report(int argc, char** argv, bool hash_only) {
    if (argc < 3) return usage_error("no PROGRAM");
    for (int i = 2; i < argc; ++i) {
        if (tool_is_option(argv[i])) return usage_error(std::string("unknown option ") + argv[i]);
    }
    for (int i = 2; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        uint64_t size = 0;
        std::string error;
        ProgramContent content;
        if (!read_program(argv[i], &bytes, &size, &error)) return fail(error);
        if (!program_content(bytes, &content, &error)) return fail(std::string(argv[i]) + ": " + error);
        const std::string hash = bundle_hash_text(content.block);
        if (hash_only) {
            std::printf("%s  %s\n", hash.c_str(), argv[i]);
            continue;
        }
        std::vector<BundlePart> parts;
        bundle_parts(content.block, &parts, &error);
        std::printf("%s: %s, %s bytes (%s of %s)\n", argv[i],
                    is_folder(argv[i]) ? "site" : program_form_name(content).c_str(), with_commas(size).c_str(),
                    size > remix_limit ? "above the limit" : "within the limit", with_commas(remix_limit).c_str());
        std::printf("  content %s, %s bytes\n", hash.c_str(), with_commas(content.block.size()).c_str());
        for (const BundlePart& p : parts)
            std::printf("  %-12s %-14s %8s bytes packed, %8s unpacked\n", p.name.c_str(),
                        bundle_kind_name(p.kind).c_str(), with_commas(p.packed.size()).c_str(),
                        with_commas(p.unpacked_size).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

int remix_main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--info" || mode == "--hash") return remix_report(argc, argv, mode == "--hash");
    if (argc < 2) return usage_error("nothing to do");
    return usage_error(tool_is_option(argv[1]) ? std::string("unknown option ") + argv[1]
                                               : std::string("unexpected ") + argv[1]);
}

const ToolInfo remix_info = {"kdx_remix", "kdx_remix --info PROGRAM...\nkdx_remix --hash PROGRAM...",
                             "Reads the content block a finished program carries: a plain or packed kdx_intro or\n"
                             "kdx_intro.exe, a site folder (its content.bin) or a content block file. --info\n"
                             "prints its form and size against the 65,536 bytes of a 64k intro, the content's\n"
                             "hash and its parts; --hash prints \"HASH  PROGRAM\" lines, which are equal for\n"
                             "programs of the same content.\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(remix_info, argc, argv, remix_main); }
