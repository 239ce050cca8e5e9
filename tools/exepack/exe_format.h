// The few records of the ELF64 and PE32+ formats that exepack and its stubs read and
// write, laid out as the System V object file format and Microsoft's portable
// executable format define them, and the payload record a stub carries.
// Freestanding: the stubs include this with no C library.
#pragma once
#include <cstdint>

// The record exepack patches into a stub: where the packed image sits relative to
// this record, how large it is packed and unpacked, and the checksum the stub holds the
// packed bytes to before it decodes them. The magic lets exepack find it.
struct ExepackPayload {
    uint8_t magic[8];       // exepack_magic until patched
    int64_t packed_offset;  // from the record's own address to the first packed byte
    uint32_t packed_size;
    uint32_t unpacked_size;
    uint32_t checksum;  // exepack_checksum(packed bytes, packed_size, unpacked_size)
};
inline constexpr uint8_t exepack_magic[8] = {'K', 'D', 'X', 'P', 'A', 'C', 'K', '2'};

// The checksum of the packed bytes: FNV-1a (32 bits) begun from its offset basis xor the
// unpacked size. Small enough for the stubs; a damaged byte, a cut-off tail or another
// size changes it (each step is a permutation of the hash, so a changed start does too).
inline uint32_t exepack_checksum(const uint8_t* packed, uint32_t packed_size, uint32_t unpacked_size) {
    uint32_t hash = 2166136261u ^ unpacked_size;
    for (uint32_t i = 0; i < packed_size; ++i) hash = (hash ^ packed[i]) * 16777619u;
    return hash;
}

// ELF64
struct Elf64Header {
    uint8_t ident[16];  // 0x7F 'E' 'L' 'F', class 2 (64-bit), data 1 (little-endian), version 1
    uint16_t type;      // 2: executable, 3: shared object (position-independent executable)
    uint16_t machine;   // 62: x86-64
    uint32_t version;
    uint64_t entry;
    uint64_t phoff;
    uint64_t shoff;
    uint32_t flags;
    uint16_t ehsize;
    uint16_t phentsize;
    uint16_t phnum;
    uint16_t shentsize;
    uint16_t shnum;
    uint16_t shstrndx;
};
struct Elf64ProgramHeader {
    uint32_t type;  // 1: loadable segment
    uint32_t flags;
    uint64_t offset;
    uint64_t vaddr;
    uint64_t paddr;
    uint64_t filesz;
    uint64_t memsz;
    uint64_t align;
};
inline constexpr uint32_t elf_segment_load = 1;

// PE32+
struct PeFileHeader {  // follows the "PE\0\0" signature at the offset found at 0x3C
    uint16_t machine;  // 0x8664: x86-64
    uint16_t section_count;
    uint32_t time_stamp;
    uint32_t symbol_table;
    uint32_t symbol_count;
    uint16_t optional_header_size;
    uint16_t characteristics;
};
struct PeDataDirectory {
    uint32_t rva;
    uint32_t size;
};
struct PeOptionalHeader64 {
    uint16_t magic;  // 0x20B
    uint8_t linker_major, linker_minor;
    uint32_t code_size, data_size, bss_size;
    uint32_t entry_rva;
    uint32_t code_base;
    uint64_t image_base;
    uint32_t section_alignment, file_alignment;
    uint16_t os_major, os_minor, image_major, image_minor, subsystem_major, subsystem_minor;
    uint32_t win32_version;
    uint32_t image_size;
    uint32_t headers_size;
    uint32_t checksum;
    uint16_t subsystem;
    uint16_t dll_characteristics;
    uint64_t stack_reserve, stack_commit, heap_reserve, heap_commit;
    uint32_t loader_flags;
    uint32_t directory_count;
    PeDataDirectory directories[16];
};
enum : uint32_t { pe_dir_import = 1, pe_dir_exception = 3, pe_dir_reloc = 5, pe_dir_tls = 9, pe_dir_iat = 12 };
struct PeSection {
    uint8_t name[8];
    uint32_t virtual_size;
    uint32_t rva;
    uint32_t raw_size;
    uint32_t raw_offset;
    uint32_t relocations, line_numbers;
    uint16_t relocation_count, line_number_count;
    uint32_t characteristics;  // 0x20000000 execute, 0x40000000 read, 0x80000000 write
};
struct PeImportDescriptor {
    uint32_t lookup_rva;  // names or ordinals; 0: use address_rva's original contents
    uint32_t time_stamp;
    uint32_t forwarder_chain;
    uint32_t name_rva;
    uint32_t address_rva;  // the table the loader fills
};
