/*
 * Checks stream_unpack on packed streams made by hand with StreamBuilder, and the small memory and
 * string routines the assets use. A stream alternates literals and copies chosen by selector bits,
 * and ends with a marker. The caller declares the unpacked size, and a stream that yields any
 * other amount fails. On success the caller owns the block and frees it with mem_free; on failure
 * the block pointer is null and asset_failure_reason tells why.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets.h"
#include "stream_builder.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// One stream with the size passed to stream_unpack. When ok is false, expected stays empty and is
// not compared; when ok is true, reason is not looked at.
struct StreamCase {
    const char* what;
    std::vector<uint8_t> stream;
    uint32_t declared;
    bool ok;
    std::string expected;
    const char* reason = "";  // what asset_failure_reason says when it fails
};

// "A", then a copy at offset 1 of 10 bytes: eleven A's.
std::vector<uint8_t> overlap_stream() { return StreamBuilder().literal({'A'}).then_new().copy(1, 10).end(); }

// The good and bad streams often differ by one step, such as offset 2 against 3 after two bytes,
// so that each limit is tested from both sides.
std::vector<StreamCase> stream_cases() {
    std::vector<StreamCase> cases;
    cases.push_back({"overlapping copy, offset 1 length 10", overlap_stream(), 11, true, std::string(11, 'A')});
    cases.push_back({"end marker one byte short of the declared size", overlap_stream(), 12, false, "",
                     "fewer bytes than expected"});
    cases.push_back({"more output than declared", overlap_stream(), 10, false, "", "more bytes than expected"});
    std::vector<uint8_t> extra = overlap_stream();
    extra.push_back(0);
    cases.push_back({"one extra trailing byte", extra, 11, false, "", "bytes after its end marker"});
    cases.push_back({"offset beyond the output", StreamBuilder().literal(bytes_of("AB")).then_new().copy(3, 2).end(), 4,
                     false, "", "a back-reference before the start"});
    // Offset 2 after two bytes reaches exactly the first byte, the furthest a copy may go at that
    // point.
    cases.push_back({"offset equal to the output", StreamBuilder().literal(bytes_of("AB")).then_new().copy(2, 2).end(),
                     4, true, "ABAB"});
    // No copy has set an offset yet, so the repeat uses the initial 1 and writes the final Y three
    // more times.
    cases.push_back({"last offset starts at 1",
                     StreamBuilder().literal(bytes_of("XY")).then_copy_last().repeat(3).end(), 5, true, "XYYYY"});
    const std::string lit256(256, 'q');
    // A gamma value of 256 ends the stream only where the high part of a new offset is read. As a
    // literal or repeat length it is an ordinary number.
    cases.push_back({"256 as a literal length", StreamBuilder().literal(bytes_of(lit256)).end(), 256, true, lit256});
    cases.push_back({"256 as a last-offset length", StreamBuilder().literal({'z'}).then_copy_last().repeat(256).end(),
                     257, true, std::string(257, 'z')});
    // The literal in between must not disturb the last offset: at position 7 the repeat still
    // looks back 3 and copies b and c from positions 4 and 5.
    cases.push_back({"new offset then literal then repeat",
                     StreamBuilder()
                         .literal(bytes_of("abc"))
                         .then_new()
                         .copy(3, 3)
                         .then_literal()
                         .literal(bytes_of("x"))
                         .then_copy_last()
                         .repeat(2)
                         .end(),
                     9, true, "abcabcxbc"});
    // m = 2^25 makes m * 128 wrap to 0 in 32 bits: the offset is 0 and must fail
    cases.push_back({"offset wrapping to 0",
                     StreamBuilder().literal(bytes_of("AB")).then_new().copy_raw(1u << 25, 0, 2).end(), 4, false, "",
                     "a back-reference before the start"});
    // The declared byte is already out, but the seven zero bits left in the first byte read as a
    // repeat whose length never finishes, so the input runs out.
    cases.push_back({"empty bit stream after a literal", StreamBuilder().literal({'A'}).bytes, 1, false, "",
                     "ends before its end marker"});
    return cases;
}

TEST(StreamUnpack, HandMadeStreams) {
    for (const StreamCase& c : stream_cases()) {
        // A pointer that is not null, so the check after a failure proves that stream_unpack
        // cleared it.
        uint8_t* block = reinterpret_cast<uint8_t*>(1);
        const bool ok = stream_unpack(c.stream.data(), uint32_t(c.stream.size()), &block, c.declared);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) {
            // Must stop the test here, since the next line reads through the pointer.
            ASSERT_NE(block, nullptr) << c.what;
            EXPECT_EQ(std::string(block, block + c.declared), c.expected) << c.what;
            mem_free(block);
        } else {
            EXPECT_EQ(block, nullptr) << c.what;
            EXPECT_NE(std::string(asset_failure_reason()).find(c.reason), std::string::npos)
                << c.what << ": " << asset_failure_reason();
        }
    }
}

// The repeat of 4 uses offset 5 again and copies "ello" from the second "hello", which brings the
// output to 15 bytes.
TEST(StreamUnpack, EveryTruncationFails) {
    const std::vector<uint8_t> stream = StreamBuilder()
                                            .literal(bytes_of("hello"))
                                            .then_new()
                                            .copy(5, 5)
                                            .then_literal()
                                            .literal(bytes_of("!"))
                                            .then_copy_last()
                                            .repeat(4)
                                            .end();
    uint8_t* block = nullptr;
    ASSERT_TRUE(stream_unpack(stream.data(), uint32_t(stream.size()), &block, 15));
    EXPECT_EQ(std::string(block, block + 15), "hellohello!ello");
    mem_free(block);
    // The last cut removes only part of the end marker, when all 15 bytes can already be out: a
    // full output does not excuse a missing marker. A length of 0 is covered by the next test.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        block = reinterpret_cast<uint8_t*>(1);
        EXPECT_FALSE(stream_unpack(stream.data(), uint32_t(cut), &block, 15)) << cut;
        EXPECT_EQ(block, nullptr) << cut;
    }
}

TEST(StreamUnpack, NullAndZeroArguments) {
    const std::vector<uint8_t> stream = overlap_stream();
    EXPECT_FALSE(stream_unpack(stream.data(), uint32_t(stream.size()), nullptr, 11));
    // Set again before each call, so that every refusal has to clear it by itself.
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(stream_unpack(nullptr, uint32_t(stream.size()), &block, 11));
    EXPECT_EQ(block, nullptr);
    block = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(stream_unpack(stream.data(), 0, &block, 11));
    EXPECT_EQ(block, nullptr);
    block = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(stream_unpack(stream.data(), uint32_t(stream.size()), &block, 0));
    EXPECT_EQ(block, nullptr);
}

TEST(Memory, Routines) {
    void* one = mem_alloc(0);
    EXPECT_NE(one, nullptr);
    mem_free(one);
    mem_free(nullptr);
    uint8_t* z = static_cast<uint8_t*>(mem_alloc_zeroed(7, 9));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(z[i], 0);
    // Only the low byte of the value is used, 0x1AB becoming 0xAB, and the destination is
    // returned.
    EXPECT_EQ(mem_fill(z, 0x1AB, 5), z);
    EXPECT_EQ(z[4], 0xAB);
    EXPECT_EQ(z[5], 0);
    // a forward byte copy repeats an overlapping source
    EXPECT_EQ(mem_copy(z + 1, z, 8), z + 1);
    // The fill set bytes 0 to 4. Copying upward one byte at a time carries byte 0 through to byte
    // 8; a copy that preserved the source, as memmove does, would leave bytes 6 to 8 at 0.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(z[i], 0xAB);
    mem_free(z);
    void* empty = mem_alloc_zeroed(0, 16);
    EXPECT_NE(empty, nullptr);
    mem_free(empty);
    // The product does not fit in size_t, so the call must give null instead of a block of the
    // wrapped size.
    EXPECT_EQ(mem_alloc_zeroed(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(str_length(""), 0u);
    EXPECT_EQ(str_length("kdx.png"), 7u);
}

}  // namespace
