// The show's content: the built-in block's directory and lookups, and the checks that
// refuse a damaged or foreign block before anything of it is read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/module_delta.h"
#include "stream_builder.h"

namespace {

// Writes v low byte first, so 0x0102 is stored as 02 01 00 00. It overwrites in place and never
// grows the vector: at + 4 must not exceed b.size().
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Stores the 64-bit hash as two little-endian halves at bytes 16 to 23, so the block must hold at
// least 24 bytes. Call it after every other write. Resealing works over an old hash, which means
// the result cannot depend on what those eight bytes held before.
void seal(std::vector<uint8_t>& b) {
    const uint64_t h = bundle_hash(b.data(), uint32_t(b.size()));
    put32(b, 16, uint32_t(h));
    put32(b, 20, uint32_t(h >> 32));
}

// A block of two entries written field by field: "a.mod" holds "AAAAAAAAAAA" (a packed
// overlap), "b" three literal bytes.
std::vector<uint8_t> two_entry_block() {
    // One literal 'A', then a copy of 10 bytes from distance 1 that reads bytes it has just
    // written: 1 + 10 gives the 11 in sizes below.
    const std::vector<uint8_t> a = StreamBuilder().literal({'A'}).then_new().copy(1, 10).end();
    const std::vector<uint8_t> b = StreamBuilder().literal({'x', 'y', 'z'}).end();
    // Header and directory start zeroed. The names are copied without their terminator, so this
    // fill is what ends them.
    std::vector<uint8_t> block(bundle_header_size + 2 * bundle_row_size, 0);
    std::memcpy(block.data(), "KDXB", 4);
    block[4] = 1;
    block[6] = 2;
    const char* names[2] = {"a.mod", "b"};
    const std::vector<uint8_t>* streams[2] = {&a, &b};
    const uint32_t sizes[2] = {11, 3};
    for (int i = 0; i < 2; ++i) {
        // An index, not a pointer: the insert at the end of each pass may move the vector's
        // storage.
        const size_t row = bundle_header_size + size_t(i) * bundle_row_size;
        std::memcpy(block.data() + row, names[i], std::strlen(names[i]));
        put32(block, row + 16, uint32_t(i + 1));
        // The stream's offset is the block's size before the stream is appended, so this must run
        // ahead of the insert.
        put32(block, row + 20, uint32_t(block.size()));
        put32(block, row + 24, uint32_t(streams[i]->size()));
        put32(block, row + 28, sizes[i]);
        block.insert(block.end(), streams[i]->begin(), streams[i]->end());
    }
    // The total size is known only once both streams are in, and the hash must cover it, hence
    // size first and seal last.
    put32(block, 8, uint32_t(block.size()));
    seal(block);
    return block;
}

// Gives only the verdict, since the Bundle does not outlive the copy it was opened on. After a
// refusal the caller can read the cause from asset_failure_reason.
bool opens(const std::vector<uint8_t>& block) {
    Bundle b;
    // a copy of exactly its size: a read past it is a fault under the sanitizers
    std::vector<uint8_t> exact(block);
    exact.shrink_to_fit();
    return bundle_open(exact.data(), uint32_t(exact.size()), &b);
}

}  // namespace

TEST(Content, BuiltInRowsInOrder) {
    const Bundle* content = content_bundle();
    ASSERT_NE(content, nullptr);
    const char* names[5] = {"font.png", "song.mod", "splash.png", "kdx.png", "texts"};
    // The kind expected of each row, in the order of names; the song's entry applies only when it
    // is stored as a plain module.
    const uint32_t kinds[5] = {asset_kind_image, asset_kind_module, asset_kind_image, asset_kind_image,
                               asset_kind_texts};
    ASSERT_EQ(content->count, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        AssetEntry row;
        ASSERT_TRUE(bundle_entry(content, i, &row));
        EXPECT_STREQ(row.name, names[i]);
        // the song: synthesised from its recipes, or a tracker's module (-DKDX_SONG) in its delta form
        if (i == 1 && (row.kind == asset_kind_module_recipes || row.kind == asset_kind_module_delta)) {
            SUCCEED();
        } else {
            EXPECT_EQ(row.kind, kinds[i]) << row.name;
        }
        uint8_t* block = nullptr;
        ASSERT_TRUE(stream_unpack(row.packed_data, row.packed_size, &block, row.unpacked_size)) << row.name;
        if (row.kind == asset_kind_image) {
            // Guards the header reads below, which go up to byte 15.
            ASSERT_GE(row.unpacked_size, 16u) << row.name;
            EXPECT_EQ(std::memcmp(block, "EIMG", 4), 0) << row.name;
            // the block is exactly header, palette and pixel data, as the header counts them
            const uint32_t colours = block[10] | block[11] << 8;
            // The top byte is widened to unsigned before its shift, because a value of 128 or more
            // shifted by 24 would not fit a signed int. With 256 colours and 1000 data bytes the
            // block must be 16 + 1024 + 1000 = 2040 bytes.
            const uint32_t data = block[12] | block[13] << 8 | block[14] << 16 | uint32_t(block[15]) << 24;
            EXPECT_EQ(row.unpacked_size, 16 + 4 * colours + data) << row.name;
        }
        mem_free(block);
    }
    AssetEntry none;
    // Index 5 equals the count, the first one past the last row.
    EXPECT_FALSE(bundle_entry(content, 5, &none));
    uint8_t* song = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(asset_unpack("song.mod", &song, &size));
    // The tag takes bytes 1080 to 1083, so a shorter song must stop the test before they are read.
    ASSERT_GE(size, 1084u);
    const std::string tag(reinterpret_cast<char*>(song) + 1080, 4);
    EXPECT_TRUE(tag == "M.K." || tag == "M!K!" || tag == "4CHN" || tag == "FLT4") << tag;
    mem_free(song);
}

TEST(Content, LookupByExactName) {
    // Neither null nor zero, so that the checks below show a failed lookup clearing both outputs.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 9;
    for (const char* name : {"FONT.PNG", "Font.png", "font", "font.png ", "", "kdx.pn", "texts.txt"}) {
        EXPECT_FALSE(asset_unpack(name, &data, &size)) << name;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_FALSE(asset_unpack(nullptr, &data, &size));
    EXPECT_FALSE(asset_unpack("font.png", nullptr, &size));
    EXPECT_FALSE(asset_unpack("font.png", &data, nullptr));
    AssetEntry row;
    // Ends when bundle_entry refuses the index one past the last row.
    for (uint32_t i = 0; bundle_entry(content_bundle(), i, &row); ++i) {
        std::string copy = row.name;  // compared by content, not by pointer
        ASSERT_TRUE(asset_unpack(copy.c_str(), &data, &size)) << row.name;
        // a module's delta form comes out as the module: its mask taken off
        if (row.kind != asset_kind_module_recipes) {
            // Recipes are left out because their unpacked size measures the recipes, not the song
            // made from them.
            EXPECT_EQ(size, row.unpacked_size - (row.kind == asset_kind_module_delta ? module_delta_mask_bytes : 0));
        }
        mem_free(data);
    }
}

TEST(Content, HandMadeBlockOpensAndTheFirstNameWins) {
    std::vector<uint8_t> block = two_entry_block();
    Bundle b;
    ASSERT_TRUE(bundle_open(block.data(), uint32_t(block.size()), &b)) << asset_failure_reason();
    AssetEntry e;
    ASSERT_TRUE(bundle_find(&b, "b", &e));
    EXPECT_EQ(e.kind, 2u);
    EXPECT_EQ(e.unpacked_size, 3u);
    // "a" is only the start of "a.mod"; a prefix must not match.
    EXPECT_FALSE(bundle_find(&b, "a", &e));
    EXPECT_FALSE(bundle_find(&b, nullptr, &e));
    // the second row renamed to the first's name: the first row is found
    std::memcpy(block.data() + bundle_header_size + bundle_row_size, "a.mod", 6);
    // The directory is under the hash too, so the renamed block would be refused without a new
    // seal.
    seal(block);
    ASSERT_TRUE(bundle_open(block.data(), uint32_t(block.size()), &b));
    ASSERT_TRUE(bundle_find(&b, "a.mod", &e));
    // The sizes tell the rows apart: 11 is the first row's, 3 the second's.
    EXPECT_EQ(e.unpacked_size, 11u);
}

// Each fault written into an otherwise good block (resealed, so that only the named
// check can catch it), with the reason the tools print.
TEST(Content, DamagedOrForeignBlocksAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        bool reseal;
        const char* reason;
    };
    // Cases without reseal are those too short for seal to write its hash, the one cut at the end,
    // and those where the hash itself must catch the change. The count of 16 is within the allowed
    // range, so only the directory check can refuse it. The packed size 0xFFFFFFF0 is chosen to
    // wrap: added in 32 bits to an offset of 200 it gives 184, which would look as if it lay
    // inside the block.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false, "shorter than its 24-byte header"},
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(23); }, false,
         "shorter than its 24-byte header"},
        {"another magic", [](std::vector<uint8_t>& b) { b[3] = 'C'; }, true, "no KDXB magic"},
        {"version 2", [](std::vector<uint8_t>& b) { b[4] = 2; }, true, "version"},
        {"header size one more", [](std::vector<uint8_t>& b) { put32(b, 8, uint32_t(b.size()) + 1); }, true,
         "another size"},
        {"a byte cut off the end", [](std::vector<uint8_t>& b) { b.pop_back(); }, false, "another size"},
        {"0 entries", [](std::vector<uint8_t>& b) { b[6] = 0; }, true, "not 1 to 16 entries"},
        {"17 entries", [](std::vector<uint8_t>& b) { b[6] = 17; }, true, "not 1 to 16 entries"},
        {"a directory past the block", [](std::vector<uint8_t>& b) { b[6] = 16; }, true, "directory runs past"},
        {"an empty name", [](std::vector<uint8_t>& b) { b[bundle_header_size] = 0; }, true, "name"},
        {"a name without its zero",
         [](std::vector<uint8_t>& b) { std::memset(b.data() + bundle_header_size, 'n', bundle_name_size); }, true,
         "name"},
        {"packed size 0", [](std::vector<uint8_t>& b) { put32(b, bundle_header_size + 24, 0); }, true, "0 bytes"},
        {"unpacked size 0", [](std::vector<uint8_t>& b) { put32(b, bundle_header_size + 28, 0); }, true, "0 bytes"},
        {"stream starting inside the directory", [](std::vector<uint8_t>& b) { put32(b, bundle_header_size + 20, 30); },
         true, "outside the block"},
        {"stream running past the end",
         [](std::vector<uint8_t>& b) { put32(b, bundle_header_size + bundle_row_size + 24, 0xFFFFFFF0u); }, true,
         "outside the block"},
        {"offset past the end", [](std::vector<uint8_t>& b) { put32(b, bundle_header_size + 20, 0xFFFFFFFFu); }, true,
         "outside the block"},
        {"one byte changed in a stream", [](std::vector<uint8_t>& b) { b.back() ^= 1; }, false, "hash does not match"},
        {"the hash changed", [](std::vector<uint8_t>& b) { b[16] ^= 0x80; }, false, "hash does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block for each case, so that damage does not add up.
        std::vector<uint8_t> block = two_entry_block();
        c.damage(block);
        if (c.reseal) seal(block);
        EXPECT_FALSE(opens(block));
        // The reason must be read before another block is opened; a part of the text is enough to
        // match.
        EXPECT_NE(std::string(asset_failure_reason()).find(c.reason), std::string::npos) << asset_failure_reason();
    }
    // Filled with non-zero values to show that a refused open resets data and count.
    Bundle b = {reinterpret_cast<const uint8_t*>(1), 7, 7};
    EXPECT_FALSE(bundle_open(nullptr, 100, &b));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.count, 0u);
    EXPECT_FALSE(bundle_open(two_entry_block().data(), 100, nullptr));
}

// Any single changed byte of the built-in block, and any cut, is refused.
TEST(Content, EveryChangeToTheBuiltInBlockIsRefused) {
    const Bundle* content = content_bundle();
    ASSERT_NE(content, nullptr);
    // A working copy, as the built-in block itself must stay unchanged for the other tests.
    std::vector<uint8_t> block(content->data, content->data + content->size);
    // Tries every one of the first 256 bytes, then every 97th (256, 353, 450), which keeps the
    // number of full hash runs down.
    for (size_t i = 0; i < block.size(); i += i < 256 ? 1 : 97) {
        block[i] ^= 0x10;
        EXPECT_FALSE(opens(block)) << "byte " << i;
        // The same XOR again restores the byte, so each pass has exactly one changed.
        block[i] ^= 0x10;
    }
    // Lengths run from 0 to one below the full size, sampled in the same way with a step of 331.
    for (size_t n = 0; n < block.size(); n += n < 256 ? 1 : 331)
        EXPECT_FALSE(opens(std::vector<uint8_t>(block.begin(), block.begin() + std::ptrdiff_t(n)))) << n << " bytes";
    // The restored block still opens, so the refusals above came from the changes and not from the
    // copying.
    EXPECT_TRUE(opens(block));
}
