// The maker page's WebAssembly: remix_content (the build's checks and packing, shared with
// kdx_remix) and program_content's block replacement behind a small C ABI of our own, so
// that the page refuses and makes what the tools refuse and make, in their words. The
// page's worker (platform/web/maker/maker_worker.js) calls it, one call at a time:
//   maker_buffer(n)                 room for n bytes of input, written by the page
//   maker_ours(n)                   the buffer is our content block: the defaults
//   maker_input(which, name_n, n)   the buffer is a name of name_n bytes, then n bytes of
//                                   the song (0), font (1), splash (2), logo (3) or texts
//                                   (4); n = 0: back to ours
//   maker_block()                   the content block of what was given, into the output
//   maker_program(n)                the buffer is a finished program: it with that block
// Each returns 1 on success, 0 with the refusal in maker_text() (one problem a line); the
// song's warnings are in maker_text() on success too. maker_output() and
// maker_output_size() hold the last block or program.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/remix/program.h"
#include "tools/remix/remix_content.h"

#define MAKER_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

struct Maker {
    std::vector<uint8_t> buffer, output;
    std::string text;
    RemixContent content;
    bool ready = false;
};
Maker maker;

int32_t answer(bool ok, const std::vector<std::string>& lines) {
    maker.text.clear();
    for (const std::string& l : lines) maker.text += l + "\n";
    return ok ? 1 : 0;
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
    std::string error;
    maker.ready =
        size <= maker.buffer.size() &&
        remix_begin(std::vector<uint8_t>(maker.buffer.begin(), maker.buffer.begin() + size), &maker.content, &error);
    return answer(maker.ready,
                  maker.ready ? std::vector<std::string>{} : std::vector<std::string>{"our content: " + error});
}

MAKER_EXPORT(maker_input) int32_t maker_input(int32_t which, uint32_t name_size, uint32_t size) {
    if (!maker.ready || which < 0 || which >= remix_inputs || uint64_t(name_size) + size > maker.buffer.size())
        return answer(false, {"maker: no such input"});
    const std::string name(reinterpret_cast<const char*>(maker.buffer.data()), name_size);
    std::vector<std::string> lines;
    const bool ok = remix_take(&maker.content, RemixInput(which), name, maker.buffer.data() + name_size, size, &lines);
    return answer(ok, lines);
}

MAKER_EXPORT(maker_block) int32_t maker_block() {
    std::vector<std::string> lines;
    if (!maker.ready) return answer(false, {"maker: no content yet"});
    return answer(remix_block(&maker.content, &maker.output, &lines), lines);
}

MAKER_EXPORT(maker_program) int32_t maker_program(uint32_t size) {
    if (!maker_block() || size > maker.buffer.size()) return 0;
    std::vector<uint8_t> block;
    block.swap(maker.output);
    std::string error;
    const bool ok = program_with_content(std::vector<uint8_t>(maker.buffer.begin(), maker.buffer.begin() + size), block,
                                         &maker.output, &error);
    return answer(ok, ok ? std::vector<std::string>{} : std::vector<std::string>{error});
}
