// The remix: a finished release's programs with new content in place of theirs, and no
// compiler. Bytes in, bytes and lines out, no file I/O (kdx_remix reads and writes the
// files). The block is remix_content's, the maker page's too, so every input is checked
// and packed with the build's own code and words. Single-threaded; the song's check plays
// it through the player, so nothing else may play meanwhile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/remix/remix_content.h"

// One file: its name (for the messages; its ending says what it is: .mod or .song, .png
// or .txt) and its bytes.
struct RemixFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The group's inputs, by remix_content's RemixInput; an input not given keeps what the
// programs carry.
struct RemixInputs {
    bool given[remix_inputs] = {};
    RemixFile file[remix_inputs];
};

// What a remix says: refusals (one line each, a texts file's every problem with its line),
// warnings, and one line per output with its size against the 65,536 bytes of a 64k intro.
struct RemixReport {
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
    std::vector<std::string> sizes;
};

// Each program (a name such as "kdx_intro.exe" or "web/content.bin" and its bytes: a plain
// or packed program or a site's block) with the new block; they must all carry the same
// block to begin with. False with every problem of every input in the report; on success
// the sizes and a warning line for each output above 65,536 bytes, naming the part that
// makes most of it. site_extra is the bytes of a site's other files, counted in its size.
bool remix(const std::vector<RemixFile>& programs, const RemixInputs& inputs, uint64_t site_extra,
           std::vector<RemixFile>* outputs, RemixReport* report);

// n with a comma between each three digits ("65,536"), as the sizes are printed
std::string remix_commas(uint64_t n);

// The texts a block carries, as a texts file textc (and a remix) takes back: a starting
// point for a group's own words. False with a one-line reason when it carries none.
bool remix_texts_file(const std::vector<uint8_t>& block, std::string* text, std::string* error);
