// Picture sources into the show's EIMG image format at 4 bits per pixel: the conversion
// and the checks that eimgpack, the build, picture_dump and the remix tools share. Bytes
// in, bytes out, no file I/O: every caller refuses a picture with the same words.
// Single-threaded per call; keeps no state between calls.
//
// A source is a text picture or, when its name ends in ".png", a paint program's PNG:
// an indexed PNG keeps its palette and indices (a palette above 16 entries is cut to the
// entries used); any other PNG with at most 16 distinct colours is indexed in order of
// first appearance, with every fully transparent pixel as (0, 0, 0, 0) in entry 0 (the
// entry the decoder falls back to). A 16-bit PNG keeps the high byte of each channel and
// is refused when two of its colours would become one. A PNG's image data may not inflate
// to more than its header's size needs.
//
// Text picture lines (';' starts a comment line):
//   palette C R G B A    one legend entry: character C stands for that colour;
//                        entries are numbered in the order given (at most 16)
//   size W H             optional for pictures, checked against the grid
//   pixels               the following lines are the picture, one character per pixel
//   cells N W H          a glyph sheet instead: N cells of W x H side by side
//   glyph X              the following lines are the glyph of character X (one
//                        character, or a decimal code), drawn at the cell's top left
//   glyph box            the glyph for every control code 1-31 that has none
// On a glyph sheet a lower-case letter without a glyph takes its upper-case one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the show places a picture, which bounds its size (eimgpack --as).
enum class EimgRole { any, font, splash, logo };

// The role of a name ("font", "splash", "logo"); false for any other.
bool eimgpack_role(const std::string& name, EimgRole* role);

// The source's bytes (name labels the problems and tells a PNG by its ".png") as an EIMG
// image in *eimg, checked for role: the font 1016 x 6, the splash 48 rows high and at most
// 320 wide, the logo at most 136 x 32 with a visible pixel. False with the problems in
// *problems, one line each ("NAME: reason", or "NAME:LINE: reason" in a text picture).
bool eimgpack_convert(const std::string& name, const uint8_t* data, size_t size, EimgRole role,
                      std::vector<uint8_t>* eimg, std::vector<std::string>* problems);
