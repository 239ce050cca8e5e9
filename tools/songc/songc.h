// songc: compiles the show's song from its tracker-like text source into a four-channel
// "M.K." module image (or its recipe form), its samples rendered from their recipes by
// the synthesiser of assets/synth.h; and writes a module back as a source. The parser
// is source_parse.cpp, the writer module_write.cpp, the converter from_mod.cpp; the
// checks of a tracker's module are song_check.h. Used by the songc tool at build time
// and by the song tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SongcSample {
    std::string name;
    std::vector<int8_t> data;  // even length
    int volume = 64;
    int finetune = 0;          // -8 to 7
    uint32_t loop_start = 0;   // bytes
    uint32_t loop_length = 0;  // bytes; 0: no loop (written as 1 word)
    bool defined = false;
    std::vector<uint8_t> recipe;  // its recipe as synth_recipe_encode writes it; empty for raw data
    // A sample given as raw data (songc --from-mod): its header fields as a module stores
    // them, written as they are instead of volume, finetune and the loop above.
    bool raw = false;
    uint8_t volume_byte = 0, finetune_byte = 0;
    uint16_t loop_start_words = 0, loop_length_words = 1;
};

struct SongcCell {
    uint16_t period = 0;
    uint8_t sample = 0;
    uint8_t command = 0;
    uint8_t parameter = 0;
    int line = 0;  // source line, 0 when the cell was never written
};

struct SongcPattern {
    bool defined = false;
    std::string name;
    SongcCell cells[64 * 4];  // row r, channel c at r * 4 + c
    int line = 0;
};

struct SongcSong {
    std::string title;
    SongcSample samples[31];
    SongcPattern patterns[100];
    std::vector<int> order;
    // what a module holds beyond the song (songc --from-mod keeps it): the signature, the
    // restart byte and the order entries after the song's length
    std::string signature = "M.K.";
    int restart = 127;
    std::vector<int> unplayed;
    // what songc_parse found that works but badly, "file:line: warning: ..." each
    std::vector<std::string> warnings;
};

// Parses and synthesises; false with "file:line: message" in *error on the first fault.
// A sync command on a looping raw sample is a warning in song->warnings (on a synthesised
// one, a fault).
bool songc_parse(const std::string& text, const std::string& file, SongcSong* song, std::string* error);
// Lays the parsed song out as a module image.
std::vector<uint8_t> songc_write(const SongcSong& song);
// The song as the show stores it: the module without its sample bytes, then each
// sample's recipe (or its bytes, for raw data); synth_song_decode gives back
// songc_write's image.
std::vector<uint8_t> songc_write_recipes(const SongcSong& song);
// Both steps at once.
bool songc_compile(const std::string& text, const std::string& file, std::vector<uint8_t>* image, std::string* error);
// A module written back as a song source that compiles to the same bytes: the samples as
// raw data in hex blocks. False with a one-line reason for an image the player refuses or
// one the source cannot hold exactly (cut off, bytes after the samples, a cell's sample
// number above 31).
bool songc_from_module(const uint8_t* image, size_t size, const std::string& name, std::string* source,
                       std::string* error);
// "C-2" -> 428; 0 for "---"; -1 when the text is no note of C-1 to B-3.
int songc_note_period(const std::string& text);

// The delta form of a tracker's module (assets/module_delta.h) as the build stores it: each
// sample whose differences have the lower order-0 entropy goes as differences, and none
// when that form would not pack smaller than the module as it is; checked through the
// show's decoder. False with a one-line reason for an input too short to be a module.
struct SongcDeltaInfo {
    int differenced = 0, samples = 0;
    size_t packed = 0, packed_plain = 0;  // the form's packed size, and the module's with none
};
bool songc_delta_form(const std::vector<uint8_t>& module, std::vector<uint8_t>* form, SongcDeltaInfo* info,
                      std::string* error);
