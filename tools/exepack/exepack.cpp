// Packing an executable behind a stub: the program is compressed with the show's packer
// and checked through the show's strict decoder; the stub is copied, its last loaded
// region grown by the packed bytes, and its payload record filled in.
#include "tools/exepack/exepack.h"

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "tools/exepack/exe_format.h"
#include "tools/zx0pack/zx0pack.h"

namespace {

// Fills header and holds it to the first seven ident bytes, so 32-bit, big-endian and
// unknown-version files fail here. The phentsize test lets the loops elsewhere step through the
// program headers by sizeof(Elf64ProgramHeader), 56 bytes.
bool is_elf64_x86(const std::vector<uint8_t>& bytes, Elf64Header& header) {
    static const uint8_t ident[7] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    return exepack_read_record(bytes, 0, header) && std::memcmp(header.ident, ident, sizeof ident) == 0 &&
           (header.type == 2 || header.type == 3) && header.machine == 62 &&
           header.phentsize == sizeof(Elf64ProgramHeader);
}

// A program the kernel can map: its program headers in the file, one of them a loadable
// segment whose bytes are in the file too.
bool elf_loads_something(const std::vector<uint8_t>& bytes, const Elf64Header& header) {
    bool loads = false;
    for (uint32_t i = 0; i < header.phnum; ++i) {
        Elf64ProgramHeader ph;
        // A header cut off by the end of the file fails the whole program, even when an earlier
        // segment was good.
        if (!exepack_read_record(bytes, header.phoff + uint64_t(i) * sizeof ph, ph)) return false;
        if (ph.type != elf_segment_load) continue;
        // The offset is compared first and then subtracted, so a huge offset or filesz cannot wrap
        // a sum around and pass.
        if (ph.offset > bytes.size() || bytes.size() - ph.offset < ph.filesz) return false;
        // A loadable segment of zero memory size maps nothing, so it does not count as loading
        // something.
        loads = loads || ph.memsz != 0;
    }
    return loads;
}

// Copies of a PE file's headers together with the file offsets they came from, so that a changed
// copy can be written back to its own place.
struct PeImage {
    uint64_t file_header_at;
    uint64_t optional_at;
    uint64_t sections_at;
    PeFileHeader file;
    PeOptionalHeader64 optional;
    std::vector<PeSection> sections;
};

// Walks from the offset at 0x3C to the signature, the file header, the optional header and the
// section table, checking each before the next is located from it. On success pe holds at least
// one section and 16 real directories, which the callers index without further checks.
bool read_pe(const std::vector<uint8_t>& bytes, PeImage& pe) {
    uint32_t signature_at = 0, signature = 0;
    // 0x40 bytes is the least that holds the four-byte offset at 0x3C.
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    if (!exepack_read_record(bytes, 0x3C, signature_at) || !exepack_read_record(bytes, signature_at, signature))
        return false;
    if (signature != 0x4550) return false;  // "PE\0\0"
    // Widened to 64 bits before adding, so a signature offset near 4 GiB cannot wrap round to the
    // start of the file.
    pe.file_header_at = uint64_t(signature_at) + 4;
    pe.optional_at = pe.file_header_at + sizeof(PeFileHeader);
    if (!exepack_read_record(bytes, pe.file_header_at, pe.file) || pe.file.machine != 0x8664) return false;
    if (pe.file.optional_header_size < sizeof(PeOptionalHeader64)) return false;
    if (!exepack_read_record(bytes, pe.optional_at, pe.optional) || pe.optional.magic != 0x20B) return false;
    // Both alignments are later used to round sizes up, and there is no multiple of zero to round
    // to.
    if (pe.optional.directory_count < 16 || pe.optional.file_alignment == 0 || pe.optional.section_alignment == 0)
        return false;
    // The section table starts after the size the file states, which may be larger than the 240
    // bytes of the record.
    pe.sections_at = pe.optional_at + pe.file.optional_header_size;
    pe.sections.resize(pe.file.section_count);
    for (uint32_t i = 0; i < pe.file.section_count; ++i) {
        if (!exepack_read_record(bytes, pe.sections_at + i * sizeof(PeSection), pe.sections[i])) return false;
    }
    return !pe.sections.empty();
}

// Where the magic of the payload record sits in the file, or SIZE_MAX.
size_t find_payload_record(const std::vector<uint8_t>& bytes) {
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(exepack_magic), std::end(exepack_magic));
    if (at == bytes.end()) return SIZE_MAX;
    const size_t offset = size_t(at - bytes.begin());
    if (std::search(at + 1, bytes.end(), std::begin(exepack_magic), std::end(exepack_magic)) != bytes.end())
        return SIZE_MAX;  // two records: not a stub exepack knows
    // The whole record has to fit behind the magic, 32 bytes with its tail padding, since the
    // callers read and write it as one piece.
    return bytes.size() - offset >= sizeof(ExepackPayload) ? offset : SIZE_MAX;
}

// ELF stub: one loaded segment with no zero-filled tail; the packed bytes follow it in
// the file and in memory, and everything after it (section headers) is dropped.
bool pack_elf(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& packed, size_t& record_at,
              ExepackResult& result, std::string& reason) {
    Elf64Header header;
    // Called to fill header; exepack_pack has already accepted the stub by the same test.
    is_elf64_x86(stub, header);
    int load_index = -1;
    Elf64ProgramHeader load{};
    for (uint32_t i = 0; i < header.phnum; ++i) {
        Elf64ProgramHeader ph;
        if (!exepack_read_record(stub, header.phoff + i * sizeof ph, ph))
            return reason = "stub: program headers cut off", false;
        if (ph.type != elf_segment_load) continue;
        if (load_index >= 0) return reason = "stub: more than one loaded segment", false;
        load_index = int(i);
        load = ph;
    }
    if (load_index < 0) return reason = "stub: no loaded segment", false;
    // With equal sizes the end of the segment in the file is also its end in memory, so the
    // appended bytes land where one distance serves both. A zero-filled tail would push the two
    // ends apart.
    if (load.filesz != load.memsz) return reason = "stub: its segment has zero-filled memory", false;
    const uint64_t end = load.offset + load.filesz;
    // The program headers have to lie before end as well: what follows end is cut off, and one of
    // these headers is patched in the output.
    if (end > stub.size() || header.phoff + uint64_t(header.phnum) * sizeof load > end)
        return reason = "stub: segment beyond the file", false;
    record_at = find_payload_record(stub);
    if (record_at == SIZE_MAX || record_at < load.offset || record_at + sizeof(ExepackPayload) > end)
        return reason = "stub: no payload record in its segment", false;

    std::vector<uint8_t>& out = result.bytes;
    out.assign(stub.begin(), stub.begin() + int64_t(end));
    out.insert(out.end(), packed.begin(), packed.end());
    // The section header table is no longer in the output, so the fields that located it are
    // cleared.
    header.shoff = 0;
    header.shnum = 0;
    header.shstrndx = 0;
    exepack_write_record(out, 0, header);
    // Both sizes grow alike, which maps the packed bytes with the stub: a segment of 1,536 bytes
    // with 10,000 packed ones becomes 11,536 in file and memory.
    load.filesz += packed.size();
    load.memsz += packed.size();
    exepack_write_record(out, header.phoff + uint64_t(load_index) * sizeof load, load);
    ExepackPayload payload;
    exepack_read_record(out, record_at, payload);
    // With end at 1,536 and the record at 1,200, the offset is 336.
    payload.packed_offset = int64_t(end) - int64_t(record_at);  // same distance in the file and in memory
    payload.packed_size = uint32_t(packed.size());
    // The unpacked size and the checksum are still missing here; exepack_pack fills them in for
    // both formats.
    exepack_write_record(out, record_at, payload);
    result.stub_size = uint32_t(end);
    return true;
}

// PE stub: its last section (last in the file and in memory) grows by the packed bytes.
// The linker reserves more room for the headers than they take (1,024 bytes for 512 at the
// stub's file alignment): the sections' file bytes move down to the first aligned offset
// after the section table, and the headers' size with them. Nothing moves in memory.
std::vector<uint8_t> pe_compact_headers(const std::vector<uint8_t>& stub, PeImage& s) {
    // For example, a table that starts at 392 with two sections of 40 bytes ends at 472, which
    // rounds up to 512; with headers_size at 1,024 the shift is 512, and a section at 1,024 moves
    // to 512.
    const uint64_t table_end = s.sections_at + s.sections.size() * sizeof(PeSection);
    const uint64_t compact = exepack_align_up(table_end, s.optional.file_alignment);
    if (compact >= s.optional.headers_size || s.optional.headers_size > stub.size()) return stub;
    for (const PeSection& section : s.sections) {
        // A section with file bytes inside the reserved header area would lose some of them to the
        // cut, so such a stub is returned as it came. This also keeps the subtraction of shift
        // below from wrapping.
        if (section.raw_size != 0 && section.raw_offset < s.optional.headers_size) return stub;
    }
    const uint32_t shift = uint32_t(s.optional.headers_size - compact);
    std::vector<uint8_t> out(stub.begin(), stub.begin() + int64_t(compact));
    out.insert(out.end(), stub.begin() + s.optional.headers_size, stub.end());
    // s is changed along with the bytes, because the caller goes on using its offsets against the
    // returned stub.
    s.optional.headers_size = uint32_t(compact);
    exepack_write_record(out, s.optional_at, s.optional);
    for (size_t i = 0; i < s.sections.size(); ++i) {
        if (s.sections[i].raw_size == 0) continue;
        s.sections[i].raw_offset -= shift;
        exepack_write_record(out, s.sections_at + i * sizeof(PeSection), s.sections[i]);
    }
    return out;
}

// Checks the program first, then picks the stub's last section, works out its grown size, and
// builds the output up to and including the packed bytes. record_at is an offset into the
// compacted stub and stays valid in the output, as bytes are added after it.
bool pack_pe(const std::vector<uint8_t>& original_stub, const std::vector<uint8_t>& program,
             const std::vector<uint8_t>& packed, size_t& record_at, ExepackResult& result, std::string& reason) {
    PeImage s, p;
    read_pe(original_stub, s);
    const std::vector<uint8_t> stub = pe_compact_headers(original_stub, s);
    if (!read_pe(program, p)) return reason = "the program is not an x86-64 PE32+ executable", false;
    if (p.optional.headers_size > program.size()) return reason = "the program's headers run past its file", false;
    for (const PeSection& section : p.sections) {
        if (uint64_t(section.raw_offset) + section.raw_size > program.size())
            return reason = "a section of the program runs past its file", false;
    }
    const PeDataDirectory& tls = p.optional.directories[pe_dir_tls];
    // The loader sets up thread-local storage from the directory of the image it loads, which is
    // the stub's and not the packed program's.
    if (tls.rva != 0 && tls.size != 0) return reason = "the program uses thread-local storage", false;
    // Moving the program to another base takes both a relocation table and a clear bit 0 in the
    // characteristics, the flag for stripped relocations.
    const bool relocatable = p.optional.directories[pe_dir_reloc].size != 0 && (p.file.characteristics & 1) == 0;
    const uint64_t stub_low = s.optional.image_base, program_low = p.optional.image_base;
    size_t last = 0;
    for (size_t i = 1; i < s.sections.size(); ++i) {
        // Sections are compared by address, not by their order in the table; unpack_pe chooses in
        // the same way and so finds the section grown here.
        if (s.sections[i].rva > s.sections[last].rva) last = i;
    }
    PeSection section = s.sections[last];
    for (const PeSection& other : s.sections) {
        if (other.raw_size != 0 && other.raw_offset > section.raw_offset)
            return reason = "stub: its last section in memory is not the last in the file", false;
    }
    // The larger size clears both the zero-filled tail and the file padding, so the packed bytes
    // sit at the same distance from the section's start in file and memory. A virtual size of
    // 0x350 over 0x200 raw bytes gives 0x350; 0x150 over 0x200 gives 0x200.
    const uint64_t keep = std::max<uint64_t>(section.virtual_size, section.raw_size);
    const uint64_t grown = keep + packed.size();
    // With the section at 0x3000, keep 0x350 and 0x2800 packed bytes, the end is 0x5B50, and the
    // image size at an alignment of 0x1000 is 0x6000.
    const uint64_t image_size = exepack_align_up(section.rva + grown, s.optional.section_alignment);
    // Two half-open ranges overlap when each starts below the other's end; ranges that merely
    // touch pass. A relocatable program skips the test, as it is not tied to its base.
    if (!relocatable && program_low < stub_low + image_size && stub_low < program_low + p.optional.image_size)
        return reason = "the program's fixed base overlaps the stub", false;
    if (uint64_t(section.raw_offset) + section.raw_size > stub.size())
        return reason = "stub: section beyond the file", false;
    record_at = find_payload_record(stub);
    if (record_at == SIZE_MAX) return reason = "stub: no payload record", false;
    // Turns the record's file offset into an address through the section that holds it whole:
    // offset 0x440 in a section with raw offset 0x400 and address 0x2000 gives 0x2040. Zero stands
    // for not found.
    uint64_t record_rva = 0;
    for (const PeSection& other : s.sections) {
        if (record_at >= other.raw_offset &&
            record_at + sizeof(ExepackPayload) <= uint64_t(other.raw_offset) + other.raw_size)
            record_rva = other.rva + (record_at - other.raw_offset);
    }
    if (record_rva == 0) return reason = "stub: no payload record in its sections", false;

    std::vector<uint8_t>& out = result.bytes;
    const uint64_t packed_at = uint64_t(section.raw_offset) + keep;
    out.assign(stub.begin(), stub.begin() + int64_t(uint64_t(section.raw_offset) + section.raw_size));
    out.resize(packed_at, 0);  // the zero-filled tail becomes file bytes
    out.insert(out.end(), packed.begin(), packed.end());
    out.resize(exepack_align_up(out.size(), s.optional.file_alignment), 0);
    // The virtual size leaves out the alignment padding while the raw size includes it. unpack_pe
    // relies on this to check that the packed bytes end the section exactly.
    section.virtual_size = uint32_t(grown);
    section.raw_size = uint32_t(out.size() - section.raw_offset);
    section.characteristics |= 0x40000000u;  // readable
    exepack_write_record(out, s.sections_at + last * sizeof(PeSection), section);
    s.optional.image_size = uint32_t(image_size);
    // The old checksum would no longer match the changed bytes; zero marks it as not set.
    s.optional.checksum = 0;
    exepack_write_record(out, s.optional_at, s.optional);
    ExepackPayload payload;
    exepack_read_record(out, record_at, payload);
    // Measured between addresses, not file offsets, since the record may lie in another section:
    // packed bytes at 0x3350 and a record at 0x2040 give 0x1310.
    payload.packed_offset = int64_t(section.rva + keep) - int64_t(record_rva);
    payload.packed_size = uint32_t(packed.size());
    exepack_write_record(out, record_at, payload);
    result.stub_size = uint32_t(out.size() - packed.size());
    return true;
}

// The packed bytes' place in the file of a packed ELF: the end of its one loaded segment.
bool unpack_elf(const std::vector<uint8_t>& packed, const Elf64Header& header, size_t record_at,
                const ExepackPayload& payload, std::vector<uint8_t>& stub, std::string& reason) {
    const int64_t at = int64_t(record_at) + payload.packed_offset;
    // A negative offset is refused before the cast to unsigned; after that the packed bytes must
    // reach exactly to the end of the file, as pack_elf leaves them.
    if (at < int64_t(record_at) || uint64_t(at) + payload.packed_size != packed.size())
        return reason = "the packed program does not end the file", false;
    for (uint32_t i = 0; i < header.phnum; ++i) {
        Elf64ProgramHeader ph;
        const uint64_t ph_at = header.phoff + i * sizeof ph;
        if (!exepack_read_record(packed, ph_at, ph)) return reason = "program headers cut off", false;
        if (ph.type != elf_segment_load) continue;
        if (ph.offset + ph.filesz != packed.size() || ph.filesz < payload.packed_size)
            return reason = "the loaded segment does not end with the packed program", false;
        stub.assign(packed.begin(), packed.begin() + at);
        // Undoes the growth from pack_elf; the test above guarantees that filesz is at least
        // packed_size.
        ph.filesz -= payload.packed_size;
        ph.memsz -= payload.packed_size;
        exepack_write_record(stub, ph_at, ph);
        return true;
    }
    return reason = "no loaded segment", false;
}

// A packed PE: the packed bytes end its last section, whose size before them is the
// stub's (the section's zero-filled tail had become file bytes).
bool unpack_pe(const std::vector<uint8_t>& packed, PeImage& pe, size_t record_at, const ExepackPayload& payload,
               std::vector<uint8_t>& stub, std::string& reason) {
    size_t last = 0;
    for (size_t i = 1; i < pe.sections.size(); ++i) {
        if (pe.sections[i].rva > pe.sections[last].rva) last = i;
    }
    uint64_t record_rva = 0;
    for (const PeSection& s : pe.sections) {
        if (record_at >= s.raw_offset && record_at + sizeof(ExepackPayload) <= uint64_t(s.raw_offset) + s.raw_size)
            record_rva = s.rva + (record_at - s.raw_offset);
    }
    PeSection section = pe.sections[last];
    const int64_t packed_rva = int64_t(record_rva) + payload.packed_offset;
    if (record_rva == 0 || packed_rva < int64_t(section.rva)) return reason = "the payload record is misplaced", false;
    // Recovers the keep of pack_pe: the section's size before the packed bytes, which is the same
    // distance in the file.
    const uint64_t keep = uint64_t(packed_rva) - section.rva, at = uint64_t(section.raw_offset) + keep;
    // The virtual size must match to the byte, while the file may run on past the packed bytes,
    // because padding up to the file alignment can follow them.
    if (keep + payload.packed_size != section.virtual_size || at + payload.packed_size > packed.size() ||
        uint64_t(section.raw_offset) + section.raw_size != packed.size())
        return reason = "the last section does not end with the packed program", false;
    stub.assign(packed.begin(), packed.begin() + int64_t(at));
    section.virtual_size = uint32_t(keep);
    // Raw and virtual size become equal here, since the stub's bytes are cut off at exactly this
    // length.
    section.raw_size = uint32_t(keep);
    exepack_write_record(stub, pe.sections_at + last * sizeof(PeSection), section);
    return true;
}

}  // namespace

// Splits a packed file back into stub and program: find the record, cut the stub off, check the
// checksum, decode, then blank the record. On failure both outputs are empty and reason says why.
bool exepack_unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>& stub, std::vector<uint8_t>& program,
                    std::string& reason) {
    stub.clear();
    program.clear();
    Elf64Header elf;
    PeImage pe;
    const bool is_elf = is_elf64_x86(packed, elf);
    if (!is_elf && !read_pe(packed, pe)) return reason = "neither an x86-64 ELF nor a PE32+ executable", false;
    const size_t record_at = find_payload_record(packed);
    if (record_at == SIZE_MAX) return reason = "not a packed program (no exepack payload record)", false;
    ExepackPayload payload;
    exepack_read_record(packed, record_at, payload);
    if (payload.packed_size == 0 || payload.unpacked_size == 0) return reason = "an empty payload", false;
    if (!(is_elf ? unpack_elf(packed, elf, record_at, payload, stub, reason)
                 : unpack_pe(packed, pe, record_at, payload, stub, reason)))
        return stub.clear(), false;
    // the packed bytes follow the stub (in a PE, before the section's file alignment padding)
    const uint8_t* stream = packed.data() + stub.size();
    // Tested before decoding, so damaged bytes are reported as damage and do not reach the
    // decoder.
    if (exepack_checksum(stream, payload.packed_size, payload.unpacked_size) != payload.checksum) {
        stub.clear();
        return reason = "the packed program's checksum does not match (damaged)", false;
    }
    uint8_t* block = nullptr;
    if (!stream_unpack(stream, payload.packed_size, &block, payload.unpacked_size)) {
        stub.clear();
        return reason = "the packed program does not decode", false;
    }
    // The program is copied out of the decoder's block, which is then released; from here on
    // nothing can fail.
    program.assign(block, block + payload.unpacked_size);
    mem_free(block);
    // the stub as exepack found it: its record not yet filled in
    ExepackPayload blank;
    // The fields take 28 bytes and the record 32, so setting the fields alone would leave four
    // bytes undefined in the written stub.
    std::memset(&blank, 0, sizeof blank);  // its padding too, as the stub's data holds it
    std::memcpy(blank.magic, exepack_magic, sizeof blank.magic);
    exepack_write_record(stub, record_at, blank);
    return true;
}

// Stub and program must be of the same format, which the stub decides. The stream is proved by
// decoding it before a file is built around it. A failure up to that point leaves result
// untouched; a later one empties it.
bool exepack_pack(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& program, ExepackResult& result,
                  std::string& reason) {
    Elf64Header elf;
    PeImage pe;
    const bool elf_stub = is_elf64_x86(stub, elf);
    if (!elf_stub && !read_pe(stub, pe))
        return reason = "the stub is neither an x86-64 ELF nor a PE32+ executable", false;
    // Reads the program's header over the stub's in elf, which is what elf_loads_something needs
    // next; pack_elf reads the stub's header again for itself.
    if (elf_stub && !is_elf64_x86(program, elf)) return reason = "the program is not an x86-64 ELF executable", false;
    if (elf_stub && !elf_loads_something(program, elf))
        return reason = "the program has no loadable segment within its file", false;
    if (!elf_stub && !read_pe(program, pe)) return reason = "the program is not an x86-64 PE32+ executable", false;
    // Keeps the size within the record's 32-bit fields and the casts below.
    if (program.size() > 0x7FFFFFFFu) return reason = "the program is too large", false;

    const std::vector<uint8_t> packed = zx0pack_compress(program.data(), program.size());
    uint8_t* check = nullptr;
    bool same = stream_unpack(packed.data(), uint32_t(packed.size()), &check, uint32_t(program.size()));
    // The comparison runs only after a successful decode, so check is not read otherwise.
    same = same && std::memcmp(check, program.data(), program.size()) == 0;
    mem_free(check);
    if (!same) return reason = "internal error: the packed program does not decode", false;

    result = {};
    size_t record_at = 0;
    const bool ok = elf_stub ? pack_elf(stub, packed, record_at, result, reason)
                             : pack_pe(stub, program, packed, record_at, result, reason);
    if (!ok) return result = {}, false;
    ExepackPayload payload;
    exepack_read_record(result.bytes, record_at, payload);
    // Set before the checksum, which is begun from the unpacked size as well as run over the
    // packed bytes.
    payload.unpacked_size = uint32_t(program.size());
    payload.checksum = exepack_checksum(packed.data(), uint32_t(packed.size()), payload.unpacked_size);
    exepack_write_record(result.bytes, record_at, payload);
    result.packed_size = uint32_t(packed.size());
    return true;
}
