// The content block inside finished programs: read back from what the build linked,
// replaced by a larger and a smaller one in a plain and a packed Linux program that then
// run with it (kdx_capture --dump-assets), the PE headers a replacement writes, and what
// is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tests/tools/test_bytes.h"
#include "tests/tools/tool_runner.h"
#include "tools/common/tool_io.h"
#include "tools/exepack/exe_format.h"
#include "tools/exepack/exepack.h"
#include "tools/remix/bundle_make.h"
#include "tools/remix/program.h"

namespace {

// The tests take the build's kdx.bundle as the reference block and derive variants from it with
// block_with, which splits the block into parts and packs them together again. A replacement made
// by program_with_content is read back with program_content, so the two functions check each
// other. The Linux programs are also written to a scratch folder and run, while the PE image is
// put together by hand and only compared as bytes. Tests that run kdx_capture are skipped where
// the build has none.
std::string built_block_path() { return std::string(KDX_BINARY_DIR) + "/content/kdx.bundle"; }

// The built block with its song replaced by module and, when extra is not 0, an entry
// of extra bytes that pack badly (to grow the block past a page).
std::vector<uint8_t> block_with(const std::vector<uint8_t>& module, size_t extra) {
    std::vector<BundlePart> parts;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so work
    // only in void functions. A failure here marks the calling test and goes on.
    EXPECT_TRUE(bundle_parts(file_bytes(built_block_path()), &parts, &error)) << error;
    for (BundlePart& p : parts) {
        // The other parts keep their packed bytes and their place; the song keeps its name, and
        // only its kind and data change.
        if (p.name != "song.mod") continue;
        EXPECT_TRUE(bundle_part_pack(p.name, asset_kind_module, module, &p, &error)) << error;
    }
    if (extra != 0) {
        std::vector<uint8_t> noise(extra);
        uint32_t x = 12345;
        // A fixed seed gives the same noise, and so the same block, in each run. The
        // multiplication wraps at 32 bits, and the top byte is taken because the low bits of such
        // a generator repeat after short periods.
        for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
        BundlePart part;
        EXPECT_TRUE(bundle_part_pack("noise", 9, noise, &part, &error)) << error;
        parts.push_back(part);
    }
    std::vector<uint8_t> block;
    EXPECT_TRUE(bundle_make(parts, &block, &error)) << error;
    return block;
}

// The song of the built content with another title: a module the player takes.
std::vector<uint8_t> retitled_song(const char* title) {
    std::vector<uint8_t> song = file_bytes(std::string(KDX_BINARY_DIR) + "/content/song.mod");
    // A module starts with a title of 20 bytes. The copy has no closing zero, so a shorter title
    // leaves the rest of the old one: "BIG" changes three bytes and the other 17 stay. A file that
    // could not be read comes back too short to change.
    if (song.size() > 20) std::memcpy(song.data(), title, std::min<size_t>(20, std::strlen(title)));
    return song;
}

void write_program(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(write_file(path, bytes.data(), bytes.size(), &error)) << error;
    // The file must be executable, as the tests start it straight from the scratch folder.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

TEST(ProgramContent, TheBuiltProgramsCarryTheBuiltBlock) {
    const std::vector<uint8_t> block = file_bytes(built_block_path());
    ASSERT_FALSE(block.empty());
    for (const char* program : {"/shell/kdx_intro", "/bin/kdx_capture"}) {
        const std::vector<uint8_t> bytes = file_bytes(std::string(KDX_BINARY_DIR) + program);
        if (bytes.empty()) continue;  // a build without SDL or OSMesa
        ProgramContent content;
        std::string error;
        ASSERT_TRUE(program_content(bytes, &content, &error)) << program << ": " << error;
        EXPECT_EQ(content.form, program_elf) << program;
        EXPECT_FALSE(content.packed);
        EXPECT_EQ(content.block, block) << program;
    }
    // A bare block file is also accepted as input, not just a program around one.
    ProgramContent content;
    std::string error;
    ASSERT_TRUE(program_content(block, &content, &error)) << error;
    EXPECT_EQ(program_form_name(content), "content block");
}

// A new song, then a block grown by 300 KB, then the first again: each program runs with
// what it was given, plain and behind exepack's Linux stub.
TEST(ProgramContent, ReplacedBlocksRunInPlainAndPackedLinuxPrograms) {
    const std::string capture = tool_path("kdx_capture"), stub = tool_path("exepack_stub_linux");
    if (!tool_built(capture)) GTEST_SKIP() << "no kdx_capture in this build";
    ToolScratch s;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> programs = {{"plain", file_bytes(capture)}};
    // Without the stub the plain program is still tested.
    if (tool_built(stub)) {
        ExepackResult packed;
        std::string reason;
        ASSERT_TRUE(exepack_pack(file_bytes(stub), programs[0].second, packed, reason)) << reason;
        programs.push_back({"packed", packed.bytes});
    }
    const std::vector<uint8_t> songs[3] = {retitled_song("REMIXED ONE"), retitled_song("REMIXED TWO"),
                                           retitled_song("REMIXED THREE")};
    // The step of 300,000 makes the block grow, and the 0 after it makes it shrink again, so a
    // replacement has to work in both directions.
    const size_t extras[3] = {0, 300000, 0};
    // Bound by reference, so that the assignment at the end of the loop body changes the entry
    // itself and the steps build on each other.
    for (auto& [what, bytes] : programs) {
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(what + " step " + std::to_string(step));
            const std::vector<uint8_t> block = block_with(songs[step], extras[step]);
            std::vector<uint8_t> out;
            std::string error;
            ASSERT_TRUE(program_with_content(bytes, block, &out, &error)) << error;
            ProgramContent content;
            ASSERT_TRUE(program_content(out, &content, &error)) << error;
            EXPECT_EQ(content.block, block);
            // A packed program has to come out packed again, and a plain one plain.
            EXPECT_EQ(content.packed, what == "packed");
            write_program(s.dir + "/capture", out);
            // One folder for each step, so a song left by an earlier dump cannot pass for this
            // step's.
            const std::string dump = s.dir + "/dump" + std::to_string(step);
            const ToolOutcome r = s.run(s.dir + "/capture --dump-assets " + dump);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(file_bytes(dump + "/song.mod"), songs[step]);
            bytes = out;  // the next step starts from this one
        }
    }
}

TEST(ProgramContent, ADamagedBlockInAProgramEndsItWithCode1) {
    const std::string capture = tool_path("kdx_capture");
    if (!tool_built(capture)) GTEST_SKIP() << "no kdx_capture in this build";
    std::vector<uint8_t> bytes = file_bytes(capture);
    const std::vector<uint8_t> block = file_bytes(built_block_path());
    // A plain program holds the block unchanged and in one piece, so a search for its bytes finds
    // it. The iterator points into bytes, and the flip below changes the program that is later
    // written and run.
    const auto at = std::search(bytes.begin(), bytes.end(), block.begin(), block.end());
    ASSERT_NE(at, bytes.end());
    at[std::ptrdiff_t(block.size()) - 1] ^= 0x01;  // the last byte of a packed stream: the hash no longer matches
    ProgramContent content;
    std::string error;
    EXPECT_FALSE(program_content(bytes, &content, &error));
    EXPECT_NE(error.find("hash"), std::string::npos) << error;
    ToolScratch s;
    write_program(s.dir + "/capture", bytes);
    // The same damage is now met by the program itself at run time, which has to end with its own
    // exit code and not by a crash.
    const ToolOutcome r = s.run(s.dir + "/capture --dump-assets " + s.dir + "/dump");
    EXPECT_EQ(r.code, 1) << r.err;
}

// A PE32+ image of a code section holding the record and a last section .kdxb holding
// the block, as the link lays the exe out.
std::vector<uint8_t> pe_with_block(const std::vector<uint8_t>& block, uint32_t checksum) {
    // File layout: headers up to 0x400, the code section from 0x400 to 0x600, then the block. The
    // tests below use these offsets as plain numbers, so a change here must be made there too.
    std::vector<uint8_t> bytes(0x400, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field at 0x3C gives the offset of the PE signature; the four signature bytes at 0x40 put
    // the file header at 0x44.
    put<uint32_t>(bytes, 0x3C, 0x40);
    put<uint32_t>(bytes, 0x40, 0x4550);
    PeFileHeader file{};
    file.machine = 0x8664;
    file.section_count = 2;
    file.optional_header_size = sizeof(PeOptionalHeader64);
    put(bytes, 0x44, file);
    const size_t optional_at = 0x44 + sizeof(PeFileHeader), sections_at = optional_at + sizeof(PeOptionalHeader64);
    std::vector<uint8_t> code(0x200, 0xC3);
    ContentRecord record{};
    std::memcpy(record.magic, content_record_magic, 8);
    record.size = uint32_t(block.size());
    // The record lands at file offset 0x440, where the refusal test changes its size field.
    std::memcpy(code.data() + 0x40, &record, sizeof record);
    PeSection text{};
    std::memcpy(text.name, ".text", 5);
    text.virtual_size = 0x200;
    text.rva = 0x1000;
    text.raw_size = 0x200;
    text.raw_offset = 0x400;
    PeSection kdxb{};
    std::memcpy(kdxb.name, ".kdxb", 5);
    kdxb.virtual_size = uint32_t(block.size());
    kdxb.rva = 0x2000;
    // Rounded up to the file alignment: 0x201 bytes take 0x400, while 0x200 stay 0x200. The
    // virtual size above keeps the exact length.
    kdxb.raw_size = uint32_t((block.size() + 0x1FF) & ~size_t(0x1FF));
    kdxb.raw_offset = 0x600;
    put(bytes, sections_at, text);
    put(bytes, sections_at + sizeof(PeSection), kdxb);
    PeOptionalHeader64 optional{};
    optional.magic = 0x20B;
    optional.image_base = 0x140000000;
    optional.section_alignment = 0x1000;
    optional.file_alignment = 0x200;
    optional.headers_size = 0x400;
    optional.data_size = kdxb.raw_size;
    // The image ends at the section's address plus its size in whole pages: a block of 0x1001
    // bytes gives 0x2000 + 0x2000 = 0x4000.
    optional.image_size = uint32_t(0x2000 + ((block.size() + 0xFFF) & ~size_t(0xFFF)));
    optional.checksum = checksum;
    optional.directory_count = 16;
    put(bytes, optional_at, optional);
    bytes.insert(bytes.end(), code.begin(), code.end());
    std::vector<uint8_t> raw = block;
    // Zeros fill the section up to its raw size, so the file ends exactly where the section does.
    raw.resize(kdxb.raw_size, 0);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return bytes;
}

TEST(ProgramContent, APeProgramsLastSectionTakesTheNewBlock) {
    const std::vector<uint8_t> small = file_bytes(built_block_path()), large = block_with(retitled_song("BIG"), 70000);
    const size_t optional_at = 0x44 + sizeof(PeFileHeader), sections_at = optional_at + sizeof(PeOptionalHeader64);
    // 0 stands for an exe without a checksum, which must stay without one; 1 is only a value other
    // than 0, after which the result must carry a checksum too.
    for (uint32_t checksum : {0u, 1u}) {
        SCOPED_TRACE(checksum);
        const std::vector<uint8_t> exe = pe_with_block(small, checksum);
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(program_with_content(exe, large, &out, &error)) << error;
        // what a link of the large block would have written
        const std::vector<uint8_t> expected = pe_with_block(large, 0);
        // Must hold before the comparisons below, which read as many bytes from expected as out
        // has.
        ASSERT_EQ(out.size(), expected.size());
        const PeOptionalHeader64 got = get<PeOptionalHeader64>(out, optional_at),
                                 want = get<PeOptionalHeader64>(expected, optional_at);
        EXPECT_EQ(got.image_size, want.image_size);
        EXPECT_EQ(got.data_size, want.data_size);
        EXPECT_EQ(checksum != 0, got.checksum != 0);
        // Covers both section headers: the one of .text must be unchanged, the one of .kdxb must
        // have the new sizes.
        EXPECT_EQ(0, std::memcmp(out.data() + sections_at, expected.data() + sections_at, 2 * sizeof(PeSection)));
        // Everything after the headers: the code with the record's new size, then the block and
        // its padding.
        EXPECT_EQ(0, std::memcmp(out.data() + 0x400, expected.data() + 0x400, out.size() - 0x400));
        ProgramContent content;
        ASSERT_TRUE(program_content(out, &content, &error)) << error;
        EXPECT_EQ(content.form, program_pe);
        EXPECT_EQ(content.block, large);
    }
}

TEST(ProgramContent, RefusesProgramsWithoutAGoodBlockAndBadBlocks) {
    const std::vector<uint8_t> block = file_bytes(built_block_path());
    const std::vector<uint8_t> exe = pe_with_block(block, 0);
    std::vector<uint8_t> two_records = exe, wrong_size = exe, renamed = exe;
    // The magic alone, at 0x500 and clear of the real record at 0x440, is enough to count as a
    // second record.
    std::memcpy(two_records.data() + 0x400 + 0x100, content_record_magic, 8);
    // one byte more than the section holds (a flipped low bit made an odd-sized block one
    // smaller, which the record may be: the section is padded)
    put<uint32_t>(wrong_size, 0x400 + 0x40 + 16, uint32_t(block.size() + 1));
    const size_t last_name_at = 0x44 + sizeof(PeFileHeader) + sizeof(PeOptionalHeader64) + sizeof(PeSection);
    // Skipping one section header leads to the last one, whose name becomes ".Xdxb".
    renamed[last_name_at + 1] = 'X';
    std::vector<uint8_t> broken_block = block;
    broken_block[30] ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Each reason is a piece of the error text, searched for anywhere in it.
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a program"},
        {"a program from elsewhere", file_bytes("/bin/sh"), "content"},
        {"two content records", two_records, "two content records"},
        {"a record of another size", wrong_size, "disagree"},
        {"a last section of another name", renamed, "no content block"},
        {"a damaged block file", broken_block, "hash"},
    };
    for (const Case& c : cases) {
        ProgramContent content;
        std::string error;
        EXPECT_FALSE(program_content(c.bytes, &content, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // Starts with a byte in it, so the check below shows that a refusal empties the output.
        std::vector<uint8_t> out = {1};
        EXPECT_FALSE(program_with_content(c.bytes, block, &out, &error)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    std::vector<uint8_t> out;
    std::string error;
    // Here the program is good and the replacement is damaged, so the error has to say which of
    // the two is at fault.
    EXPECT_FALSE(program_with_content(exe, broken_block, &out, &error));
    EXPECT_NE(error.find("the new block"), std::string::npos) << error;
}
