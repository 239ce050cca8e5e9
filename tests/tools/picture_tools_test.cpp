// eimgpack, picture_dump and iconrender as a user runs them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "assets/assets.h"
#include "tools/common/tool_io.h"

namespace {

// Runs the picture tools through the shell on files in a temporary folder and checks exit codes,
// the number of error lines and the bytes written. ToolDir makes that folder, starts the tools and
// removes the folder again when the test ends. Inputs come from three places: picture sources
// written as text, the pictures in the content folder, and PNGs that png_by_hand puts together
// byte by byte so that they can break rules an encoder would keep. Results are read back raw or
// decoded again, by image_decode_memory for EIMG and by png_pixels for PNG.
struct ToolDir {
    std::string bin = std::string(KDX_BINARY_DIR) + "/bin/";
    // Stays empty when the folder could not be made, and the destructor then deletes nothing.
    std::string dir;
    ToolDir() {
        // mkdtemp replaces the X's in place, so the name must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kdx_picture_tools_XXXXXX";
        if (mkdtemp(name) != nullptr) dir = name;
    }
    ~ToolDir() {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    // Only asks whether the file can be opened for reading; tests use it to skip when a tool was
    // not built.
    bool has(const char* tool) const { return bool(std::ifstream(bin + tool)); }
    // args starts with the tool's name, as bin ends in a slash. A tool killed by a signal gives -1
    // or the shell's own code above 128, so a crash cannot pass for the exit code 1 that the
    // failure tests expect.
    int run(const std::string& args) const {
        const int status = std::system((bin + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // As run, also giving the number of lines the tool wrote to stderr.
    int run(const std::string& args, int* error_lines) const {
        // The file stays until the next such run, so a test can also read the message itself.
        const std::string err = dir + "/stderr.txt";
        const int status = std::system((bin + args + " >/dev/null 2>" + err).c_str());
        const std::vector<uint8_t> text = read(err);
        *error_lines = int(std::count(text.begin(), text.end(), '\n'));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string write(const std::string& name, const std::string& text) const {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before a tool is given the path.
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
    // The error text is dropped, so callers judge a read by the size or the content they get. 64
    // MiB is the limit handed to read_file.
    std::vector<uint8_t> read(const std::string& path) const {
        std::vector<uint8_t> bytes;
        std::string error;
        read_file(path, size_t(64) << 20, &bytes, &error);
        return bytes;
    }
};

TEST(Eimgpack, PictureSourceToEimg) {
    ToolDir t;
    if (!t.has("eimgpack")) GTEST_SKIP() << "eimgpack not built";
    const std::string src =
        t.write("p.txt", "; three by two\npalette . 0 0 0 0\npalette # 255 255 255 255\npalette o 0 0 0 255\n"
                         "size 3 2\npixels\n#.o\no#.\n");
    ASSERT_EQ(t.run("eimgpack " + src + " " + t.dir + "/p.eimg"), 0);
    const std::vector<uint8_t> bytes = t.read(t.dir + "/p.eimg");
    // 16 bytes of header, three palette entries of four bytes, then six pixels of four bits in 3
    // bytes. Rows are not padded; with padding each would take 2 bytes and the total would be one
    // more.
    ASSERT_EQ(bytes.size(), 16u + 12u + 3u);
    EXPECT_EQ(bytes[8], 4);      // 4 bits per pixel
    EXPECT_EQ(bytes[28], 0x10);  // pixels 1 0 | 2 2 | 1 0 (odd width shares a byte)
    EXPECT_EQ(bytes[29], 0x22);
    EXPECT_EQ(bytes[30], 0x10);
    uint8_t* px = nullptr;
    int32_t w = 0, h = 0;
    // The decoded picture is RGBA, four bytes a pixel, so the second row starts at 3 * 4 = 12. The
    // buffer belongs to the caller, who gives it back with mem_free.
    ASSERT_TRUE(image_decode_memory(bytes.data(), uint32_t(bytes.size()), &px, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px[3], 255);     // '#' opaque white
    EXPECT_EQ(px[4 + 3], 0);   // '.' transparent
    EXPECT_EQ(px[12 + 0], 0);  // 'o' opaque black
    EXPECT_EQ(px[12 + 3], 255);
    mem_free(px);
}

TEST(Eimgpack, BadSourcesFailWithExitCode1) {
    ToolDir t;
    if (!t.has("eimgpack")) GTEST_SKIP() << "eimgpack not built";
    const std::string legend = "palette . 0 0 0 0\npalette # 255 255 255 255\n";
    // Each entry is a whole source that breaks one rule. In the cells lines the first two numbers
    // multiply to the width of the sheet and the third adds to its height: 100000 * 100000 is
    // 10,000,000,000, far beyond both an int and the 16 bits of the format.
    const std::vector<std::string> bad = {
        legend + "pixels\n#.\n#x\n",                   // character missing from the palette
        legend + "pixels\n#.\n#..\n",                  // ragged rows
        "pixels\n#.\n",                                // no palette
        legend + "size 3 3\npixels\n#.\n.#\n",         // size disagrees with the grid
        legend,                                        // no pixels
        legend + "palette . 1 2 3 4\npixels\n#\n",     // legend character twice
        legend + "cells 4 8 6\nglyph A\n#########\n",  // glyph wider than its cell
        // sheet sizes beyond the format's 16 bits, including products that wrap an int
        legend + "cells 65536 65536 1\nglyph 00\n#\n",   // width 2^32 wraps to 0
        legend + "cells 100000 100000 1\n",              // a signed overflow
        legend + "cells 1 1 70000\n",                    // height past 16 bits
        legend + "cells 4 8 6\nglyph 99999999999\n#\n",  // glyph code past any int
    };
    const std::string out = t.dir + "/out.eimg";
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string src = t.write("bad" + std::to_string(i) + ".txt", bad[i]);
        int error_lines = 0;
        EXPECT_EQ(t.run("eimgpack " + src + " " + out, &error_lines), 1) << bad[i];
        // One line means that the tool stops at the first problem and does not follow it with
        // further messages.
        EXPECT_EQ(error_lines, 1) << bad[i];
        EXPECT_FALSE(std::ifstream(out)) << "output left behind for " << bad[i];
        // The output name is shared, so a leftover is removed to keep the next case independent.
        std::remove(out.c_str());
    }
    EXPECT_EQ(t.run("eimgpack " + t.dir + "/missing.txt " + t.dir + "/out.eimg"), 1);
}

TEST(Eimgpack, PngRoundTripsAndTruecolourIndexing) {
    ToolDir t;
    if (!t.has("eimgpack") || !t.has("picture_dump")) GTEST_SKIP() << "eimgpack or picture_dump not built";
    // the shipped pictures: EIMG -> indexed PNG -> EIMG gives the same bytes
    const char* roles[][2] = {{"font", "font"}, {"splash", "splash"}, {"kdx", "logo"}};
    for (const auto& r : roles) {
        // The first name of a pair is the file, the second the role given to --as; they differ
        // only for kdx, which is packed as a logo.
        const std::string eimg = std::string(KDX_BINARY_DIR) + "/content/" + r[0] + ".eimg";
        const std::string png = t.dir + "/" + r[0] + ".png", back = t.dir + "/" + r[0] + ".eimg";
        ASSERT_EQ(t.run("picture_dump --indexed " + eimg + " " + png), 0) << r[0];
        ASSERT_EQ(t.run("eimgpack --as " + std::string(r[1]) + " " + png + " " + back), 0) << r[0];
        // Equal bytes mean that the order of the palette survives the PNG as well as the colours
        // do, since the pixels are stored as palette indices.
        EXPECT_EQ(t.read(back), t.read(eimg)) << r[0];
    }
    // truecolour, 3 x 2: red, clear (any colour), green / clear, red, opaque black. The
    // transparent pixels share entry 0; the others follow in order of first appearance.
    const uint8_t rgba[] = {255, 0, 0, 255, 9, 9, 9, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255};
    std::string error;
    ASSERT_TRUE(write_png(t.dir + "/rgba.png", rgba, 3, 2, true, -1, &error)) << error;
    ASSERT_EQ(t.run("eimgpack " + t.dir + "/rgba.png " + t.dir + "/rgba.eimg"), 0);
    // After the four letters the header holds little-endian numbers that match width 3, height 2,
    // 4 bits, 4 palette entries and 3 bytes of pixels. Both clear pixels become entry 0, stored as
    // four zeros, so the 9 9 9 of the first one is gone.
    const std::vector<uint8_t> expected = {
        'E',  'I',  'M', 'G', 3,   0, 2, 0,   4, 0,   4, 0,   3, 0, 0, 0,    // header
        0,    0,    0,   0,   255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255,  // palette
        0x10, 0x20, 0x13};                                                   // 1 0 2 | 0 1 3
    EXPECT_EQ(t.read(t.dir + "/rgba.eimg"), expected);
}

// PNG numbers have the high byte first: 258 is written as 00 00 01 02. The cast to char keeps the
// low eight bits of each shifted value.
void put_be32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char(v >> shift));
}

// A PNG made by hand: w x h at depth and colour type; its image data the rows (filter
// bytes included) followed by extra zero bytes, deflated as one IDAT.
std::string png_by_hand(uint32_t w, uint32_t h, int depth, int type, const std::string& rows, size_t extra = 0) {
    std::string idat;
    z_stream z{};
    deflateInit(&z, 9);
    // The extra zeros are fed in pieces of 1 MiB, so 64 MiB of them need no buffer of that size.
    const std::string zeros(size_t(1) << 20, '\0');
    std::vector<uint8_t> buffer(size_t(1) << 16);
    auto feed = [&](const std::string& bytes, int flush) {
        // next_in is not const in zlib's interface, but deflate only reads from it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(rows, Z_NO_FLUSH);
    // The last piece may be shorter than 1 MiB. With extra at 0 the loop does not run.
    for (size_t left = extra; left > 0; left -= std::min(left, zeros.size()))
        feed(zeros.substr(0, std::min(left, zeros.size())), Z_NO_FLUSH);
    // Z_FINISH writes what is still held back and the checksum that ends the stream. Without it
    // the image data would be cut off, even in pictures meant to be valid.
    feed("", Z_FINISH);
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length of a chunk counts its data alone, while the CRC covers the four letters of the
    // kind as well.
    const auto chunk = [&png](const char* kind, const std::string& data) {
        put_be32(&png, uint32_t(data.size()));
        const std::string body = kind + data;
        png += body;
        put_be32(&png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string ihdr;
    put_be32(&ihdr, w);
    put_be32(&ihdr, h);
    // With the two sizes this makes the 13 bytes of an IHDR. The zeros are compression, filter
    // method and no interlace; the braces keep them, where a C string would end at the first.
    ihdr += std::string{char(depth), char(type), 0, 0, 0};
    chunk("IHDR", ihdr);
    chunk("IDAT", idat);
    chunk("IEND", "");
    return png;
}

// One row of 16-bit greys (colour type 0), each value big-endian.
std::string grey16_row(const std::vector<uint16_t>& values) {
    // The leading zero is the row's filter byte and says that the samples are stored unfiltered.
    // Three values give 1 + 3 * 2 = 7 bytes.
    std::string row(1, '\0');
    for (uint16_t v : values) row += std::string{char(v >> 8), char(v & 0xFF)};
    return row;
}

TEST(Eimgpack, SixteenBitPngsKeepTheirHighBytes) {
    ToolDir t;
    if (!t.has("eimgpack")) GTEST_SKIP() << "eimgpack not built";
    // 0x10FF tells cutting from scaling: its high byte is 16, but 4351 / 257 is 16.9 and would
    // round to 17.
    const std::string png = t.write("grey16.png", png_by_hand(3, 1, 16, 0, grey16_row({0x10FF, 0x2000, 0x30AA})));
    ASSERT_EQ(t.run("eimgpack " + png + " " + t.dir + "/grey16.eimg"), 0);
    const std::vector<uint8_t> eimg = t.read(t.dir + "/grey16.eimg");
    // Three greys make three palette entries, and three pixels of four bits fill one byte and half
    // of a second.
    ASSERT_EQ(eimg.size(), 16u + 3 * 4 + 2);
    const std::vector<uint8_t> palette(eimg.begin() + 16, eimg.begin() + 28);
    EXPECT_EQ(palette, std::vector<uint8_t>({0x10, 0x10, 0x10, 255, 0x20, 0x20, 0x20, 255, 0x30, 0x30, 0x30, 255}));
}

TEST(Eimgpack, BadPngsFailWithOneLine) {
    ToolDir t;
    if (!t.has("eimgpack") || !t.has("picture_dump")) GTEST_SKIP() << "eimgpack or picture_dump not built";
    // Filling with 255 sets the alpha; the loop below then overwrites only red, green and blue.
    // Seventeen colours are one more than four bits can number.
    std::vector<uint8_t> many(17 * 4, 255);  // 17 x 1, every pixel its own grey
    for (int i = 0; i < 17; ++i) many[size_t(i) * 4] = many[size_t(i) * 4 + 1] = many[size_t(i) * 4 + 2] = uint8_t(i);
    std::string error;
    ASSERT_TRUE(write_png(t.dir + "/many.png", many.data(), 17, 1, true, -1, &error)) << error;
    const std::string logo = t.dir + "/logo.png";
    // kdx.png and font.png without a path are pictures built into picture_dump, so no file is
    // needed here.
    ASSERT_EQ(t.run("picture_dump --indexed kdx.png " + logo), 0);
    const std::string font = t.dir + "/font.png";
    ASSERT_EQ(t.run("picture_dump --indexed font.png " + font), 0);
    const std::vector<uint8_t> png = t.read(logo);
    const std::string cut = t.write("cut.png", std::string(png.begin(), png.begin() + long(png.size()) / 2));
    // a 1 x 1 picture whose image data goes on for 64 MiB of zeros (64 KB deflated)
    const std::string bomb = t.write("bomb.png", png_by_hand(1, 1, 8, 6, std::string(5, '\xff'), size_t(64) << 20));
    std::vector<uint16_t> greys;  // 20 greys that differ only in their low bytes
    // 0x8000 to 0x8013 share the high byte 0x80. Keeping only high bytes would turn 20 different
    // greys into one, which eimgpack must refuse.
    for (uint16_t i = 0; i < 20; ++i) greys.push_back(uint16_t(0x8000 + i));
    const std::string grey16 = t.write("greys16.png", png_by_hand(20, 1, 16, 0, grey16_row(greys)));
    // One filter byte and two RGBA pixels of four bytes, with the alpha at zero in both.
    const std::string clear = t.write("clear.png", png_by_hand(2, 1, 8, 6, std::string(9, '\0')));
    std::string flipped(png.begin(), png.end());
    // IEND takes the last 12 bytes and the CRC of the chunk before it the 4 ahead of those, so 20
    // from the end is just before that CRC.
    flipped[flipped.size() - 20] ^= 0x55;  // inside the image data or its checksum
    const struct {
        const char* what;
        std::string args;
        // Must occur somewhere in the tool's message, so rewording a message in eimgpack means
        // changing it here too. The 5 bytes of the inflating picture are one filter byte and one
        // RGBA pixel.
        const char* reason;
    } cases[] = {
        {"17 colours", t.dir + "/many.png", "more than 16 colours"},
        {"cut off", cut, "damaged PNG"},
        {"a flipped byte", t.write("flipped.png", flipped), "damaged PNG"},
        {"not a PNG", t.write("text.png", "palette . 0 0 0 0\n"), "not a PNG"},
        {"a logo as the font", "--as font " + logo, "1016 x 6"},
        {"a logo as the splash", "--as splash " + logo, "48 rows"},
        {"a font as the logo", "--as logo " + font, "136 x 32"},
        {"image data inflating beyond the header's size", bomb, "inflates to more than the 5 bytes"},
        {"16-bit greys that would become one", grey16, "differ only below 8 bits"},
        {"a logo without a visible pixel", "--as logo " + clear, "no visible pixel"},
    };
    const std::string out = t.dir + "/out.eimg";
    for (const auto& c : cases) {
        const std::string err = t.dir + "/stderr.txt";
        int lines = 0;
        EXPECT_EQ(t.run("eimgpack " + c.args + " " + out, &lines), 1) << c.what;
        EXPECT_EQ(lines, 1) << c.what;
        const std::vector<uint8_t> text = t.read(err);
        EXPECT_NE(std::string(text.begin(), text.end()).find(c.reason), std::string::npos)
            << c.what << ": " << std::string(text.begin(), text.end());
        EXPECT_FALSE(std::ifstream(out)) << c.what << ": output left behind";
    }
}

TEST(PictureDump, BuiltInAndFiles) {
    ToolDir t;
    if (!t.has("picture_dump")) GTEST_SKIP() << "picture_dump not built";
    for (const char* name : {"font.png", "splash.png", "kdx.png"}) {
        const std::string out = t.dir + "/" + name;
        ASSERT_EQ(t.run(std::string("picture_dump ") + name + " " + out), 0) << name;
        const std::vector<uint8_t> png = t.read(out);
        ASSERT_GT(png.size(), 8u);
        // The first byte of a PNG is 0x89, so the letters start at index 1.
        EXPECT_EQ(png[1], 'P');
    }
    EXPECT_EQ(t.run("picture_dump song.mod " + t.dir + "/song.png"), 1);  // not an image
    // The text has the right four letters but, at nine bytes, is shorter than the 16-byte header,
    // so the letters alone must not be enough.
    EXPECT_EQ(t.run("picture_dump " + t.write("junk.eimg", "EIMG junk") + " " + t.dir + "/junk.png"), 1);
}

// Does not check the length; callers make sure that four bytes are there.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// Starts at the highest byte and shifts the others in below it: 04 00 read as two bytes gives 4.
// Up to four bytes fit.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}
// Width and height lie at 16 and 20, after the 8-byte signature and the length and name of IHDR.
// The length test comes first so that nothing past the end is read.
bool is_png(const std::vector<uint8_t>& b, size_t at, uint32_t size) {
    return at + 24 <= b.size() && b[at] == 0x89 && b[at + 1] == 'P' && be32(b, at + 16) == size &&
           be32(b, at + 20) == size;
}

// RGBA pixels of a PNG in memory (any colour type), transparent pixels as 0; empty when
// it does not decode.
std::vector<uint8_t> png_pixels(const uint8_t* png, size_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png, size)) return {};
    // Set between the two calls, this makes libpng convert palette and grey pictures to RGBA, so
    // pictures of different colour types can be compared.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    // Encoders may store different colours under transparent pixels. Clearing them leaves only
    // differences that can be seen.
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

// A built-in name and a file of that name in the current folder: the bare name is the
// built-in picture and says so, the name with a path is the file (a PNG source here).
TEST(PictureDump, BuiltInNamesAndFilesOfTheSameName) {
    ToolDir t;
    if (!t.has("picture_dump")) GTEST_SKIP() << "picture_dump not built";
    // A zero filter byte, then a red and a blue pixel, both opaque. The length 9 is given because
    // the literal begins with a zero byte and would otherwise count as empty.
    const std::string two_by_one = png_by_hand(2, 1, 8, 6, std::string("\0\xff\0\0\xff\0\0\xff\xff", 9));
    t.write("kdx.png", two_by_one);
    const std::string err = t.dir + "/stderr.txt";
    // The cd happens in the shell that is started, so the test's own folder does not change. It
    // also means that the tool and the error file must be named by absolute paths.
    const auto run_here = [&](const std::string& args) {
        const int status =
            std::system(("cd " + t.dir + " && " + t.bin + "picture_dump " + args + " >/dev/null 2>" + err).c_str());
        const std::vector<uint8_t> text = t.read(err);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end()));
    };
    const auto [built_in_code, built_in_note] = run_here("kdx.png built_in.png");
    EXPECT_EQ(built_in_code, 0) << built_in_note;
    // The note goes to stderr although the run succeeds: it tells the user how to reach the file
    // instead.
    EXPECT_NE(built_in_note.find("./kdx.png names the file here"), std::string::npos) << built_in_note;
    const std::vector<uint8_t> logo = t.read(t.dir + "/built_in.png");
    ASSERT_GT(logo.size(), 24u);
    // The file would come out at four times 2 x 1, which is 8 wide, so a greater width must be the
    // built-in picture.
    EXPECT_GT(be32(logo, 16), 8u) << "the built-in logo, not the 2 x 1 file";
    const auto [file_code, file_error] = run_here("./kdx.png file.png");
    EXPECT_EQ(file_code, 0) << file_error;
    const std::vector<uint8_t> file = t.read(t.dir + "/file.png");
    ASSERT_GT(file.size(), 24u);
    EXPECT_EQ(be32(file, 16), 8u) << "the file at four times its size";
    EXPECT_EQ(be32(file, 20), 4u);
}

TEST(Iconrender, SquareIconsAndAnIcoFromTheLogo) {
    ToolDir t;
    if (!t.has("iconrender")) GTEST_SKIP() << "iconrender not built";
    const std::string logo = std::string(KDX_BINARY_DIR) + "/content/kdx.eimg";
    for (uint32_t size : {32u, 256u}) {
        const std::string out = t.dir + "/icon.png";
        ASSERT_EQ(t.run("iconrender " + logo + " " + std::to_string(size) + " " + out), 0) << size;
        EXPECT_TRUE(is_png(t.read(out), 0, size)) << size;
    }
    ASSERT_EQ(t.run("iconrender " + logo + " --ico " + t.dir + "/icon.ico"), 0);
    const std::vector<uint8_t> ico = t.read(t.dir + "/icon.ico");
    // An ICO begins with a 6-byte header and a 16-byte entry for each picture. With four of them
    // the directory ends at 70, and the reads below stay inside it.
    ASSERT_GE(ico.size(), 6u + 4 * 16);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u) << "an icon, not a cursor";
    ASSERT_EQ(le(ico, 4, 2), 4u);
    const uint32_t sizes[] = {16, 32, 48, 64};
    for (size_t i = 0; i < 4; ++i) {
        const size_t entry = 6 + 16 * i;
        EXPECT_EQ(ico[entry], sizes[i]) << "width byte";
        EXPECT_EQ(ico[entry + 1], sizes[i]) << "height byte";
        // An entry holds the size of its picture at byte 8 and the place of it in the file at byte
        // 12.
        const uint32_t bytes = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
        // The sum is made in 64 bits, since two large 32-bit values could wrap and pass. The test
        // stops here on failure because png_pixels reads that range directly.
        ASSERT_LE(uint64_t(offset) + bytes, ico.size()) << sizes[i];
        EXPECT_TRUE(is_png(ico, offset, sizes[i])) << sizes[i];
        // whichever encoding is smallest, the pixels are those of the square icon
        const std::string square = t.dir + "/square.png";
        ASSERT_EQ(t.run("iconrender " + logo + " " + std::to_string(sizes[i]) + " " + square), 0);
        const std::vector<uint8_t> want = t.read(square), got = png_pixels(ico.data() + offset, bytes);
        // Two pictures that both fail to decode would be equal as empty vectors, so this is
        // checked on its own.
        EXPECT_FALSE(got.empty()) << sizes[i];
        EXPECT_EQ(png_pixels(want.data(), want.size()), got) << sizes[i];
        // at these sizes the logo's shading keeps 32 colours at most (the exe carries them)
        std::set<uint32_t> colours;
        for (size_t p = 0; p + 4 <= got.size(); p += 4)
            colours.insert(uint32_t(got[p]) << 24 | uint32_t(got[p + 1]) << 16 | uint32_t(got[p + 2]) << 8 |
                           got[p + 3]);
        // Transparent pixels were set to zero by png_pixels, so together they count as one colour.
        EXPECT_LE(colours.size(), 32u) << sizes[i];
    }
}

TEST(Iconrender, BadPicturesFailWithOneLine) {
    ToolDir t;
    if (!t.has("iconrender") || !t.has("eimgpack")) GTEST_SKIP() << "iconrender or eimgpack not built";
    const std::string logo = std::string(KDX_BINARY_DIR) + "/content/kdx.eimg";
    const std::string blank = t.dir + "/blank.eimg";
    // The only colour has alpha 0, which makes a valid EIMG with nothing to show. The failures
    // below therefore come from iconrender and not from a broken input.
    ASSERT_EQ(t.run("eimgpack " + t.write("blank.txt", "size 2 2\npalette . 0 0 0 0\npixels\n..\n..\n") + " " + blank),
              0);
    const std::string out = t.dir + "/out.png";
    const struct {
        const char* what;
        std::string args;
    } cases[] = {
        {"missing picture", t.dir + "/missing.eimg 32 " + out},
        {"not a picture", t.write("junk.eimg", "EIMG junk") + " 32 " + out},
        {"nothing visible", blank + " 32 " + out},
        {"nothing visible, ico", blank + " --ico " + out},
    };
    // The PNG and ICO cases share one output name; a file found there after a run counts as a
    // failure.
    for (const auto& c : cases) {
        int lines = 0;
        EXPECT_EQ(t.run("iconrender " + c.args, &lines), 1) << c.what;
        EXPECT_EQ(lines, 1) << c.what;
        EXPECT_FALSE(bool(std::ifstream(out))) << c.what << ": output left behind";
    }
}

}  // namespace
