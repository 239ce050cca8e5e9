// png_read without libpng (the maker page's WebAssembly, which has no libpng or zlib):
// the chunks with their CRCs, the zlib stream inflated (stored, fixed and dynamic
// Huffman blocks, the Adler-32 checked), the rows unfiltered, Adam7 passes placed, and the
// samples given as libpng gives them to eimg_convert: indices a byte each, or RGBA with
// grey spread to RGB, small depths scaled to 8 bits, tRNS as alpha and opaque alpha added.
#include <cstring>

#include "tools/eimgpack/png_read.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

uint32_t crc32_of(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    // The table is built on the first call. Entry 1 marks that, since it is non-zero once built,
    // whereas entry 0 is 0 even then.
    if (table[1] == 0) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight steps of the CRC-32 polynomial in its reflected form, one for each bit of the
            // index, so that the loop below can take a byte at a time.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---- inflate --------------------------------------------------------------------------

struct Bits {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t bit = 0;  // bits taken from data[at]
    // Stays set once the data runs out. take then gives 0, so a caller may take several values and
    // test this once afterwards.
    bool past = false;
    // Takes bits from the low end of each byte, the first one becoming the lowest bit of the
    // result. From the byte 0xB5, take(3) gives 5 and a following take(5) gives 22. take(0) gives
    // 0 and consumes nothing, which suits codes without extra bits.
    uint32_t take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (at >= size) return past = true, 0;
            v |= uint32_t(data[at] >> bit & 1) << i;
            if (++bit == 8) bit = 0, ++at;
        }
        return v;
    }
};

// A canonical Huffman code: counts per length and the symbols in code order.
struct Huffman {
    // Index 0 is cleared by make, as a length of 0 means that the symbol has no code.
    uint16_t count[16] = {};
    uint16_t symbol[320] = {};
    // Builds the tables decode needs from the code length of each symbol. Too many codes are
    // refused, but too few are accepted: bits that match no code then make decode return -1.
    bool make(const uint8_t* lengths, int n) {
        std::memset(count, 0, sizeof count);
        for (int i = 0; i < n; ++i) count[lengths[i]]++;
        count[0] = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            // left is the number of codes still free at this length; each free one splits into two
            // at the next. Three codes of length 1 give 2 - 3 = -1 and are refused.
            left = left * 2 - count[len];
            if (left < 0) return false;  // more codes than the lengths allow
        }
        // offs holds where each length's symbols start. For the lengths 2, 1, 2 of symbols 0, 1,
        // 2, length 1 starts at 0 and length 2 at 1, which gives the order 1, 0, 2 and the codes
        // 0, 10 and 11.
        uint16_t offs[16] = {};
        for (int len = 1; len < 15; ++len) offs[len + 1] = uint16_t(offs[len] + count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0) symbol[offs[lengths[i]]++] = uint16_t(i);
        return true;
    }
    // Reads a code bit by bit, highest first. first is the lowest code of the current length and
    // index the number of symbols with shorter codes. With the lengths 2, 1, 2 and the bits 1, 1,
    // the second round has code 3, first 2 and index 1, so symbol[2], which is 2, is returned. -1
    // means that the data ended or that 15 bits matched nothing.
    int decode(Bits& in) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= int(in.take(1));
            if (in.past) return -1;
            const int n = count[len];
            if (code - n < first) return symbol[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
};

// Indexed by the symbol minus 257, together with length_extra: symbol 266 has base 13 and one
// extra bit, so it stands for a length of 13 or 14.
const uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Paired with distance_extra in the same way: code 5 has base 7 and one extra bit, for a distance
// of 7 or 8.
const uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// too_much is kept apart from damaged so that png_read can report oversized data in its own words.
enum class Inflated { ok, damaged, too_much };

// A zlib stream into out, never beyond limit bytes; *why names a damage.
Inflated zlib_inflate(const uint8_t* data, size_t size, uint64_t limit, std::vector<uint8_t>& out, const char** why) {
    *why = "a damaged zlib stream";
    // 6 bytes are the two of the header and the four of the checksum. The header must name deflate
    // with a window of at most 32 KiB, be a multiple of 31 as a 16-bit number (0x789C is 31 * 996)
    // and ask for no preset dictionary.
    if (size < 6 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (uint32_t(data[0]) << 8 | data[1]) % 31 != 0 ||
        (data[1] & 0x20) != 0)
        return *why = "an incorrect zlib header", Inflated::damaged;
    Bits in{data + 2, size - 2};
    for (bool last = false; !last;) {
        last = in.take(1) != 0;
        const uint32_t type = in.take(2);
        if (in.past) return *why = "the image data is cut off", Inflated::damaged;
        if (type == 0) {
            // A stored block begins at a byte boundary, so the rest of a started byte is skipped.
            // When bit is 0 the reader is already there.
            if (in.bit != 0) in.bit = 0, ++in.at;
            if (in.size - in.at < 4) return *why = "the image data is cut off", Inflated::damaged;
            const uint32_t len = in.data[in.at] | uint32_t(in.data[in.at + 1]) << 8;
            const uint32_t nlen = in.data[in.at + 2] | uint32_t(in.data[in.at + 3]) << 8;
            in.at += 4;
            // The length is followed by its complement: 5 comes with 0xFFFA.
            if ((len ^ 0xFFFF) != nlen) return *why = "a stored block's length is damaged", Inflated::damaged;
            if (in.size - in.at < len) return *why = "the image data is cut off", Inflated::damaged;
            // Tested before the bytes are added, here and in the two cases below, so out never
            // grows past limit.
            if (out.size() + len > limit) return Inflated::too_much;
            out.insert(out.end(), in.data + in.at, in.data + in.at + len);
            in.at += len;
            continue;
        }
        if (type == 3) return *why = "an invalid block type", Inflated::damaged;
        Huffman lit, dist;
        uint8_t lengths[320] = {};
        if (type == 1) {
            // The fixed code is defined over 288 symbols, of which 286 and 287 have codes but no
            // meaning; the test after decoding turns them away.
            for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            lit.make(lengths, 288);
            // lengths can be reused because lit has already built its own tables. Only 30 of the
            // 32 possible 5-bit codes are assigned, and decode gives -1 for the other two.
            for (int i = 0; i < 30; ++i) lengths[i] = 5;
            dist.make(lengths, 30);
        } else {
            // The three counts are taken in the order they are written here, which is their order
            // in the stream.
            const int nlit = int(in.take(5)) + 257, ndist = int(in.take(5)) + 1, ncode = int(in.take(4)) + 4;
            static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            uint8_t code_lengths[19] = {};
            // Lengths that are not sent stay 0. If the data ends here, take yields zeros and the
            // decode below reports the failure.
            for (int i = 0; i < ncode; ++i) code_lengths[order[i]] = uint8_t(in.take(3));
            Huffman codes;
            // The 5-bit fields can reach 288 and 32. Holding them to 286 and 30 keeps their sum,
            // 316, inside lengths.
            if (nlit > 286 || ndist > 30 || !codes.make(code_lengths, 19))
                return *why = "invalid code lengths", Inflated::damaged;
            // Both codes' lengths form one run, so a repeat may start among the literal lengths
            // and end among the distance lengths.
            for (int i = 0; i < nlit + ndist;) {
                const int sym = codes.decode(in);
                if (sym < 0) return *why = "invalid code lengths", Inflated::damaged;
                if (sym < 16) {
                    lengths[i++] = uint8_t(sym);
                    continue;
                }
                int repeat = 0;
                uint8_t value = 0;
                if (sym == 16) {
                    // Symbol 16 repeats the previous length, and at the start there is none.
                    if (i == 0) return *why = "invalid code lengths", Inflated::damaged;
                    value = lengths[i - 1];
                    repeat = 3 + int(in.take(2));
                } else {
                    // Both remaining symbols stand for zeros: 17 for 3 to 10 of them, 18 for 11 to
                    // 138.
                    repeat = sym == 17 ? 3 + int(in.take(3)) : 11 + int(in.take(7));
                }
                // Tested before the copying, since a repeat of up to 138 could otherwise run off
                // the end of lengths.
                if (i + repeat > nlit + ndist) return *why = "invalid code lengths", Inflated::damaged;
                while (repeat-- > 0) lengths[i++] = value;
            }
            // Symbol 256 ends a block, so without a code for it the block could not end. A
            // distance code with no symbols passes, as a block may hold literals alone.
            if (lengths[256] == 0 || !lit.make(lengths, nlit) || !dist.make(lengths + nlit, ndist))
                return *why = "invalid code lengths", Inflated::damaged;
        }
        for (;;) {
            const int sym = lit.decode(in);
            // Covers the -1 of decode as well as 286 and 287, which would index past the 29
            // lengths.
            if (sym < 0 || sym > 285) return *why = "an invalid code", Inflated::damaged;
            if (sym == 256) break;
            if (sym < 256) {
                if (out.size() + 1 > limit) return Inflated::too_much;
                out.push_back(uint8_t(sym));
                continue;
            }
            const uint32_t len = length_base[sym - 257] + in.take(length_extra[sym - 257]);
            const int d = dist.decode(in);
            if (d < 0 || d > 29) return *why = "an invalid distance code", Inflated::damaged;
            const uint32_t distance = distance_base[d] + in.take(distance_extra[d]);
            if (in.past) return *why = "the image data is cut off", Inflated::damaged;
            // A copy may not reach back before the first byte of the output. The smallest distance
            // in the table is 1, so the copy below never reads at the end itself.
            if (distance > out.size()) return *why = "a distance too far back", Inflated::damaged;
            if (out.size() + len > limit) return Inflated::too_much;
            // Copied byte by byte because source and target may overlap: after "ab", distance 2
            // and length 5 append "ababa", partly from bytes this loop has just written.
            for (uint32_t k = 0; k < len; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    if (in.bit != 0) in.bit = 0, ++in.at;
    if (in.size - in.at < 4) return *why = "the image data is cut off", Inflated::damaged;
    uint32_t a = 1, b = 0;
    // Adler-32: a is 1 plus the sum of the bytes and b the sum of the values a takes. A single
    // byte 1 gives a = 2 and b = 2. Reducing at each step keeps both far from overflowing.
    for (uint8_t v : out) a = (a + v) % 65521, b = (b + a) % 65521;
    if ((b << 16 | a) != be32(in.data + in.at)) return *why = "incorrect data check", Inflated::damaged;
    return Inflated::ok;
}

// ---- rows -----------------------------------------------------------------------------

int paeth(int a, int b, int c) {
    // Picks the neighbour closest to a + b - c, with ties going to a, then b. For 10, 20 and 12
    // the estimate is 18, the differences are 8, 2 and 6, and 20 is returned.
    const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One pass's rows unfiltered in place (each row's filter byte first); false for a filter
// type above 4.
bool unfilter(uint8_t* rows, uint64_t w, uint64_t h, int bits_per_pixel) {
    // Filters work on bytes, so a pixel smaller than a byte counts as one: a row of 10 pixels at 4
    // bits has a stride of 5 and a bpp of 1.
    const size_t stride = size_t((w * uint64_t(bits_per_pixel) + 7) / 8), bpp = size_t((bits_per_pixel + 7) / 8);
    // The row above the first counts as zeros. Each call starts afresh, so an interlaced pass does
    // not look at the one before it.
    uint8_t* previous = nullptr;
    for (uint64_t y = 0; y < h; ++y) {
        uint8_t* row = rows + y * (stride + 1);
        const int filter = row[0];
        uint8_t* p = row + 1;
        if (filter > 4) return false;
        for (size_t i = 0; i < stride; ++i) {
            // The left, upper and upper-left bytes, already unfiltered; that is why the rows go
            // top down and the bytes left to right.
            const int a = i >= bpp ? p[i - bpp] : 0, b = previous ? previous[i] : 0,
                      c = previous && i >= bpp ? previous[i - bpp] : 0;
            const int add = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paeth(a, b, c)
                                          : 0;
            // The sum is meant to wrap at 256.
            p[i] = uint8_t(p[i] + add);
        }
        previous = p;
    }
    return true;
}

// index counts samples, not pixels. Small samples are packed from the high end of a byte: at depth
// 2, sample 5 starts at bit 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
uint32_t sample(const uint8_t* row, uint64_t index, int depth) {
    if (depth == 16) return uint32_t(row[2 * index]) << 8 | row[2 * index + 1];
    if (depth == 8) return row[index];
    const uint64_t bit = index * uint64_t(depth);
    return uint32_t(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

}  // namespace

// Goes through all chunks first, collecting the header, palette, transparency and image data, and
// only then inflates, unfilters and places the pixels. *out may be partly filled when it returns
// false.
bool png_read(const uint8_t* data, size_t size, PngPixels* out, std::string* error) {
    *out = PngPixels{};
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) return *error = "not a PNG file", false;
    const auto damaged = [error](const std::string& why) { return *error = "damaged PNG: " + why, false; };
    uint32_t w = 0, h = 0, trans[3] = {};
    int depth = 0, type = 0, interlace = 0, trans_count = 0;
    bool header = false, ended = false, has_trans = false;
    std::vector<uint8_t> idat, alpha;
    for (size_t at = 8; !ended;) {
        if (size - at < 12) return damaged("the file ends inside the picture");
        const uint32_t length = be32(data + at);
        const uint8_t* type_at = data + at + 4;
        // Compared with what is left, so at never passes size and the body and its CRC lie inside
        // the data.
        if (length > 0x7FFFFFFFu || length > size - at - 12) return damaged("the file ends inside the picture");
        const std::string name(reinterpret_cast<const char*>(type_at), 4);
        const uint8_t* body = type_at + 4;
        // The CRC covers the type and the body but not the length, and is tested before the body
        // is used.
        if (crc32_of(type_at, length + 4) != be32(body + length)) return damaged(name + ": CRC error");
        // The chunks that follow are read according to the header's colour type, so it has to come
        // first.
        if (!header && name != "IHDR") return damaged("missing IHDR");
        if (name == "IHDR") {
            if (header || length != 13) return damaged("IHDR: invalid");
            header = true;
            w = be32(body), h = be32(body + 4), depth = body[8], type = body[9], interlace = body[12];
            const bool depth_ok = type == 0   ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                                  : type == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                                  : type == 2 || type == 4 || type == 6 ? depth == 8 || depth == 16
                                                                        : false;
            if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return damaged("Invalid image size in IHDR");
            if (!depth_ok) return damaged("Invalid bit depth or color type in IHDR");
            if (body[10] != 0 || body[11] != 0 || interlace > 1) return damaged("IHDR: unknown method");
            // Refused as soon as the header is read, before image data is collected or pixels are
            // allocated.
            if (w > 65535 || h > 65535 || uint64_t(w) * h > png_max_pixels)
                return *error = std::to_string(w) + " x " + std::to_string(h) + " pixels, more than eimgpack takes",
                       false;
        } else if (name == "PLTE") {
            if (length % 3 != 0 || length / 3 > 256 || length == 0) return damaged("PLTE: invalid");
            for (uint32_t i = 0; i < length / 3; ++i)
                out->palette.push_back({body[3 * i], body[3 * i + 1], body[3 * i + 2], 255});
        } else if (name == "tRNS") {
            has_trans = true;
            if (type == 3) {
                trans_count = int(length);
                // Kept aside and put into the palette after the last chunk has been read.
                alpha.assign(body, body + length);
            } else if (type == 0 && length == 2) {
                // The transparent grey is kept at the file's own depth, to be compared with
                // samples before they are scaled.
                trans[0] = uint32_t(body[0]) << 8 | body[1];
            } else if (type == 2 && length == 6) {
                for (int c = 0; c < 3; ++c) trans[c] = uint32_t(body[2 * c]) << 8 | body[2 * c + 1];
            } else {
                has_trans = false;  // libpng ignores a tRNS it cannot use
            }
        } else if (name == "IDAT") {
            // The chunks are joined before inflating because the stream may be split at any byte.
            idat.insert(idat.end(), body, body + length);
        } else if (name == "IEND") {
            ended = true;
        } else if ((type_at[0] & 0x20) == 0) {
            // Bit 0x20 of the first letter is its case. An upper-case letter marks a chunk a
            // reader must understand, while an unknown lower-case one is skipped.
            return damaged(name + ": unknown critical chunk");
        }
        at += 12 + size_t(length);
    }
    if (type == 3 && out->palette.empty()) return damaged("Missing PLTE before IDAT");
    if (idat.empty()) return damaged("Not enough image data");
    const uint64_t limit = png_image_bytes(w, h, depth, type, interlace == 1);
    std::vector<uint8_t> raw;
    const char* why = nullptr;
    const Inflated r = zlib_inflate(idat.data(), idat.size(), limit, raw, &why);
    if (r == Inflated::too_much)
        return *error = "its image data inflates to more than the " + std::to_string(limit) + " bytes its " +
                        std::to_string(w) + " x " + std::to_string(h) + " pixels need",
               false;
    if (r == Inflated::damaged) return damaged(why);
    // With the ceiling inside zlib_inflate this makes raw exactly limit bytes long, which is what
    // the walk over the rows below relies on.
    if (raw.size() < limit) return damaged("Not enough image data");

    const bool indexed = type == 3, wide = !indexed && depth == 16;
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const int bits = depth * channels;
    out->width = w, out->height = h, out->indexed = indexed, out->wide = wide;
    if (indexed) {
        // Alphas beyond the palette are ignored, and colours without one keep the 255 they were
        // given.
        for (int i = 0; i < trans_count && i < int(out->palette.size()); ++i)
            out->palette[size_t(i)][3] = alpha[size_t(i)];
    }
    const size_t out_bytes = indexed ? 1 : wide ? 8 : 4;
    // Sized in full beforehand, since interlaced passes fill the picture out of order.
    out->pixels.assign(size_t(w) * h * out_bytes, 0);
    const uint32_t max = (1u << depth) - 1;
    // Places one pixel: x_in_row is its position within the stored row of a pass, x and y its
    // place in the picture. The two positions differ when the picture is interlaced.
    const auto put = [&](const uint8_t* row, uint64_t x_in_row, uint64_t x, uint64_t y) {
        uint8_t* o = &out->pixels[size_t((y * w + x) * out_bytes)];
        if (indexed) {
            *o = uint8_t(sample(row, x_in_row, depth));
            return;
        }
        uint32_t v[4];
        for (int c = 0; c < channels; ++c) v[c] = sample(row, x_in_row * uint64_t(channels) + uint64_t(c), depth);
        bool clear = false;
        // Done before the scaling below: at 4 bits, grey 5 is compared as 5 and only then becomes
        // 5 * 255 / 15 = 85.
        if (has_trans && type == 0) clear = v[0] == trans[0];
        if (has_trans && type == 2) clear = v[0] == trans[0] && v[1] == trans[1] && v[2] == trans[2];
        // grey at 1, 2 and 4 bits spread to 8 (libpng's expansion: v * 255 / max)
        if (depth < 8) v[0] = v[0] * 255 / max;
        uint32_t rgba[4] = {};
        const uint32_t opaque = wide ? 0xFFFF : 0xFF;
        if (type == 0) rgba[0] = rgba[1] = rgba[2] = v[0], rgba[3] = clear ? 0 : opaque;
        if (type == 4) rgba[0] = rgba[1] = rgba[2] = v[0], rgba[3] = v[1];
        if (type == 2) rgba[0] = v[0], rgba[1] = v[1], rgba[2] = v[2], rgba[3] = clear ? 0 : opaque;
        if (type == 6) rgba[0] = v[0], rgba[1] = v[1], rgba[2] = v[2], rgba[3] = v[3];
        for (int c = 0; c < 4; ++c) {
            if (wide)
                o[2 * c] = uint8_t(rgba[c] >> 8), o[2 * c + 1] = uint8_t(rgba[c]);
            else
                o[c] = uint8_t(rgba[c]);
        }
    };
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};  // first x, y, step x, y
    static const int whole[1][4] = {{0, 0, 1, 1}};
    // A picture without interlacing is treated as a single pass with steps of 1, so one loop
    // serves both kinds.
    const int(*list)[4] = interlace ? passes : whole;
    uint8_t* at = raw.data();
    for (int p = 0; p < (interlace ? 7 : 1); ++p) {
        // The number of columns from the pass's first x onward, rounded up. Adding the step before
        // subtracting the start keeps this from going below zero: with w = 1, start 4 and step 8
        // it is (1 + 7 - 4) / 8 = 0.
        const uint64_t pw = (w + uint64_t(list[p][2]) - 1 - uint64_t(list[p][0])) / uint64_t(list[p][2]);
        const uint64_t ph = (h + uint64_t(list[p][3]) - 1 - uint64_t(list[p][1])) / uint64_t(list[p][3]);
        // An empty pass has no bytes at all, not even filter bytes, so at stays where it is;
        // png_image_bytes counts it the same way.
        if (pw == 0 || ph == 0) continue;
        if (!unfilter(at, pw, ph, bits)) return damaged("bad adaptive filter value");
        // Includes the filter byte, unlike the stride within unfilter; the 1 added when calling
        // put steps over that byte.
        const size_t stride = size_t((pw * uint64_t(bits) + 7) / 8) + 1;
        for (uint64_t y = 0; y < ph; ++y) {
            for (uint64_t x = 0; x < pw; ++x)
                put(at + y * stride + 1, x, uint64_t(list[p][0]) + x * uint64_t(list[p][2]),
                    uint64_t(list[p][1]) + y * uint64_t(list[p][3]));
        }
        // The next pass follows directly, without padding.
        at += stride * ph;
    }
    return true;
}
