// songc --from-mod: a module written back as a song source that compiles to the same
// bytes, its samples as raw data in hex blocks.
#include <algorithm>
#include <cstdio>

#include "assets/module_format.h"
#include "player/player.h"
#include "songc.h"
#include "tools/common/song_scan.h"

namespace {

// A text as a quoted token: bytes outside printable ASCII, quotes, '#' and backslashes
// as \xNN; trailing zero bytes dropped (the writer fills with zeros).
std::string quoted(const uint8_t* bytes, size_t n) {
    while (n > 0 && bytes[n - 1] == 0) --n;
    // Zeros inside the text are kept: the bytes A 0 B 0 0 become "A\x00B", and a field of zeros
    // becomes "".
    std::string q = "\"";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 32 || c > 126 || c == '"' || c == '#' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            q += hex;
        } else {
            q += char(c);
        }
    }
    return q + "\"";
}

std::string cell_text(const uint8_t* c) {
    const int period = (c[0] & 0x0F) << 8 | c[1];
    // The sample number is split over two bytes, its high four bits beside the period and its low
    // four beside the command. The cell 01 AC 1C 20 holds period 0x1AC, sample 1, command C and
    // parameter 20.
    const int sample = (c[0] & 0xF0) | c[2] >> 4;
    const int command = c[2] & 0x0F, parameter = c[3];
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    char buf[32];
    std::string note = "---";
    if (period != 0) {
        // A period outside the table keeps its raw value, such as p1AD, so that it compiles back
        // exactly. One found at index 13 becomes C#2, from 13 % 12 = 1 and 13 / 12 = 1.
        std::snprintf(buf, sizeof buf, "p%03X", period);
        note = buf;
        for (int i = 0; i < 36; ++i)
            if (period_table[i] == period) note = std::string(names[i % 12]) + char('1' + i / 12);
    }
    std::string s = note + " ";
    if (sample == 0) {
        s += "..";
    } else {
        std::snprintf(buf, sizeof buf, "%02d", sample);
        s += buf;
    }
    // Both must be zero for the dots: command 0 with parameter 37 is still written, as 037.
    if (command == 0 && parameter == 0) return s + " ...";
    std::snprintf(buf, sizeof buf, " %X%02X", command, parameter);
    return s + buf;
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

bool songc_from_module(const uint8_t* image, size_t size, const std::string& name, std::string* source,
                       std::string* error) {
    // the header's bytes are read only once the size says they are there
    const uint32_t size32 = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
    const bool whole = size <= UINT32_MAX && module_validate(image, size32);
    // the loader's refusals (its reason), and the one song length it takes that a source cannot give
    const uint32_t song_length = whole ? image[module_song_length_at] : 0;
    const bool refused = !whole || !module_check_orders(image, [](const char*, uint32_t, uint32_t) { return false; });
    if (refused || song_length == module_max_song_length) {
        *error = song_length == module_max_song_length
                     ? "a song length of 129, which a song source cannot give"
                     : "not a four-channel module the player accepts: " + song_refusal(image, size32);
        return false;
    }
    int highest = 0;
    // All entries of the order table count, those past the song length too, since their patterns
    // are stored as well. A highest entry of 3 means four patterns.
    for (uint32_t p = 0; p < module_order_entries; ++p) highest = std::max<int>(highest, image[module_orders_at + p]);
    const size_t patterns = size_t(highest) + 1;
    size_t expected = module_patterns_at + patterns * module_pattern_bytes;
    for (uint32_t i = 0; i < module_samples; ++i)
        expected += 2 * be16(image + module_sample_header_at(i) + module_sample_length_at);
    // Sample lengths are stored in words, hence the doubling above. A file that is shorter or
    // longer than this sum cannot come back byte for byte, so it is refused before any pattern or
    // sample data is read.
    if (size != expected) {
        *error = std::to_string(size) + " bytes where its headers add up to " + std::to_string(expected) + " (" +
                 (size < expected ? "cut off" : "bytes after the samples") + "): a song source cannot hold it exactly";
        return false;
    }
    bool named[32] = {};  // samples the cells name: the source must define them, empty or not
    for (size_t c = 0; c < patterns * 256; ++c) {
        const uint8_t* cell = image + module_patterns_at + module_cell_bytes * c;
        const int sample = (cell[0] & 0xF0) | cell[2] >> 4;
        // The test guards the array, as the two nibbles can give up to 255. Entry 0, for cells
        // without a sample, is set but never read.
        if (sample <= 31) named[sample] = true;
        // There are 256 cells to a pattern and four to a row: cell 777 is in pattern 3, and 777 %
        // 256 = 9 puts it in row 2.
        if (sample > 31) {
            *error = "pattern " + std::to_string(c / 256) + " row " + std::to_string(c % 256 / 4) +
                     " names a sample above 31: a song source cannot hold it exactly";
            return false;
        }
    }
    std::string s = "# " + name + ", written back by songc --from-mod: the samples are raw data (hex), the\n" +
                    "# patterns one row of four cells a line. songc compiles it to the same bytes.\n\n";
    s += "title " + quoted(image, module_title_bytes) + "\n";
    s += "module " + quoted(image + module_signature_at, 4) + " restart=" + std::to_string(image[module_restart_at]) +
         "\n\n";
    // every sample header that holds anything, with its data
    size_t at = module_patterns_at + patterns * module_pattern_bytes;
    for (uint32_t i = 0; i < module_samples; ++i) {
        const uint8_t* h = image + module_sample_header_at(i);
        const size_t bytes = 2 * be16(h + module_sample_length_at);
        // An empty sample that a cell names is still written, with a head and an end but no data.
        bool any = bytes != 0 || named[i + 1];
        // loop length 1 is none
        for (uint32_t k = 0; k < module_sample_header_bytes; ++k)
            any = any || (k == module_sample_loop_length_at + 1 ? h[k] != 1 : h[k] != 0);
        if (any) {
            char head[128];
            std::snprintf(head, sizeof head, "sample %02d %s raw volume=%u finetune=%u loop=%u+%u\n", i + 1,
                          quoted(h, module_sample_name_bytes).c_str(), h[module_sample_volume_at],
                          h[module_sample_finetune_at], be16(h + module_sample_loop_start_at),
                          be16(h + module_sample_loop_length_at));
            s += head;
            // Up to 32 bytes a line in groups of four; k is a multiple of 32, so the groups start
            // afresh on each line.
            for (size_t k = 0; k < bytes; k += 32) {
                s += " ";
                for (size_t j = k; j < bytes && j < k + 32; ++j) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", image[at + j]);
                    s += (j % 4 == 0 ? " " : "") + std::string(hex);
                }
                s += "\n";
            }
            s += "end\n\n";
        }
        // Moves on for skipped samples too, as at has to follow the sample data through the file.
        at += bytes;
    }
    const int length = image[module_song_length_at];
    s += "order";
    for (int p = 0; p < length; ++p) s += " " + std::to_string(image[module_orders_at + p]);
    s += "\n";
    // Entries past the song length are kept up to the last one that is not zero. With length 3 and
    // 0 2 0 0 ... after it, last stops at 4 and the line is "unplayed 0 2"; the zero before the 2
    // stays to hold its place.
    int last = 127;
    while (last >= length && image[module_orders_at + last] == 0) --last;
    if (last >= length) {
        s += "unplayed";
        for (int p = length; p <= last; ++p) s += " " + std::to_string(image[module_orders_at + p]);
        s += "\n";
    }
    for (size_t p = 0; p < patterns; ++p) {
        char head[32];
        std::snprintf(head, sizeof head, "\npattern %02zu\n", p);
        s += head;
        for (int row = 0; row < 64; ++row) {
            char num[8];
            std::snprintf(num, sizeof num, "%02d  ", row);
            s += num;
            for (int c = 0; c < 4; ++c) {
                // The checks above make every pattern up to the highest order lie inside the
                // image, and every sample number fit two digits.
                s += cell_text(image + module_cell_at(uint32_t(p), uint32_t(row), uint32_t(c)));
                s += c < 3 ? " | " : "\n";
            }
        }
        s += "end\n";
    }
    // the proof: the source compiles back to the very bytes
    std::vector<uint8_t> back;
    // *source is set only after this round trip, so a caller never receives text that compiles to
    // something else.
    std::string compile_error;
    if (!songc_compile(s, name, &back, &compile_error)) {
        *error = "the written source does not compile: " + compile_error;
        return false;
    }
    if (back.size() != size || !std::equal(back.begin(), back.end(), image)) {
        // Counts the equal bytes from the start; if one result is merely a longer copy of the
        // other, d is the length of the shorter.
        size_t d = 0;
        while (d < back.size() && d < size && back[d] == image[d]) ++d;
        *error = "the written source compiles to other bytes (from byte " + std::to_string(d) + ")";
        return false;
    }
    *source = s;
    return true;
}
