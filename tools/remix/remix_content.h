// A content block made anew from an old one and a group's inputs, with the build's own
// checks and packing: what kdx_remix and the maker page (tools/maker) share, so that both
// refuse, warn and pack in the build's words and bytes. Bytes in, bytes out, no file I/O.
// The parts keep the build's order (font.png, song.mod, splash.png, kdx.png, texts).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/remix/bundle_make.h"

enum RemixInput { remix_song, remix_font, remix_splash, remix_logo, remix_texts, remix_inputs };

struct RemixContent {
    std::vector<BundlePart> old_parts;  // the block it started from
    BundlePart parts[remix_inputs];     // what the next block holds
    bool given[remix_inputs] = {};      // the group's, not the old block's
    std::vector<uint8_t> font;          // the EIMG font the texts are measured with
};

// The old block's parts as the start; false with a one-line reason when it is damaged or
// lacks one of the five parts.
bool remix_begin(const std::vector<uint8_t>& block, RemixContent* content, std::string* error);
// One input replaced (name labels the lines: "NAME: ...", "NAME:LINE: ..."), or with size
// 0 back to the old block's. False with the refusal in *lines (every problem of a texts
// file, one a line), which leaves the content as it was; true with the song's warnings
// ("NAME: warning: ...") in *lines. A module goes in as the build stores one (song_check,
// then songc's delta form), a song source (a name ending in .song) as songc compiles it
// (its recipe form), a picture as eimgpack --as its role converts it, the texts as textc
// compiles them against the font in use.
bool remix_take(RemixContent* content, RemixInput input, const std::string& name, const uint8_t* data, size_t size,
                std::vector<std::string>* lines);
// The block of the parts. When a new font came but no texts, the old block's texts are
// checked against it first ("texts: ..." lines in *lines when they do not fit).
bool remix_block(RemixContent* content, std::vector<uint8_t>* block, std::vector<std::string>* lines);
