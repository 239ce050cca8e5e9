// The maker page's WebAssembly: the build's content checks and packing and kdx_remix's
// block replacement behind a small C ABI of our own, so the page refuses and makes what
// the tools refuse and make, in their words. The page's worker (platform/web/maker/
// maker_worker.js) calls it, one call at a time:
//   maker_buffer(n)                 room for n bytes of input, written by the page
//   maker_ours(n)                   the buffer is our content block: the defaults
//   maker_input(which, name_n, n)   the buffer is a name of name_n bytes, then n bytes of
//                                   the song (0), font (1), splash (2), logo (3) or texts
//                                   (4); n = 0: back to ours (the texts: always given)
//   maker_block()                   the content block of what was given, into the output
//   maker_program(n)                the buffer is a finished program: it with that block
// Each returns 1 on success, 0 with the refusal in maker_text(); the song's warnings
// are in maker_text() on success too. maker_output() and maker_output_size() hold the
// last block or program.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/eimgpack/eimg_convert.h"
#include "tools/remix/bundle_make.h"
#include "tools/remix/program.h"
#include "tools/songc/song_check.h"
#include "tools/songc/songc.h"
#include "tools/textc/texts_compile.h"

#define MAKER_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

enum MakerInput { input_song, input_font, input_splash, input_logo, input_texts, input_count };

// The block's parts in the build's order (content/CMakeLists.txt) and where each comes from.
struct MakerPart {
    const char* entry;  // the name in the block
    MakerInput input;
};
const MakerPart maker_parts[] = {{"font.png", input_font},
                                 {"song.mod", input_song},
                                 {"splash.png", input_splash},
                                 {"kdx.png", input_logo},
                                 {"texts", input_texts}};

struct Maker {
    std::vector<uint8_t> buffer, output;
    std::string text;
    std::vector<BundlePart> ours;   // our block's parts, by maker_parts' order
    BundlePart parts[input_count];  // what goes into the next block
    bool given[input_count] = {};   // the group's, not ours
    std::vector<uint8_t> font;      // the EIMG font the texts are measured with
    bool texts_ok = false;
};
Maker maker;

bool refuse(const std::string& why) {
    maker.text = why;
    return false;
}

const BundlePart* our_part(const char* entry) {
    for (const BundlePart& p : maker.ours)
        if (p.name == entry) return &p;
    return nullptr;
}

bool our_font(std::vector<uint8_t>* eimg) {
    const BundlePart* p = our_part("font.png");
    uint8_t* data = nullptr;
    if (p == nullptr || !stream_unpack(p->packed.data(), uint32_t(p->packed.size()), &data, p->unpacked_size))
        return false;
    eimg->assign(data, data + p->unpacked_size);
    mem_free(data);
    return true;
}

bool take_song(const std::string& name, const uint8_t* data, size_t size) {
    SongCheck check;
    if (!song_check(data, size, &check)) return refuse(name + ": " + check.refusal);
    std::vector<uint8_t> module(data, data + size), form;
    SongcDeltaInfo info;
    std::string error;
    if (!songc_delta_form(module, &form, &info, &error)) return refuse(name + ": " + error);
    BundlePart part;
    if (!bundle_part_pack("song.mod", asset_kind_module_delta, form, &part, &error)) return refuse(error);
    maker.parts[input_song] = std::move(part);
    for (const std::string& w : check.warnings) maker.text += name + ": warning: " + w + "\n";
    return true;
}

bool take_picture(MakerInput which, const std::string& name, const uint8_t* data, size_t size) {
    static const EimgRole roles[] = {EimgRole::any, EimgRole::font, EimgRole::splash, EimgRole::logo};
    std::vector<uint8_t> eimg;
    std::vector<std::string> problems;
    if (!eimgpack_convert(name, data, size, roles[which], &eimg, &problems)) {
        for (const std::string& p : problems) maker.text += p + "\n";
        return false;
    }
    BundlePart part;
    std::string error;
    if (!bundle_part_pack(maker_parts[which == input_font     ? 0
                                      : which == input_splash ? 2
                                                              : 3]
                              .entry,
                          asset_kind_image, eimg, &part, &error))
        return refuse(error);
    maker.parts[which] = std::move(part);
    if (which == input_font) maker.font = std::move(eimg);
    return true;
}

bool take_texts(const std::string& name, const uint8_t* data, size_t size) {
    maker.texts_ok = false;
    TextsFont font;
    std::string problem;
    if (!textc_font("font.png", maker.font.data(), maker.font.size(), &font, &problem)) return refuse(problem);
    TextsData texts;
    std::vector<std::string> problems;
    if (!textc_compile(name, data, size, font, &texts, &problems)) {
        for (const std::string& p : problems) maker.text += p + "\n";
        return false;
    }
    BundlePart part;
    if (!bundle_part_pack("texts", asset_kind_texts, textc_entry(texts), &part, &problem)) return refuse(problem);
    maker.parts[input_texts] = std::move(part);
    maker.texts_ok = true;
    return true;
}

}  // namespace

MAKER_EXPORT(maker_buffer) uint8_t* maker_buffer(uint32_t size) {
    maker.buffer.assign(size ? size : 1, 0);
    return maker.buffer.data();
}

MAKER_EXPORT(maker_text) const char* maker_text() { return maker.text.c_str(); }
MAKER_EXPORT(maker_output) const uint8_t* maker_output() { return maker.output.data(); }
MAKER_EXPORT(maker_output_size) uint32_t maker_output_size() { return uint32_t(maker.output.size()); }

MAKER_EXPORT(maker_ours) int32_t maker_ours(uint32_t size) {
    maker.text.clear();
    std::vector<uint8_t> block(maker.buffer.begin(), maker.buffer.begin() + size);
    std::string error;
    if (!bundle_parts(block, &maker.ours, &error)) return refuse("our content block: " + error);
    for (int i = 0; i < input_count; ++i) {
        const BundlePart* p = our_part(maker_parts[i].entry);
        if (p == nullptr) return refuse(std::string("our content block has no ") + maker_parts[i].entry);
    }
    for (const MakerPart& row : maker_parts)
        maker.parts[row.input] = *our_part(row.entry), maker.given[row.input] = false;
    if (!our_font(&maker.font)) return refuse("our content block's font does not unpack");
    maker.texts_ok = true;
    return 1;
}

MAKER_EXPORT(maker_input) int32_t maker_input(int32_t which, uint32_t name_size, uint32_t size) {
    maker.text.clear();
    if (which < 0 || which >= input_count || uint64_t(name_size) + size > maker.buffer.size())
        return refuse("maker: no such input");
    const std::string name(reinterpret_cast<const char*>(maker.buffer.data()), name_size);
    const uint8_t* data = maker.buffer.data() + name_size;
    const MakerInput input = MakerInput(which);
    if (input == input_texts) return take_texts(name, data, size);
    if (size == 0) {
        // back to ours
        for (const MakerPart& row : maker_parts)
            if (row.input == input) maker.parts[input] = *our_part(row.entry);
        maker.given[input] = false;
        if (input == input_font && !our_font(&maker.font)) return refuse("our content block's font does not unpack");
        return 1;
    }
    const bool ok = input == input_song ? take_song(name, data, size) : take_picture(input, name, data, size);
    if (ok) maker.given[input] = true;
    return ok;
}

MAKER_EXPORT(maker_block) int32_t maker_block() {
    maker.text.clear();
    if (!maker.texts_ok) return refuse("the texts have problems: mend them first");
    std::vector<BundlePart> parts;
    for (const MakerPart& row : maker_parts) parts.push_back(maker.parts[row.input]);
    std::string error;
    if (!bundle_make(parts, &maker.output, &error)) return refuse(error);
    return 1;
}

MAKER_EXPORT(maker_program) int32_t maker_program(uint32_t size) {
    maker.text.clear();
    if (!maker_block()) return 0;
    std::vector<uint8_t> block;
    block.swap(maker.output);
    std::vector<uint8_t> program(maker.buffer.begin(), maker.buffer.begin() + size);
    std::string error;
    if (!program_with_content(program, block, &maker.output, &error)) return refuse(error);
    return 1;
}
