// The content block inside a finished program: a plain or packed (exepack) x86-64 ELF or
// PE32+ program, or the web site's content.bin, which is the block itself. Reading finds
// the block where the link put it (the last loaded segment or section, .kdxb) and the
// record that gives the show its size; replacing writes a block of any size there,
// grows or shrinks that segment or section, moves what follows it in the file, and
// updates the sizes the formats keep (the record, program and section headers, the
// image size, the PE checksum when it is set). A packed program is unpacked, changed and
// packed again behind its own stub. Memory only: the callers read and write the files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum ProgramForm : uint32_t { program_block, program_elf, program_pe };

struct ProgramContent {
    ProgramForm form = program_block;
    bool packed = false;         // behind an exepack stub
    std::vector<uint8_t> block;  // the content block it carries
};

// What bytes carries; false with a one-line reason (no prefix) when it is none of the
// forms above, has no content block, or the block or its record is damaged.
bool program_content(const std::vector<uint8_t>& bytes, ProgramContent* content, std::string* error);
// bytes with its content block replaced by block (checked with bundle_open first).
bool program_with_content(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& block,
                          std::vector<uint8_t>* out, std::string* error);
// "Linux program", "Windows program", "content block", with ", packed" when it is.
std::string program_form_name(const ProgramContent& content);
