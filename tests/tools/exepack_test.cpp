// exepack: the stubs' decoder against the strict one, a packed Linux program run with
// arguments, environment and exit code, the PE layout it writes, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tests/tools/test_bytes.h"
#include "tests/tools/tool_runner.h"
#include "tools/common/tool_io.h"
#include "tools/exepack/exe_format.h"
#include "tools/exepack/exepack.h"
#include "tools/exepack/stub_unpack.h"
#include "tools/zx0pack/zx0pack.h"

namespace {

// A PE32+ image with one section per entry of raw (file alignment 0x200, sections at
// 0x1000 steps from rva 0x1000); the caller adjusts the headers.
struct PeSketch {
    // The whole file image. The accessors below read and write the headers in place, so a test can
    // swap in the bytes of a packed result and still use them, as long as its headers sit at the
    // same offsets.
    std::vector<uint8_t> bytes;
    // The signature occupies 0x40 to 0x43, so the file header follows at 0x44. With the PE32+
    // sizes of 20, 240 and 40 bytes for file header, optional header and section entry, the
    // section table starts at 0x148 and the 0x200 header block has room for four sections. A fifth
    // entry would run over the first section's bytes.
    static constexpr size_t file_header_at = 0x44, optional_at = 0x44 + sizeof(PeFileHeader);
    static constexpr size_t sections_at = optional_at + sizeof(PeOptionalHeader64);

    PeSketch(uint64_t base, const std::vector<std::vector<uint8_t>>& raw) {
        bytes.assign(0x200, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        // The DOS header's field at 0x3C holds the offset of the PE signature. It has to agree
        // with file_header_at, which is this offset plus the 4 signature bytes.
        put<uint32_t>(bytes, 0x3C, 0x40);
        put<uint32_t>(bytes, 0x40, 0x4550);
        PeFileHeader file{};
        file.machine = 0x8664;
        file.section_count = uint16_t(raw.size());
        file.optional_header_size = sizeof(PeOptionalHeader64);
        put(bytes, file_header_at, file);
        PeOptionalHeader64 optional{};
        optional.magic = 0x20B;
        optional.image_base = base;
        optional.section_alignment = 0x1000;
        optional.file_alignment = 0x200;
        optional.headers_size = 0x200;
        optional.image_size = uint32_t(0x1000 * (raw.size() + 1));
        optional.directory_count = 16;
        put(bytes, optional_at, optional);
        for (size_t i = 0; i < raw.size(); ++i) {
            PeSection s{};
            s.virtual_size = uint32_t(raw[i].size());
            s.rva = uint32_t(0x1000 * (i + 1));
            // Rounds up to the file alignment: 0x30 bytes take 0x200 in the file, 5000 take 5120.
            // virtual_size keeps the exact length, so the padding can be told from the content.
            s.raw_size = uint32_t((raw[i].size() + 0x1FF) & ~size_t(0x1FF));
            // Taken before the section's bytes are appended. The image starts at 0x200 bytes and
            // grows only by multiples of 0x200, so each offset is aligned: three small sections
            // land at 0x200, 0x400 and 0x600.
            s.raw_offset = uint32_t(bytes.size());
            put(bytes, sections_at + i * sizeof(PeSection), s);
            std::vector<uint8_t> data = raw[i];
            data.resize(s.raw_size, 0);
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
    }
    // Returns a copy. A changed header takes effect only once it is written back with set().
    PeOptionalHeader64 optional() const { return get<PeOptionalHeader64>(bytes, optional_at); }
    void set(const PeOptionalHeader64& o) { put(bytes, optional_at, o); }
    PeSection section(size_t i) const { return get<PeSection>(bytes, sections_at + i * sizeof(PeSection)); }
};

// The smallest data section that makes a sketch usable as a stub: a record with its magic and
// every other field zero, for exepack_pack to fill in. Callers may lengthen it, but the record
// stays at the start of the section, where the layout test reads it.
std::vector<uint8_t> payload_record() {
    ExepackPayload p{};
    std::memcpy(p.magic, exepack_magic, sizeof p.magic);
    std::vector<uint8_t> bytes(sizeof p);
    std::memcpy(bytes.data(), &p, sizeof p);
    return bytes;
}

TEST(Exepack, StubDecoderMatchesTheStrictDecoder) {
    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 rng(15);
    for (size_t size : {size_t(1), size_t(7), size_t(4096), size_t(70000)}) {
        std::vector<uint8_t> data(size);
        // runs, repeats at near and far offsets (past the encoder's offset limit), noise
        for (size_t i = 0; i < size; ++i) {
            // Of eight picks, three give a value from 0 to 3, three copy an earlier byte and two
            // give noise. Below index 40000 only the small values are used, so a copy reaching
            // back at most 33000 bytes never starts before the buffer. Only the 70000-byte case
            // gets as far as the copies and the noise.
            const uint32_t pick = rng() % 8;
            data[i] = pick < 3 || i < 40000 ? uint8_t(rng() % 4)
                      : pick < 6            ? data[i - 1 - rng() % 33000]
                                            : uint8_t(rng());
        }
        const std::vector<uint8_t> packed = zx0pack_compress(data.data(), data.size());
        // One byte more than the data, as a guard. stub_unpack is given no lengths and has to stop
        // at the end of the stream by itself; a changed last byte shows that it went on too far.
        std::vector<uint8_t> fast(size + 1, 0xA5);
        stub_unpack(packed.data(), fast.data());
        EXPECT_EQ(0, std::memcmp(fast.data(), data.data(), size)) << size;
        EXPECT_EQ(0xA5, fast[size]) << "wrote past the end at size " << size;
    }
}

TEST(Exepack, PackedLinuxProgramGetsArgumentsEnvironmentAndGivesItsExitCode) {
    const std::string exepack = tool_path("exepack"), stub = tool_path("exepack_stub_linux");
    if (!tool_built(stub)) GTEST_SKIP() << "no Linux stub in this build";
    ToolScratch scratch;
    const std::string packed = scratch.dir + "/sh";
    ASSERT_EQ(0, scratch.run(exepack + " " + stub + " /bin/sh " + packed).code);
    EXPECT_LT(file_bytes(packed).size(), file_bytes("/bin/sh").size());
    const std::string out = scratch.dir + "/out.txt";
    // With sh -c, the words after the script become $0, $1 and $2: "zero", "a b" and an empty
    // string. The space shows that an argument is not split, and the two adjacent bars in the
    // expected text show that the empty one is printed as empty. The single quotes keep the outer
    // shell from expanding the variables itself.
    const ToolOutcome run =
        scratch.run("KDX_PROBE='x y' " + packed + " -c 'printf \"%s|%s|%s|%s\" \"$0\" \"$1\" \"$2\" \"$KDX_PROBE\" >" +
                    out + "; exit 42' zero 'a b' ''");
    EXPECT_EQ(42, run.code) << run.err;
    const std::vector<uint8_t> text = file_bytes(out);
    EXPECT_EQ("zero|a b||x y", std::string(text.begin(), text.end()));
}

// A packed program cut short or with a damaged byte must not run, nor crash: the stub
// checks the file against its payload record and the packed bytes against their checksum,
// and ends with exit code 1.
TEST(Exepack, DamagedPackedLinuxProgramEndsWithExitCodeOne) {
    const std::string stub_path = tool_path("exepack_stub_linux");
    if (!tool_built(stub_path)) GTEST_SKIP() << "no Linux stub in this build";
    ExepackResult packed;
    std::string reason;
    // Packs in the test's own process instead of through the tool, because the cases need
    // stub_size to know where the packed bytes begin.
    ASSERT_TRUE(exepack_pack(file_bytes(stub_path), file_bytes("/bin/sh"), packed, reason)) << reason;
    const std::vector<uint8_t>& whole = packed.bytes;
    const size_t stub = packed.stub_size, size = whole.size();
    const size_t record = size_t(
        std::search(whole.begin(), whole.end(), std::begin(exepack_magic), std::end(exepack_magic)) - whole.begin());
    // std::search returns the end when the magic is absent, which would make record equal to the
    // file size. This check therefore covers both a missing record and a magic that turns up only
    // in the packed bytes.
    ASSERT_LT(record, stub);
    struct Case {
        const char* what;
        size_t cut_to;   // 0: whole
        size_t flip_at;  // SIZE_MAX: none
    };
    // Offsets count from the start of the file, with the packed part filling stub to size. For a
    // 4000-byte stub in a 100000-byte file, the byte a third in is 4000 + 96000 / 3 = 36000. The
    // three record cases change the first byte of their field.
    const Case cases[] = {
        {"cut to half", size / 2, SIZE_MAX},
        {"cut by one byte", size - 1, SIZE_MAX},
        {"cut just past the stub", stub + 1, SIZE_MAX},
        {"first packed byte flipped", 0, stub},
        {"a packed byte a third in flipped", 0, stub + (size - stub) / 3},
        {"a packed byte half way flipped", 0, stub + (size - stub) / 2},
        {"last byte flipped", 0, size - 1},
        {"the record's packed size flipped", 0, record + offsetof(ExepackPayload, packed_size)},
        {"the record's unpacked size flipped", 0, record + offsetof(ExepackPayload, unpacked_size)},
        {"the record's checksum flipped", 0, record + offsetof(ExepackPayload, checksum)},
    };
    ToolScratch scratch;
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up from one case to the next.
        std::vector<uint8_t> bytes = whole;
        if (c.cut_to != 0) bytes.resize(c.cut_to);
        // Flipping one bit always changes the byte, whatever it held, so no case can leave the
        // file intact by chance.
        if (c.flip_at != SIZE_MAX) bytes[c.flip_at] ^= 0x10;
        const std::string path = scratch.write("damaged", std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(0, scratch.run("chmod +x " + path).code);
        const ToolOutcome run = scratch.run(path + " -c 'exit 42'");
        // The script would exit with 42, so 1 can only come from a run that never reached it.
        EXPECT_EQ(1, run.code) << c.what << ": " << run.err;
    }
    // The control: the same bytes undamaged, written and started the same way, give 42. Without
    // it, a file that could not run at all for some other reason might pass as a detected fault.
    std::vector<uint8_t> intact = whole;
    const std::string path = scratch.write("intact", std::string(intact.begin(), intact.end()));
    EXPECT_EQ(42, scratch.run("chmod +x " + path + " && " + path + " -c 'exit 42'").code);
}

TEST(Exepack, PeStubGrowsItsLastSectionByThePackedProgram) {
    // The record goes in the second of three sections, so the test shows that the packed bytes go
    // to the last section and not to the one holding the record.
    std::vector<uint8_t> code(0x30, 0xC3), data = payload_record(), imports(0x28, 0);
    data.resize(0x40, 0);
    const PeSketch stub(0x10000000, {code, data, imports});
    std::vector<uint8_t> program_text(5000);
    // A repeatable pattern that compresses well: since (i + 251)² and i² leave the same remainder,
    // it repeats every 251 bytes. The remainder stays below 251 and fits a byte.
    for (size_t i = 0; i < program_text.size(); ++i) program_text[i] = uint8_t(i * i % 251);
    const PeSketch program(0x140000000, {program_text});

    ExepackResult result;
    std::string reason;
    ASSERT_TRUE(exepack_pack(stub.bytes, program.bytes, result, reason)) << reason;
    // Copies the stub only to borrow its accessors; the bytes are replaced at once by the packed
    // file.
    PeSketch out = stub;
    out.bytes = result.bytes;
    const PeSection last = out.section(2);
    EXPECT_EQ(0u, result.bytes.size() % 0x200);
    // The last section has to reach exactly to the end of the file, so no packed byte lies outside
    // what the section table describes.
    EXPECT_EQ(uint64_t(last.raw_offset) + last.raw_size, result.bytes.size());
    // Where virtual_size exceeds raw_size, the loader fills the rest with zeros instead of file
    // bytes, and the end of the packed program would be lost.
    EXPECT_GE(last.raw_size, last.virtual_size);
    // The image size covers the grown section, rounded up to a page: a section at 0x3000 with
    // 0x500 bytes gives 0x4000.
    EXPECT_EQ(out.optional().image_size, (last.rva + last.virtual_size + 0xFFF) & ~0xFFFu);
    // the record in the second section points at the packed bytes in the third
    const PeSection record_section = out.section(1);
    const ExepackPayload payload = get<ExepackPayload>(result.bytes, record_section.raw_offset);
    // packed_offset counts from the record. The record opens its section here, so the section's
    // rva serves as the record's own. The sum is signed 64-bit so that a wrong offset fails the
    // range checks below instead of wrapping.
    const int64_t packed_rva = int64_t(record_section.rva) + payload.packed_offset;
    // These two checks must stop the test when they fail, since the pointer into the file is
    // formed from packed_rva below.
    ASSERT_GE(packed_rva, int64_t(last.rva));
    ASSERT_LE(packed_rva + payload.packed_size, int64_t(last.rva + last.virtual_size));
    EXPECT_EQ(program.bytes.size(), payload.unpacked_size);
    uint8_t* unpacked = nullptr;
    // Turns the rva into a file offset: for a section at rva 0x3000 with its bytes at 0x600, rva
    // 0x3200 lies at 0x800.
    const uint8_t* packed = result.bytes.data() + last.raw_offset + (packed_rva - last.rva);
    ASSERT_TRUE(stream_unpack(packed, payload.packed_size, &unpacked, payload.unpacked_size));
    EXPECT_EQ(0, std::memcmp(unpacked, program.bytes.data(), program.bytes.size()));
    // stream_unpack allocated the buffer and leaves it to the caller to release.
    mem_free(unpacked);
}

// A linker leaves room for more headers than a stub has: exepack moves the sections' file
// bytes down to the first aligned offset after the section table.
TEST(Exepack, PeStubHeadersTakeNoMoreRoomThanTheyNeed) {
    std::vector<uint8_t> code(0x30, 0xC3), data = payload_record();
    PeSketch stub(0x10000000, {code, data});
    PeOptionalHeader64 o = stub.optional();
    o.headers_size = 0x400;
    stub.set(o);
    // Puts 0x200 spare bytes between the headers and the first section. The section table lies
    // before them and stays in place, but each raw_offset must move by the same amount: 0x200
    // becomes 0x400 and 0x400 becomes 0x600.
    stub.bytes.insert(stub.bytes.begin() + 0x200, 0x200, 0);
    for (size_t i = 0; i < 2; ++i) {
        PeSection section = stub.section(i);
        section.raw_offset += 0x200;
        put(stub.bytes, PeSketch::sections_at + i * sizeof(PeSection), section);
    }
    const PeSketch program(0x140000000, {code});
    ExepackResult result;
    std::string reason;
    ASSERT_TRUE(exepack_pack(stub.bytes, program.bytes, result, reason)) << reason;
    PeSketch out = stub;
    out.bytes = result.bytes;
    EXPECT_EQ(0x200u, out.optional().headers_size);
    EXPECT_EQ(0x200u, out.section(0).raw_offset);
    EXPECT_EQ(0, std::memcmp(result.bytes.data() + 0x200, code.data(), code.size()));
    EXPECT_EQ(0x400u, out.section(1).raw_offset);
    // The spare 0x200 header bytes go, and the packed program adds whole 0x200 blocks of its own:
    // 100 packed bytes add 0x200, 600 add 0x400.
    EXPECT_EQ(result.bytes.size(), stub.bytes.size() - 0x200 + 0x200 * ((result.packed_size + 0x1FF) / 0x200));
}

// What kdx_remix relies on: a packed file gives back its program and a stub that packs it
// again into the same bytes, for either format.
TEST(Exepack, UnpackGivesBackTheStubAndTheProgramThatPackTheSameFile) {
    std::vector<uint8_t> code(0x30, 0xC3), data = payload_record(), imports(0x28, 0);
    data.resize(0x40, 0);
    std::vector<uint8_t> program_text(5000);
    for (size_t i = 0; i < program_text.size(); ++i) program_text[i] = uint8_t(i * i % 251);
    struct Pair {
        const char* what;
        std::vector<uint8_t> stub, program;
    };
    std::vector<Pair> pairs = {
        {"PE", PeSketch(0x10000000, {code, data, imports}).bytes, PeSketch(0x140000000, {program_text}).bytes}};
    const std::string linux_stub = tool_path("exepack_stub_linux");
    // The PE pair is built in memory and is tested on every platform; the ELF pair joins only
    // where the Linux stub was built.
    if (tool_built(linux_stub)) pairs.push_back({"ELF", file_bytes(linux_stub), file_bytes("/bin/sh")});
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        ExepackResult first, second;
        std::string reason;
        ASSERT_TRUE(exepack_pack(p.stub, p.program, first, reason)) << reason;
        std::vector<uint8_t> stub, program;
        ASSERT_TRUE(exepack_unpack(first.bytes, stub, program, reason)) << reason;
        EXPECT_EQ(program, p.program);
        // The recovered stub is not compared with p.stub directly. What counts is that packing
        // with it gives the same file.
        ASSERT_TRUE(exepack_pack(stub, program, second, reason)) << reason;
        EXPECT_EQ(second.bytes, first.bytes);
        // another program behind the recovered stub: the same as behind the original one
        std::vector<uint8_t> other = p.program;
        // A longer program with a different ending shows that nothing of the first payload stays
        // behind in the recovered stub and affects a later pack.
        other.insert(other.end(), 3000, 0x5A);
        ExepackResult original, recovered;
        ASSERT_TRUE(exepack_pack(p.stub, other, original, reason)) << reason;
        ASSERT_TRUE(exepack_pack(stub, other, recovered, reason)) << reason;
        EXPECT_EQ(recovered.bytes, original.bytes);
    }
}

TEST(Exepack, UnpackRefusesWhatPackDidNotMake) {
    std::vector<uint8_t> code(0x30, 0xC3), data = payload_record(), imports(0x28, 0);
    data.resize(0x40, 0);
    ExepackResult packed;
    std::string reason;
    ASSERT_TRUE(exepack_pack(PeSketch(0x10000000, {code, data, imports}).bytes,
                             PeSketch(0x140000000, {std::vector<uint8_t>(4000, 7)}).bytes, packed, reason));
    std::vector<uint8_t> cut = packed.bytes, damaged = packed.bytes;
    // Drops one whole alignment block, so the file size is still a multiple of 0x200 and the cut
    // can't be noticed from the alignment alone.
    cut.resize(cut.size() - 0x200);
    // the record claims one byte more than the stream holds (its checksum no longer fits)
    const size_t record_at =
        size_t(std::search(damaged.begin(), damaged.end(), std::begin(exepack_magic), std::end(exepack_magic)) -
               damaged.begin());
    ExepackPayload payload = get<ExepackPayload>(damaged, record_at);
    // The program is 0x200 header bytes plus 4000 bytes padded to 4096, so the record's 4608
    // becomes 4609.
    payload.unpacked_size += 1;
    put(damaged, record_at, payload);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"text", {'#', '!', '/', 'b', 'i', 'n'}, "neither"},
        {"a program never packed", file_bytes("/bin/sh"), "no exepack payload record"},
        {"cut by its last 512 bytes", cut, "does not end with the packed program"},
        {"a record claiming more than its stream", damaged, "checksum"},
    };
    for (const Case& c : cases) {
        // Both outputs start out filled, so finding them empty afterwards proves that a refusal
        // clears them.
        std::vector<uint8_t> stub = {1}, program = {2};
        EXPECT_FALSE(exepack_unpack(c.bytes, stub, program, reason)) << c.what;
        // reason is shared by all the cases, but each expects a different text, so a message left
        // from the case before would not match.
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << c.what << ": " << reason;
        EXPECT_TRUE(stub.empty() && program.empty()) << c.what;
    }
}

TEST(Exepack, RefusesWhatItsStubsCannotRun) {
    std::vector<uint8_t> code(0x30, 0xC3), data = payload_record();
    const PeSketch stub(0x10000000, {code, data});
    const PeSketch program(0x140000000, {code});
    PeSketch tls = program;
    PeOptionalHeader64 o = tls.optional();
    // A non-empty directory entry is enough to mark the program as using thread-local storage; the
    // section it points into holds no real TLS data.
    o.directories[pe_dir_tls] = {0x1000, 0x28};
    tls.set(o);
    // Has the stub's image base, 0x10000000, and no relocations, so it could be neither loaded
    // beside the stub nor moved elsewhere.
    const PeSketch overlapping(0x10000000, {code});
    const PeSketch no_record(0x10000000, {code});
    const std::vector<uint8_t> sh = file_bytes("/bin/sh"), text = {'#', '!', '/', 'b', 'i', 'n'};
    // ELF programs the kernel could not map: the header alone, program headers cut off
    std::vector<uint8_t> elf_header(sh.begin(), sh.begin() + sizeof(Elf64Header));
    Elf64Header h = get<Elf64Header>(elf_header, 0);
    // Leaves the identification and machine fields valid, so the file still counts as an x86-64
    // ELF and is refused for its lack of segments.
    h.phnum = 0;
    put(elf_header, 0, h);
    // The ELF header takes 64 bytes and one program header 56, so 100 bytes do not hold even the
    // first entry.
    std::vector<uint8_t> phdrs_cut(sh.begin(), sh.begin() + 100);
    // a PE program whose section runs past its file
    PeSketch cut_pe = program;
    // The section still claims 0x200 bytes from offset 0x200, up to 0x400, while the file now ends
    // at 0x300.
    cut_pe.bytes.resize(cut_pe.bytes.size() - 0x100);
    struct Case {
        const char* what;
        std::vector<uint8_t> stub, program;
        const char* reason;
    };
    // sh has no payload record of its own, so the cases that use it as the stub also need the
    // program to be checked before the stub's record is looked for.
    const Case cases[] = {
        {"text as the stub", text, program.bytes, "neither"},
        {"ELF program behind a PE stub", stub.bytes, sh, "not an x86-64 PE32+"},
        {"PE program behind an ELF stub", sh, program.bytes, "not an x86-64 ELF"},
        {"PE stub without a payload record", no_record.bytes, program.bytes, "no payload record"},
        {"program with thread-local storage", stub.bytes, tls.bytes, "thread-local storage"},
        {"fixed base on the stub's", stub.bytes, overlapping.bytes, "overlaps the stub"},
        {"PE program cut off", stub.bytes, cut_pe.bytes, "runs past its file"},
        {"ELF header alone", sh, elf_header, "no loadable segment"},
        {"ELF program headers cut off", sh, phdrs_cut, "no loadable segment"},
    };
    for (const Case& c : cases) {
        ExepackResult result;
        std::string reason;
        EXPECT_FALSE(exepack_pack(c.stub, c.program, result, reason)) << c.what;
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << c.what << ": " << reason;
        EXPECT_TRUE(result.bytes.empty()) << c.what;
    }
}

TEST(Exepack, ToolFailsCleanlyAndLeavesNoOutput) {
    const std::string exepack = tool_path("exepack");
    if (!tool_built(exepack)) GTEST_SKIP() << "exepack not built";
    ToolScratch scratch;
    const std::string junk = scratch.write("junk", "not a program");
    // The first set of arguments names files that exist but are no programs, the second a stub
    // that can't be read. Both have to end with exit code 1 and a single line of error output.
    for (const std::string& args :
         {junk + " " + junk + " " + scratch.dir + "/out", scratch.dir + "/missing /bin/sh " + scratch.dir + "/out"}) {
        const ToolOutcome r = scratch.run(exepack + " " + args);
        EXPECT_EQ(1, r.code) << args;
        EXPECT_EQ(1, line_count(r.err)) << r.err;
    }
    // Only the input is left in the directory, so neither failure created "out", not even as an
    // empty file.
    EXPECT_EQ(std::vector<std::string>{"junk"}, scratch.entries());
}

// A packed program is at most a few hundred KB; above 4 MiB the optimising parse would take
// minutes and gigabytes, so a program one byte over is refused before it is packed.
TEST(Exepack, RefusesAProgramAboveFourMiB) {
    const std::string exepack = tool_path("exepack"), stub = tool_path("exepack_stub_linux");
    if (!tool_built(stub)) GTEST_SKIP() << "no Linux stub in this build";
    ToolScratch scratch;
    std::vector<uint8_t> sh = file_bytes("/bin/sh");
    // One byte over the limit: 4194304 + 1. The start of the file is still a valid ELF program, so
    // its size is the only ground for refusing it.
    sh.resize((size_t(4) << 20) + 1, 0);  // trailing bytes the kernel does not map
    const std::string big = scratch.write("big", std::string(sh.begin(), sh.end()));
    const ToolOutcome r = scratch.run(exepack + " " + stub + " " + big + " " + scratch.dir + "/out");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("more than the 4194304")) << r.err;
    EXPECT_EQ(std::vector<std::string>{"big"}, scratch.entries());
}

}  // namespace
