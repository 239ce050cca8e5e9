// png_read through libpng (the native tools): see png_read.h.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/eimgpack/png_read.h"

namespace {

// A PNG in memory for libpng's reader.
struct PngInput {
    const uint8_t* data;
    // at never passes size, so size - at cannot wrap around.
    size_t size, at;
    // A copy of libpng's message, cut to fit, because the text has to outlast the frames that the
    // jump leaves.
    char message[200];
    jmp_buf jump;
};

// libpng calls this whenever it wants n more bytes. Comparing with what is left avoids a sum that
// could overflow, and png_error does not return, so the copy runs only when all n bytes are there.
void png_input_read(png_structp png, png_bytep out, png_size_t n) {
    PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (n > in->size - in->at) png_error(png, "the file ends inside the picture");
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
}

// libpng requires that an error handler not return. The jump lands at the setjmp in png_read,
// which frees libpng's structures and reports the message.
void png_input_error(png_structp png, png_const_charp message) {
    PngInput* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->message, sizeof in->message, "%s", message);
    longjmp(in->jump, 1);
}

// Installed because libpng's default handler would print warnings on standard error.
void png_input_warning(png_structp, png_const_charp) {}

// Whether the image data (the IDAT chunks' one zlib stream) inflates to at most limit
// bytes, inflating no more than that: a few bytes of a picture's header may stand for
// gigabytes of data. A stream that is damaged or cut off is libpng's to name.
bool png_data_within(const uint8_t* data, size_t size, uint64_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return true;
    // The inflated bytes are only counted, so each round overwrites the same 64 KiB.
    std::vector<uint8_t> sink(size_t(1) << 16);
    uint64_t total = 0;
    bool within = true, ended = false;
    // Starts after the signature. 12 bytes are the length, type and CRC that even an empty chunk
    // has.
    for (size_t at = 8; !ended && size - at >= 12;) {
        const uint32_t length =
            uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | data[at + 2] << 8 | data[at + 3];
        if (length > size - at - 12) break;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            // zlib declares its input pointer without const but does not write through it. The
            // stream state in z carries over from chunk to chunk, since one stream may be split
            // among several IDATs.
            z.next_in = const_cast<uint8_t*>(data + at + 8);
            z.avail_in = length;
            while (z.avail_in > 0 && !ended) {
                z.next_out = sink.data();
                z.avail_out = uInt(sink.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                total += sink.size() - z.avail_out;
                // The count may pass the limit by at most one sink. An 8-bit RGBA picture of 100 x
                // 100 may have 100 * (1 + 400) = 40100 bytes, so a first full round of 65536
                // already ends it.
                within = total <= limit;
                // Anything but Z_OK stops the count, both the regular end of the stream and
                // damage; the answer then rests on the bytes counted so far.
                ended = !within || r != Z_OK;
            }
        }
        at += 12 + size_t(length);
    }
    inflateEnd(&z);
    return within;
}

}  // namespace

bool png_read(const uint8_t* data, size_t size, PngPixels* out, std::string* error) {
    *out = PngPixels{};
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return *error = "not a PNG file", false;
    // Reading starts behind the signature checked above; png_set_sig_bytes tells libpng that those
    // 8 bytes are gone.
    PngInput in{data, size, 8, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, png_input_error, png_input_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *error = "out of memory", false;
    }
    // rows and colours live outside the jump's frame; libpng frees its own on the way out
    std::vector<png_bytep> rows;
    std::vector<uint8_t>& pixels = out->pixels;
    std::vector<std::array<int, 4>>& colours = out->palette;
    // Has to stand before the calls that may raise an error, as the handler jumps back here. png
    // and info do not change afterwards, so their values still hold after the jump.
    if (setjmp(in.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *error = std::string("damaged PNG: ") + in.message, false;
    }
    png_set_sig_bytes(png, 8);
    png_set_read_fn(png, &in, png_input_read);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // Checked from the header alone, before memory is set aside for pixels.
    if (w > 65535 || h > 65535 || uint64_t(w) * h > png_max_pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *error = std::to_string(w) + " x " + std::to_string(h) + " pixels, more than eimgpack takes", false;
    }
    const uint64_t data_bytes =
        png_image_bytes(w, h, depth, type, png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
    if (!png_data_within(data, size, data_bytes)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *error = "its image data inflates to more than the " + std::to_string(data_bytes) + " bytes its " +
                        std::to_string(w) + " x " + std::to_string(h) + " pixels need",
               false;
    }
    const bool indexed = type == PNG_COLOR_TYPE_PALETTE;
    const bool wide = !indexed && depth == 16;  // read at 16 bits, narrowed below
    if (indexed) {
        png_set_packing(png);  // 1, 2 and 4 bits to a byte each
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        // tRNS may be missing or shorter than the palette. With 16 colours and one alpha, entry 0
        // gets that alpha and the others 255.
        png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        for (int i = 0; i < count; ++i)
            colours.push_back({plte[i].red, plte[i].green, plte[i].blue, i < alphas ? alpha[i] : 255});
    } else {
        // Together these turn grey, RGB and small depths into RGBA: expand widens small samples
        // and makes tRNS an alpha channel, and add_alpha supplies an opaque one where there is
        // none.
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    }
    // Makes the row size asked for next reflect the transformations set above.
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    if (stride != size_t(w) * (indexed ? 1 : wide ? 8 : 4)) png_error(png, "unexpected row layout");
    pixels.resize(stride * h);
    // The row pointers are taken after the resize, which may move the buffer.
    for (png_uint_32 y = 0; y < h; ++y) rows.push_back(pixels.data() + stride * y);
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels is still refused.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out->width = w;
    out->height = h;
    out->indexed = indexed;
    out->wide = wide;
    return true;
}
