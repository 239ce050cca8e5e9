// The front of a packed Windows executable: unpacks the program, maps its image in this
// process as the system's loader would (headers and sections at their addresses, base
// relocations when its preferred base is taken, imports through LoadLibraryA and
// GetProcAddress, section protections) and calls its entry point, which ends the process
// itself. Freestanding: no C library and no system headers; the few kernel32 functions
// are declared here. exepack appends the packed program and fills exepack_payload, and
// refuses programs this does not map (thread-local storage). Any failure ends the
// process with exit code 1, the show's own failure code: packed bytes that fail their
// checksum, no memory, a base taken and no relocations, an import not found.
#include <cstdint>

#include "tools/exepack/exe_format.h"
#include "tools/exepack/stub_unpack.h"

extern "C" {
__declspec(dllimport) void* LoadLibraryA(const char* name);
__declspec(dllimport) void* GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* VirtualAlloc(void* address, uint64_t size, uint32_t type, uint32_t protection);
__declspec(dllimport) int VirtualProtect(void* address, uint64_t size, uint32_t protection, uint32_t* old);
[[noreturn]] __declspec(dllimport) void ExitProcess(uint32_t code);

// in .text (the linker merges .text$ sections into it): the stub only reads it, and a
// section of its own would take a whole file alignment unit (512 bytes)
[[gnu::used, gnu::section(".text$payload")]] const ExepackPayload exepack_payload = {
    {exepack_magic[0], exepack_magic[1], exepack_magic[2], exepack_magic[3], exepack_magic[4], exepack_magic[5],
     exepack_magic[6], exepack_magic[7]},
    0,
    0,
    0,
    0};
[[noreturn]] void stub_start();
}

namespace {

enum : uint32_t {
    mem_commit_reserve = 0x3000,
    page_readonly = 0x02,
    page_readwrite = 0x04,
    page_execute_read = 0x20,
    page_execute_readwrite = 0x40,
    section_execute = 0x20000000,
    section_write = 0x80000000,
    reloc_dir64 = 10,
};

template <typename T>
T* at(uint8_t* base, uint64_t offset) {
    return reinterpret_cast<T*>(base + offset);
}

void copy_bytes(uint8_t* to, const uint8_t* from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
}

[[noreturn]] void fail() { ExitProcess(1); }

uint32_t protection_of(uint32_t characteristics) {
    const bool execute = (characteristics & section_execute) != 0, write = (characteristics & section_write) != 0;
    if (execute) return write ? page_execute_readwrite : page_execute_read;
    return write ? page_readwrite : page_readonly;
}

}  // namespace

extern "C" [[noreturn]] void stub_start() {
    const volatile ExepackPayload& payload = exepack_payload;
    const uint8_t* packed = reinterpret_cast<const uint8_t*>(&exepack_payload) + payload.packed_offset;
    // A damaged or cut-off file (the loader maps a section's missing tail as zeros) fails
    // the checksum before anything decodes.
    if (exepack_checksum(packed, payload.packed_size, payload.unpacked_size) != payload.checksum) fail();
    uint8_t* file =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, payload.unpacked_size, mem_commit_reserve, page_readwrite));
    if (file == nullptr) fail();
    stub_unpack(packed, file);

    const PeFileHeader* header = at<PeFileHeader>(file, *at<uint32_t>(file, 0x3C) + 4);
    const PeOptionalHeader64* optional = reinterpret_cast<const PeOptionalHeader64*>(header + 1);
    const PeSection* sections =
        reinterpret_cast<const PeSection*>(reinterpret_cast<const uint8_t*>(optional) + header->optional_header_size);
    const PeDataDirectory& relocations = optional->directories[pe_dir_reloc];

    uint8_t* image = static_cast<uint8_t*>(VirtualAlloc(reinterpret_cast<void*>(optional->image_base),
                                                        optional->image_size, mem_commit_reserve, page_readwrite));
    if (image == nullptr && relocations.size != 0)
        image = static_cast<uint8_t*>(VirtualAlloc(nullptr, optional->image_size, mem_commit_reserve, page_readwrite));
    if (image == nullptr) fail();
    copy_bytes(image, file, optional->headers_size);
    for (uint32_t i = 0; i < header->section_count; ++i) {
        const PeSection& s = sections[i];
        const uint32_t n = s.virtual_size != 0 && s.virtual_size < s.raw_size ? s.virtual_size : s.raw_size;
        copy_bytes(image + s.rva, file + s.raw_offset, n);  // the rest is zero, as allocated
    }

    const uint64_t delta = reinterpret_cast<uint64_t>(image) - optional->image_base;
    if (delta != 0) {
        for (uint32_t done = 0; done < relocations.size;) {
            const uint32_t page = *at<uint32_t>(image, relocations.rva + done);
            const uint32_t block = *at<uint32_t>(image, relocations.rva + done + 4);
            if (block < 8) fail();
            const uint16_t* entries = at<uint16_t>(image, relocations.rva + done + 8);
            for (uint32_t k = 0; k < (block - 8) / 2; ++k) {
                if (entries[k] >> 12 == reloc_dir64) *at<uint64_t>(image, page + (entries[k] & 0xFFF)) += delta;
            }
            done += block;
        }
    }

    const PeDataDirectory& imports = optional->directories[pe_dir_import];
    for (const PeImportDescriptor* d = at<PeImportDescriptor>(image, imports.rva);
         imports.size != 0 && d->name_rva != 0; ++d) {
        void* module = LoadLibraryA(at<const char>(image, d->name_rva));
        if (module == nullptr) fail();
        const uint64_t* names = at<uint64_t>(image, d->lookup_rva != 0 ? d->lookup_rva : d->address_rva);
        uint64_t* slots = at<uint64_t>(image, d->address_rva);
        for (; *names != 0; ++names, ++slots) {
            const uint64_t name = *names;
            const char* symbol = name >> 63 != 0 ? reinterpret_cast<const char*>(name & 0xFFFF)  // by ordinal
                                                 : at<const char>(image, uint32_t(name) + 2);    // past the hint
            void* function = GetProcAddress(module, symbol);
            if (function == nullptr) fail();
            *slots = reinterpret_cast<uint64_t>(function);
        }
    }

    uint32_t old = 0;
    VirtualProtect(image, optional->headers_size, page_readonly, &old);
    for (uint32_t i = 0; i < header->section_count; ++i) {
        const PeSection& s = sections[i];
        if (s.virtual_size != 0) VirtualProtect(image + s.rva, s.virtual_size, protection_of(s.characteristics), &old);
    }
    reinterpret_cast<void (*)()>(image + optional->entry_rva)();
    ExitProcess(0);
}
