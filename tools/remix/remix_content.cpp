// A content block made anew from an old one and a group's inputs: see remix_content.h.
#include "tools/remix/remix_content.h"

#include "assets/assets.h"
#include "tools/eimgpack/eimg_convert.h"
#include "tools/songc/song_check.h"
#include "tools/songc/songc.h"
#include "tools/textc/texts_compile.h"

namespace {

// The block's entries in the build's order (content/CMakeLists.txt) and their inputs.
struct RemixEntry {
    // Names the part twice over: it finds the entry in the old block and is the name a new picture
    // is packed under.
    const char* name;
    RemixInput input;
};
// The row order is the order of the parts in the new block, as remix_block walks this table. It
// differs from the order of RemixInput, which only indexes the arrays, so sorting the rows by the
// enum would change the block.
const RemixEntry remix_entries[] = {{"font.png", remix_font},
                                    {"song.mod", remix_song},
                                    {"splash.png", remix_splash},
                                    {"kdx.png", remix_logo},
                                    {"texts", remix_texts}};

const char* entry_name(RemixInput input) {
    for (const RemixEntry& e : remix_entries)
        if (e.input == input) return e.name;
    return "";
}

// The result points into c.old_parts and holds only as long as that vector is left alone. Null
// means that the block has no entry of that name.
const BundlePart* old_part(const RemixContent& c, RemixInput input) {
    for (const BundlePart& p : c.old_parts)
        if (p.name == entry_name(input)) return &p;
    return nullptr;
}

bool unpacked(const BundlePart& part, std::vector<uint8_t>* data) {
    uint8_t* bytes = nullptr;
    // data is touched only after a successful unpack, so a failure leaves the caller's vector as
    // it was.
    if (!stream_unpack(part.packed.data(), uint32_t(part.packed.size()), &bytes, part.unpacked_size)) return false;
    data->assign(bytes, bytes + part.unpacked_size);
    mem_free(bytes);
    return true;
}

// Returns false so that a caller can add its reason and leave in one statement.
bool refuse(std::vector<std::string>* lines, const std::string& why) {
    lines->push_back(why);
    return false;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The length test has to come first: for a name shorter than the tail the subtraction would
    // wrap around. Case counts, so TUNE.SONG is not taken for a song source.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A song source (.song), as -DKDX_SONG=tune.song builds it: compiled, stored as its recipes.
bool take_song_source(RemixContent* c, const std::string& name, const uint8_t* data, size_t size,
                      std::vector<std::string>* lines) {
    SongcSong* song = new SongcSong();
    std::string error;
    const bool parsed = songc_parse(std::string(reinterpret_cast<const char*>(data), size), name, song, &error);
    // The recipes are written out before the song is deleted, and the delete comes before the
    // parse check, so a refused source frees it as well.
    const std::vector<uint8_t> recipes = parsed ? songc_write_recipes(*song) : std::vector<uint8_t>();
    delete song;
    if (!parsed) return refuse(lines, error);  // "file:line: message", as songc says it
    BundlePart part;
    if (!bundle_part_pack("song.mod", asset_kind_module_recipes, recipes, &part, &error)) return refuse(lines, error);
    // The part is built in a local and moved in only once packing has worked. The other take
    // functions do the same, which is what lets a refusal leave the content as it was.
    c->parts[remix_song] = std::move(part);
    return true;
}

bool take_song(RemixContent* c, const std::string& name, const uint8_t* data, size_t size,
               std::vector<std::string>* lines) {
    // Only the name tells a source from a module; the bytes are not looked at for this.
    if (ends_with(name, ".song")) return take_song_source(c, name, data, size, lines);
    SongCheck check;
    if (!song_check(data, size, &check)) return refuse(lines, name + ": " + check.refusal);
    std::vector<uint8_t> form;
    SongcDeltaInfo info;
    std::string error;
    if (!songc_delta_form(std::vector<uint8_t>(data, data + size), &form, &info, &error))
        return refuse(lines, name + ": " + error);
    BundlePart part;
    // The kind differs from the one for a compiled source because the stored bytes do: a delta
    // form here, recipes there.
    if (!bundle_part_pack("song.mod", asset_kind_module_delta, form, &part, &error)) return refuse(lines, error);
    c->parts[remix_song] = std::move(part);
    // Warnings are added last, after every step that can refuse, so that a refusal is not mixed
    // with warnings about a song that was not taken.
    for (const std::string& w : check.warnings) lines->push_back(name + ": warning: " + w);
    return true;
}

bool take_picture(RemixContent* c, RemixInput input, const std::string& name, const uint8_t* data, size_t size,
                  std::vector<std::string>* lines) {
    const EimgRole role = input == remix_font     ? EimgRole::font
                          : input == remix_splash ? EimgRole::splash
                                                  : EimgRole::logo;
    std::vector<uint8_t> eimg;
    std::vector<std::string> problems;
    if (!eimgpack_convert(name, data, size, role, &eimg, &problems)) {
        lines->insert(lines->end(), problems.begin(), problems.end());
        return false;
    }
    BundlePart part;
    std::string error;
    if (!bundle_part_pack(entry_name(input), asset_kind_image, eimg, &part, &error)) return refuse(lines, error);
    c->parts[input] = std::move(part);
    // c->font has to match the font part, since take_texts measures with it. The move comes after
    // packing, which still reads eimg.
    if (input == remix_font) c->font = std::move(eimg);
    return true;
}

bool take_texts(RemixContent* c, const std::string& name, const uint8_t* data, size_t size,
                std::vector<std::string>* lines) {
    // Measures with whatever font the content holds now, so a new font has to be taken before the
    // texts that go with it.
    TextsFont font;
    std::string problem;
    if (!textc_font("font.png", c->font.data(), c->font.size(), &font, &problem)) return refuse(lines, problem);
    TextsData texts;
    std::vector<std::string> problems;
    if (!textc_compile(name, data, size, font, &texts, &problems)) {
        lines->insert(lines->end(), problems.begin(), problems.end());
        return false;
    }
    BundlePart part;
    if (!bundle_part_pack("texts", asset_kind_texts, textc_entry(texts), &part, &problem))
        return refuse(lines, problem);
    c->parts[remix_texts] = std::move(part);
    return true;
}

}  // namespace

bool remix_begin(const std::vector<uint8_t>& block, RemixContent* content, std::string* error) {
    *content = RemixContent{};
    if (!bundle_parts(block, &content->old_parts, error)) return false;
    for (const RemixEntry& e : remix_entries) {
        const BundlePart* p = old_part(*content, e.input);
        if (p == nullptr) return *error = std::string("its content block has no ") + e.name, false;
        // Each part starts as a copy of the old one, so an input that is never given goes into the
        // new block with its packed bytes unchanged.
        content->parts[e.input] = *p;
    }
    // The font is unpacked even if no input is new, because texts taken later are measured with
    // it.
    if (!unpacked(content->parts[remix_font], &content->font))
        return *error = "its content block's font does not unpack", false;
    return true;
}

bool remix_take(RemixContent* content, RemixInput input, const std::string& name, const uint8_t* data, size_t size,
                std::vector<std::string>* lines) {
    lines->clear();
    // Texts already given are not measured again when a font arrives after them, so callers take
    // the font first, as remix() does.
    if (input < 0 || input >= remix_inputs) return refuse(lines, "no such input");
    if (size == 0) {
        const BundlePart* p = old_part(*content, input);
        // The old font is unpacked into a local before anything changes, so a failure here leaves
        // the part, its flag and the font in step.
        std::vector<uint8_t> font;
        if (p == nullptr || (input == remix_font && !unpacked(*p, &font)))
            return refuse(lines, std::string("the old content block's ") + entry_name(input) + " does not unpack");
        content->parts[input] = *p;
        content->given[input] = false;
        if (input == remix_font) content->font = std::move(font);
        return true;
    }
    // The range check above leaves only the font, the splash and the logo for the last case.
    const bool ok = input == remix_song    ? take_song(content, name, data, size, lines)
                    : input == remix_texts ? take_texts(content, name, data, size, lines)
                                           : take_picture(content, input, name, data, size, lines);
    if (ok) content->given[input] = true;
    return ok;
}

bool remix_block(RemixContent* content, std::vector<uint8_t>* block, std::vector<std::string>* lines) {
    lines->clear();
    // Texts that were given have been measured by take_texts already. The old ones are turned back
    // into source text and compiled like a user's file, so they meet the same checks, and the
    // result replaces the texts part.
    if (content->given[remix_font] && !content->given[remix_texts]) {
        // the old texts, measured with the new font
        std::vector<uint8_t> entry;
        TextsData texts;
        if (!unpacked(content->parts[remix_texts], &entry) || !textc_entry_read(entry.data(), entry.size(), &texts))
            return refuse(lines, "texts: the old content block's texts do not read back");
        const std::string file = textc_text_file(texts);
        if (!take_texts(content, "texts", reinterpret_cast<const uint8_t*>(file.data()), file.size(), lines))
            return false;
        content->given[remix_texts] = false;
    }
    std::vector<BundlePart> parts;
    // The parts are copied, not moved, so the content can take further inputs and make another
    // block.
    for (const RemixEntry& e : remix_entries) parts.push_back(content->parts[e.input]);
    std::string error;
    if (!bundle_make(parts, block, &error)) return refuse(lines, error);
    return true;
}
