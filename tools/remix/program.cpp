/*
 * Finds the content block inside a program and puts another in its place. A bare block is known by
 * its magic, a packed program is unpacked first, and the plain program goes to the ELF or the PE
 * half. Both halves expect the block as the last thing loaded, with a content record earlier in
 * the file that gives its exact size; the find functions check this layout and the replace
 * functions build on it. A replacement has to change the headers, the record and the position of
 * what follows together, or the next find refuses the result.
 */
#include "tools/remix/program.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "tools/exepack/exe_format.h"
#include "tools/exepack/exepack.h"

namespace {

// The first test keeps the subtraction from wrapping below zero when at lies beyond the end of the
// file.
bool is_block_at(const std::vector<uint8_t>& bytes, uint64_t at) {
    return at <= bytes.size() && bytes.size() - at >= 4 && std::memcmp(bytes.data() + at, "KDXB", 4) == 0;
}

// bundle_open takes a 32-bit size, so a larger one is refused before the cast, which would cut
// 0x100000010 down to 0x10.
bool check_block(const uint8_t* data, uint64_t size, std::string* error) {
    Bundle b;
    if (size > 0xFFFFFFFFu || !bundle_open(data, uint32_t(size), &b)) return *error = asset_failure_reason(), false;
    return true;
}

// The content record: exactly one, before the block. Its size field follows the magic
// and the 8-byte pointer (x86-64).
constexpr size_t record_size_at = 16;

// The search ends where the block starts, so the same bytes inside the content are not taken for a
// second record. The callers have checked that this position lies within the file.
bool find_record(const std::vector<uint8_t>& bytes, uint64_t before, size_t* at, std::string* error) {
    const auto end = bytes.begin() + int64_t(std::min<uint64_t>(before, bytes.size()));
    const auto first =
        std::search(bytes.begin(), end, std::begin(content_record_magic), std::end(content_record_magic));
    if (first == end) return *error = "no content record (not a kdx_intro program with a content block)", false;
    // Starts one byte after the first match. With two matches there would be no telling which
    // record the program reads, so neither is used.
    if (std::search(first + 1, end, std::begin(content_record_magic), std::end(content_record_magic)) != end)
        return *error = "two content records: not a program kdx_remix knows", false;
    *at = size_t(first - bytes.begin());
    // The record needs 24 bytes from its start: 16 up to the size field and 8 more. One found at
    // 100 therefore needs a block starting at 124 or later.
    if (*at + record_size_at + 8 > before) return *error = "the content record is cut off", false;
    return true;
}

// Copied with memcpy because the record's place in the file need not suit a direct 32-bit read.
// find_record has to have accepted the position first.
uint32_t record_value(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at + record_size_at, 4);
    return v;
}

// The record's size against the room the link gave the block: the section may end in up
// to 15 bytes of its alignment (the PE linker rounds a section to its input's alignment).
bool record_fits(uint32_t record_size, uint64_t room) { return record_size <= room && room - record_size < 16; }

// ---- ELF ------------------------------------------------------------------------------

struct ElfContent {
    Elf64Header header;
    // The segment's place in the program header table, kept so that elf_replace can write the
    // changed header back there.
    uint32_t segment_index;
    Elf64ProgramHeader segment;  // the last loaded one, holding the block
    size_t record_at;
    // Taken from the record, so up to 15 bytes less than the segment's file size.
    uint32_t block_size;
};

// Accepts 64-bit little-endian x86-64 files only. The entry size must equal the struct's, since
// elf_find steps through the table by that size.
bool elf_header(const std::vector<uint8_t>& bytes, Elf64Header& h) {
    static const uint8_t ident[7] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    return exepack_read_record(bytes, 0, h) && std::memcmp(h.ident, ident, sizeof ident) == 0 && h.machine == 62 &&
           h.phentsize == sizeof(Elf64ProgramHeader);
}

bool elf_find(const std::vector<uint8_t>& bytes, ElfContent* c, std::string* error) {
    if (!elf_header(bytes, c->header)) return *error = "not an x86-64 ELF program", false;
    bool found = false;
    uint64_t file_end = 0;
    for (uint32_t i = 0; i < c->header.phnum; ++i) {
        Elf64ProgramHeader ph;
        if (!exepack_read_record(bytes, c->header.phoff + uint64_t(i) * sizeof ph, ph))
            return *error = "its program headers are cut off", false;
        if (ph.type != elf_segment_load) continue;
        // The furthest end of any loaded segment in the file. It is tracked apart from the highest
        // address, because the segment that is last in memory need not be last in the file.
        file_end = std::max(file_end, ph.offset + ph.filesz);
        if (!found || ph.vaddr > c->segment.vaddr) c->segment = ph, c->segment_index = i, found = true;
    }
    const Elf64ProgramHeader& s = c->segment;
    if (!found) return *error = "no loaded segment", false;
    // The segment must be last in the file as well as in memory, so that the block can grow
    // without running into loaded data. Equal file and memory sizes rule out a zero-filled tail,
    // which would leave the block's end unclear.
    if (s.filesz != s.memsz || s.offset + s.filesz != file_end || s.offset + s.filesz > bytes.size() ||
        !is_block_at(bytes, s.offset))
        return *error = "no content block in its last loaded segment (a program from before content blocks?)", false;
    if (!find_record(bytes, s.offset, &c->record_at, error)) return false;
    // With a segment of 4,096 bytes, a record saying 4,081 to 4,096 passes; 4,080 leaves 16 bytes
    // over and is refused.
    if (!record_fits(record_value(bytes, c->record_at), s.filesz))
        return *error = "its content record and its last segment disagree on the block's size", false;
    c->block_size = record_value(bytes, c->record_at);
    return true;
}

bool elf_replace(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& block, std::vector<uint8_t>* out,
                 std::string* error) {
    ElfContent c;
    if (!elf_find(bytes, &c, error)) return false;
    // What follows the block in the file (unloaded sections, the section headers) moves
    // by a multiple of 16, so that each keeps its alignment.
    const uint64_t old_end = c.segment.offset + c.segment.filesz, new_end = c.segment.offset + block.size();
    const int64_t grown = int64_t(new_end) - int64_t(old_end);
    // Rounds upward in both directions: growth by 20 gives a shift of 32, shrinking by 20 gives
    // -16. The shift is thus never below the real change, and the tail cannot land on the new
    // block.
    const int64_t shift = grown >= 0 ? (grown + 15) / 16 * 16 : -(-grown / 16 * 16);
    const uint64_t tail_at = uint64_t(int64_t(old_end) + shift);
    out->assign(bytes.begin(), bytes.begin() + int64_t(c.segment.offset));
    out->insert(out->end(), block.begin(), block.end());
    // Fills the 0 to 15 bytes between the block and the moved tail: growth by 20 with a shift of
    // 32 leaves 12 zeros. They stay outside the segment's size.
    out->resize(tail_at, 0);
    out->insert(out->end(), bytes.begin() + int64_t(old_end), bytes.end());
    Elf64ProgramHeader seg = c.segment;
    // Both sizes are set alike, as elf_find demands when it reads the result.
    seg.filesz = seg.memsz = block.size();
    exepack_write_record(*out, c.header.phoff + uint64_t(c.segment_index) * sizeof seg, seg);
    Elf64Header h = c.header;
    // The section header table moves with the tail. A table offset of 0 means there is none and
    // needs no work; one before the end of the old block is refused in the branch below.
    if (h.shoff >= old_end && h.shoff != 0) {
        h.shoff = uint64_t(int64_t(h.shoff) + shift);
        // The table is read from the output, where it already sits at its new place, but its
        // entries still hold the old offsets. That is why they are compared with old_end.
        for (uint32_t i = 0; i < h.shnum; ++i) {
            // Elf64 section header: name, type (4 each), flags, addr, offset, size (8 each), ...
            const uint64_t at = h.shoff + uint64_t(i) * 64;
            uint64_t addr = 0, offset = 0;
            if (!exepack_read_record(*out, at + 16, addr) || !exepack_read_record(*out, at + 24, offset))
                return *error = "its section headers are cut off", false;
            if (offset >= old_end) exepack_write_record(*out, at + 24, uint64_t(int64_t(offset) + shift));
            // The block's own section is known by starting where the segment starts, in the file
            // and in memory. It stays there and only its size changes.
            if (offset == c.segment.offset && addr == c.segment.vaddr)
                exepack_write_record(*out, at + 32, uint64_t(block.size()));
        }
    } else if (h.shoff != 0) {
        return *error = "its section headers lie before its content block", false;
    }
    exepack_write_record(*out, 0, h);
    // The record lies before the block, so its position is the same in the output as in the input.
    exepack_write_record(*out, c.record_at + record_size_at, uint32_t(block.size()));
    return true;
}

// ---- PE -------------------------------------------------------------------------------

struct PeContent {
    // File positions of the headers, kept so that pe_replace can write the changed ones back in
    // place.
    uint64_t file_header_at, optional_at, sections_at;
    PeFileHeader file;
    PeOptionalHeader64 optional;
    size_t last;  // the section holding the block
    PeSection section;
    size_t record_at;
    uint32_t block_size;
};

bool pe_find(const std::vector<uint8_t>& bytes, PeContent* c, std::string* error) {
    uint32_t signature_at = 0, signature = 0;
    // The length test comes first because the signature's position is read from the four bytes at
    // 0x3C. The value 0x4550 is "PE" and two zero bytes, read as a little-endian number.
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z' || !exepack_read_record(bytes, 0x3C, signature_at) ||
        !exepack_read_record(bytes, signature_at, signature) || signature != 0x4550)
        return *error = "not a Windows program", false;
    c->file_header_at = uint64_t(signature_at) + 4;
    c->optional_at = c->file_header_at + sizeof(PeFileHeader);
    // An alignment of 0 is refused here because pe_replace rounds sizes up to both alignments.
    if (!exepack_read_record(bytes, c->file_header_at, c->file) || c->file.machine != 0x8664 ||
        c->file.optional_header_size < sizeof(PeOptionalHeader64) ||
        !exepack_read_record(bytes, c->optional_at, c->optional) || c->optional.magic != 0x20B ||
        c->optional.file_alignment == 0 || c->optional.section_alignment == 0)
        return *error = "not an x86-64 PE32+ program", false;
    // Uses the size the file declares and not the struct's, since an optional header may be longer
    // than the fields read here.
    c->sections_at = c->optional_at + c->file.optional_header_size;
    std::vector<PeSection> sections(c->file.section_count);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!exepack_read_record(bytes, c->sections_at + i * sizeof(PeSection), sections[i]))
            return *error = "its section table is cut off", false;
    }
    if (sections.empty()) return *error = "no sections", false;
    c->last = 0;
    for (size_t i = 1; i < sections.size(); ++i) {
        // The last section is the one with the highest address, whatever its place in the table.
        if (sections[i].rva > sections[c->last].rva) c->last = i;
    }
    c->section = sections[c->last];
    const PeSection& s = c->section;
    for (const PeSection& other : sections) {
        // A section with no bytes in the file is left out, as its file offset says nothing about
        // the order.
        if (&other != &sections[c->last] && other.raw_size != 0 && other.raw_offset >= s.raw_offset)
            return *error = "its last section in memory is not the last in the file", false;
    }
    // Six bytes are compared, so the zero after ".kdxb" counts and a longer name with that
    // beginning does not match. A virtual size above the raw size would mean that part of the
    // section is not in the file.
    if (std::memcmp(s.name, ".kdxb", 6) != 0 || uint64_t(s.raw_offset) + s.raw_size > bytes.size() ||
        s.virtual_size > s.raw_size)
        return *error = "no content block as its last section (a program from before content blocks?)", false;
    // Trailing bytes are accepted only with a symbol table in the header, whose offset pe_replace
    // knows how to move.
    if (uint64_t(s.raw_offset) + s.raw_size != bytes.size() && c->file.symbol_table == 0)
        return *error = "bytes after its content section", false;
    if (!find_record(bytes, s.raw_offset, &c->record_at, error)) return false;
    // Measured against the virtual size, because the raw size is padded to the file alignment: a
    // block of 1,000 bytes in 1,024 raw bytes would be 24 over and fail.
    if (!record_fits(record_value(bytes, c->record_at), s.virtual_size))
        return *error = "its content record and its last section disagree on the block's size", false;
    c->block_size = record_value(bytes, c->record_at);
    return true;
}

// The PE checksum: 16-bit one's-complement sum of the file with the field as 0, plus the length.
uint32_t pe_checksum(const std::vector<uint8_t>& bytes, uint64_t field_at) {
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // A file of odd length has its last byte summed as if a zero followed it.
        uint32_t word = bytes[i] | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0);
        // The field is skipped as two whole words, which needs field_at to be even.
        if (i >= field_at && i < field_at + 4) word = 0;
        sum += word;
        // The carry is folded back at each step: 0xFFFF plus 2 is 0x10001, which becomes 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum) + uint32_t(bytes.size());
}

bool pe_replace(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& block, std::vector<uint8_t>* out,
                std::string* error) {
    PeContent c;
    if (!pe_find(bytes, &c, error)) return false;
    const PeOptionalHeader64& o = c.optional;
    PeSection s = c.section;
    const uint64_t old_end = uint64_t(s.raw_offset) + s.raw_size;
    // The file holds whole alignment units: at an alignment of 512, a block of 1,300 bytes takes
    // 1,536, the last 236 of them zeros.
    const uint64_t raw = exepack_align_up(block.size(), o.file_alignment);
    if (uint64_t(s.raw_offset) + raw > 0xFFFFFFFFu) return *error = "the program would be above 4 GiB", false;
    out->assign(bytes.begin(), bytes.begin() + s.raw_offset);
    out->insert(out->end(), block.begin(), block.end());
    out->resize(uint64_t(s.raw_offset) + raw, 0);
    out->insert(out->end(), bytes.begin() + int64_t(old_end), bytes.end());  // COFF symbols, if any
    const int64_t shift = int64_t(raw) - int64_t(s.raw_size);
    PeFileHeader file = c.file;
    // A program without symbols has 0 here, which is below old_end and so stays 0.
    if (file.symbol_table >= old_end) file.symbol_table = uint32_t(int64_t(file.symbol_table) + shift);
    exepack_write_record(*out, c.file_header_at, file);
    // The virtual size is the block's exact length, without the padding, so that it agrees with
    // the record when pe_find compares them.
    s.virtual_size = uint32_t(block.size());
    s.raw_size = uint32_t(raw);
    exepack_write_record(*out, c.sections_at + c.last * sizeof(PeSection), s);
    PeOptionalHeader64 optional = o;
    // The block's section ends the image, so its end gives the image's size: address 0x5000 and
    // 0x1234 bytes end at 0x6234, which is 0x7000 at an alignment of 0x1000.
    optional.image_size = uint32_t(exepack_align_up(uint64_t(s.rva) + block.size(), o.section_alignment));
    // Changed by the difference in raw size only, which keeps the share of the other sections as
    // the linker counted it.
    optional.data_size = uint32_t(int64_t(optional.data_size) + shift);
    exepack_write_record(*out, c.optional_at, optional);
    exepack_write_record(*out, c.record_at + record_size_at, uint32_t(block.size()));
    const uint64_t checksum_at = c.optional_at + offsetof(PeOptionalHeader64, checksum);
    // Has to come last, since the sum covers every byte written above. A checksum of 0 means the
    // program had none, and it stays that way.
    if (o.checksum != 0) exepack_write_record(*out, checksum_at, pe_checksum(*out, checksum_at));
    return true;
}

// ---- both -----------------------------------------------------------------------------

bool plain_content(const std::vector<uint8_t>& bytes, ProgramContent* content, std::string* error) {
    // The first bytes only choose the format; elf_find and pe_find do the real checks.
    if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E') {
        ElfContent c;
        if (!elf_find(bytes, &c, error)) return false;
        content->form = program_elf;
        // Cut to the record's size, not the segment's. Alignment padding taken along would become
        // part of the block.
        content->block.assign(bytes.begin() + int64_t(c.segment.offset),
                              bytes.begin() + int64_t(c.segment.offset + c.block_size));
    } else if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        PeContent c;
        if (!pe_find(bytes, &c, error)) return false;
        content->form = program_pe;
        content->block.assign(bytes.begin() + c.section.raw_offset,
                              bytes.begin() + c.section.raw_offset + c.block_size);
    } else {
        return *error = "not a program, a site's content.bin or a content block", false;
    }
    return check_block(content->block.data(), content->block.size(), error);
}

// Anything that is not ELF goes to the PE half, where pe_find refuses what is no Windows program.
bool plain_replace(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& block, std::vector<uint8_t>* out,
                   std::string* error) {
    if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E') return elf_replace(bytes, block, out, error);
    return pe_replace(bytes, block, out, error);
}

bool is_packed(const std::vector<uint8_t>& bytes) {
    return std::search(bytes.begin(), bytes.end(), std::begin(exepack_magic), std::end(exepack_magic)) != bytes.end();
}

}  // namespace

bool program_content(const std::vector<uint8_t>& bytes, ProgramContent* content, std::string* error) {
    *content = ProgramContent{};
    // The bare block is tested first, so its content is never searched for the packer's magic. The
    // form stays as the reset above left it, and program_with_content compares it with
    // program_block.
    if (is_block_at(bytes, 0)) {
        content->block = bytes;
        return check_block(bytes.data(), bytes.size(), error);
    }
    if (!is_packed(bytes)) return plain_content(bytes, content, error);
    std::vector<uint8_t> stub, program;
    if (!exepack_unpack(bytes, stub, program, *error)) return false;
    // Only one layer is unpacked: what comes out has to be a plain program. The prefix tells the
    // user that the fault lies inside and not in the packed file itself.
    if (!plain_content(program, content, error)) return *error = "the packed program: " + *error, false;
    content->packed = true;
    return true;
}

bool program_with_content(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& block,
                          std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    // The new block is checked before the program is looked at, so a program is never built around
    // one that does not open.
    if (!check_block(block.data(), block.size(), error)) return *error = "the new block: " + *error, false;
    ProgramContent old;
    if (!program_content(bytes, &old, error)) return false;
    // A site's content.bin is nothing but the block, so the new block is the whole result.
    if (old.form == program_block) return *out = block, true;
    if (!old.packed) return plain_replace(bytes, block, out, error);
    std::vector<uint8_t> stub, program, changed;
    ExepackResult packed;
    // Unpacks, replaces and packs again with the stub the program came with. A failure at any step
    // ends the chain with its reason in error and leaves out empty.
    if (!exepack_unpack(bytes, stub, program, *error) || !plain_replace(program, block, &changed, error) ||
        !exepack_pack(stub, changed, packed, *error))
        return out->clear(), false;
    *out = std::move(packed.bytes);
    return true;
}

// A form that is neither ELF nor PE is named a content block, so a new form needs its own case
// here.
std::string program_form_name(const ProgramContent& content) {
    const char* name = content.form == program_elf  ? "Linux program"
                       : content.form == program_pe ? "Windows program"
                                                    : "content block";
    return std::string(name) + (content.packed ? ", packed" : "");
}
