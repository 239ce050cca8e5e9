/*
 * Puts one new content block into a set of programs that all carry the same old one. remix() reads
 * the block of each program and stops at the first that differs, loads the shared block into a
 * RemixContent, lets remix_take replace the parts the caller gave and remix_block pack the result,
 * then writes that block into a copy of each program. The outputs are left empty unless every
 * program takes the block, and sizes are worked out last, from the finished bytes. Report lines
 * are only appended, so a caller starts with an empty report. remix_texts_file goes the other way
 * for one part, turning a block's packed texts back into source text.
 */
#include "tools/remix/remix.h"

#include "assets/assets.h"
#include "tools/remix/bundle_make.h"
#include "tools/remix/program.h"
#include "tools/textc/texts_compile.h"

namespace {

// An output of exactly 65,536 bytes is within the limit, as the tests against it use a strict
// greater-than.
constexpr uint64_t remix_limit = 65536;

// Where a part of the block came from, for the size warning.
std::string part_input(const std::string& part, const RemixInputs& in) {
    struct Named {
        const char* part;
        RemixInput input;
        const char* what;
    } named[] = {{"song.mod", remix_song, "the song"},
                 {"font.png", remix_font, "the font"},
                 {"splash.png", remix_splash, "the splash"},
                 {"kdx.png", remix_logo, "the logo"},
                 {"texts", remix_texts, "the texts"}};
    // With tune.mod given, song.mod reads as "the song tune.mod"; with no song given, as "the song
    // the programs carry". A part name outside the table comes back unchanged.
    for (const Named& n : named) {
        if (part != n.part) continue;
        return std::string(n.what) + (in.given[n.input] ? " " + in.file[n.input].name : " the programs carry");
    }
    return part;
}

}  // namespace

std::string remix_commas(uint64_t n) {
    std::string digits = std::to_string(n), out;
    // A comma goes in where the digits still to write, this one included, are a multiple of three.
    // For 65536 that is at i = 2, with 5 - 2 = 3 left, which gives 65,536; the i != 0 test keeps
    // 123 from starting with a comma.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

bool remix(const std::vector<RemixFile>& programs, const RemixInputs& inputs, uint64_t site_extra,
           std::vector<RemixFile>* outputs, RemixReport* report) {
    outputs->clear();
    if (programs.empty()) return report->problems.push_back("no programs to remix"), false;
    // what each carries: one block for all, or the release mixes content already
    std::vector<ProgramContent> carried(programs.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string error;
        if (!program_content(programs[i].bytes, &carried[i], &error))
            return report->problems.push_back(programs[i].name + ": " + error), false;
        if (carried[i].block != carried[0].block)
            return report->problems.push_back(programs[i].name + " carries other content than " + programs[0].name +
                                              " (" + bundle_hash_text(carried[i].block) + ", not " +
                                              bundle_hash_text(carried[0].block) + "): remix one release at a time"),
                   false;
    }
    RemixContent content;
    std::string error;
    if (!remix_begin(carried[0].block, &content, &error))
        return report->problems.push_back(programs[0].name + ": " + error), false;
    // every input, so that one run names every problem; the font first, which the texts
    // are measured with
    bool ok = true;
    for (RemixInput input : {remix_font, remix_splash, remix_logo, remix_song, remix_texts}) {
        if (!inputs.given[input]) continue;
        const RemixFile& f = inputs.file[input];
        std::vector<std::string> lines;
        const bool taken = remix_take(&content, input, f.name, f.bytes.data(), f.bytes.size(), &lines);
        // The same lines are warnings when the input was taken and refusals when it was not, so
        // the result decides which list they join.
        std::vector<std::string>& to = taken ? report->warnings : report->problems;
        to.insert(to.end(), lines.begin(), lines.end());
        ok = ok && taken;
        // texts measured with a font that was refused would add nothing of use
        if (!taken && input == remix_font) break;
    }
    if (!ok) return false;
    std::vector<uint8_t> block;
    std::vector<std::string> lines;
    if (!remix_block(&content, &block, &lines)) {
        report->problems.insert(report->problems.end(), lines.begin(), lines.end());
        // Under this condition remix_block measures the carried texts against the new font, so the
        // lines above may be about texts the user never supplied.
        if (inputs.given[remix_font] && !inputs.given[remix_texts])
            report->problems.push_back("the texts " + programs[0].name +
                                       " carries do not fit the new font: give --texts "
                                       "(kdx_remix --texts-of writes them to a file, with the line numbers above)");
        return false;
    }
    for (const RemixFile& p : programs) {
        RemixFile out{p.name, {}};
        // One program that cannot take the block empties outputs again, so the caller never gets a
        // partly remixed set.
        if (!program_with_content(p.bytes, block, &out.bytes, &error))
            return outputs->clear(), report->problems.push_back(p.name + ": " + error), false;
        outputs->push_back(std::move(out));
    }
    // sizes, and the part that makes most of a program above the limit
    std::vector<BundlePart> parts;
    bundle_parts(block, &parts, &error);
    const BundlePart* largest = nullptr;
    for (const BundlePart& p : parts) {
        // The first of equally large parts wins. With no parts largest stays null, and the warning
        // below is left out.
        if (largest == nullptr || p.packed.size() > largest->packed.size()) largest = &p;
    }
    // outputs was filled in the order of programs, so index i also finds the matching entry of
    // carried.
    for (size_t i = 0; i < outputs->size(); ++i) {
        const RemixFile& o = (*outputs)[i];
        const bool site = carried[i].form == program_block;
        const uint64_t size = o.bytes.size() + (site ? site_extra : 0);
        // a site's size is its files' together, its folder named for it
        const size_t slash = o.name.rfind('/');
        // For web/content.bin the last slash is at 3, so the line names "web/"; a block without a
        // folder keeps its file name.
        const std::string what = site && slash != std::string::npos ? o.name.substr(0, slash + 1) : o.name;
        report->sizes.push_back(what + ": " + remix_commas(size) + " bytes of " + remix_commas(remix_limit) +
                                (site ? ", the site's files together" : "") +
                                (size > remix_limit ? " (above the limit)" : ""));
        if (size > remix_limit && largest != nullptr)
            report->warnings.push_back(
                "warning: " + what + " is " + remix_commas(size) + " bytes, " + remix_commas(size - remix_limit) +
                " above the 65,536 of a 64k intro; most of it is " + part_input(largest->name, inputs) + " (" +
                remix_commas(largest->packed.size()) + " bytes packed)");
    }
    return true;
}

bool remix_texts_file(const std::vector<uint8_t>& block, std::string* text, std::string* error) {
    std::vector<BundlePart> parts;
    if (!bundle_parts(block, &parts, error)) return false;
    for (const BundlePart& p : parts) {
        if (p.name != "texts") continue;
        uint8_t* entry = nullptr;
        TextsData data;
        const bool ok = stream_unpack(p.packed.data(), uint32_t(p.packed.size()), &entry, p.unpacked_size) &&
                        textc_entry_read(entry, p.unpacked_size, &data);
        // The unpacked entry belongs to this function and is freed before ok is tested, so damaged
        // texts release it too.
        mem_free(entry);
        if (!ok) return *error = "its texts are damaged", false;
        *text = textc_text_file(data);
        return true;
    }
    return *error = "it carries no texts", false;
}
