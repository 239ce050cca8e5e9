// The front of a packed Linux executable: unpacks the program into an anonymous memory
// file and executes that file in this process, with the same arguments and environment,
// so the program's exit code is the process's exit code. Freestanding: raw system calls,
// no C library; exepack appends the packed program and fills exepack_payload.
// Any failure ends the process with exit code 1, the show's own failure code: a file
// shorter than its payload record says, packed bytes that fail their checksum, no memory
// file, no memory.
#include <cstdint>

#include "tools/exepack/exe_format.h"
#include "tools/exepack/stub_unpack.h"

extern "C" {
// in .data (it has a value), so that it lies in the file where exepack patches it
[[gnu::used]] ExepackPayload exepack_payload = {{exepack_magic[0], exepack_magic[1], exepack_magic[2], exepack_magic[3],
                                                 exepack_magic[4], exepack_magic[5], exepack_magic[6],
                                                 exepack_magic[7]},
                                                0,
                                                0,
                                                0,
                                                0};
[[noreturn]] void stub_main(const int64_t* stack);
}

// The kernel enters with the stack pointer at argc, followed by argv, a null, envp, a null.
asm(".globl stub_start\n"
    "stub_start:\n"
    "  mov %rsp, %rdi\n"
    "  and $-16, %rsp\n"
    "  call stub_main\n");

namespace {

enum : int64_t {
    sys_write = 1,
    sys_mmap = 9,
    sys_munmap = 11,
    sys_ftruncate = 77,
    sys_exit_group = 231,
    sys_memfd_create = 319,
    sys_execveat = 322,
};

int64_t sys(int64_t number, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0, int64_t f = 0) {
    register int64_t r10 asm("r10") = d;
    register int64_t r8 asm("r8") = e;
    register int64_t r9 asm("r9") = f;
    int64_t result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
}

int64_t address(const void* p) { return reinterpret_cast<int64_t>(p); }

}  // namespace

extern "C" [[noreturn]] void stub_main(const int64_t* stack) {
    const int64_t argc = stack[0];
    const int64_t* argv = stack + 1;
    const int64_t* envp = argv + argc + 1;
    const volatile ExepackPayload& payload = exepack_payload;
    const uint8_t* packed = reinterpret_cast<const uint8_t*>(&exepack_payload) + payload.packed_offset;
    const uint32_t packed_size = payload.packed_size;
    const uint32_t size = payload.unpacked_size;

    constexpr int64_t mfd_cloexec = 1, prot_read_write = 3, map_shared = 1, at_empty_path = 0x1000;
    const int64_t fd = sys(sys_memfd_create, address("kdx_intro"), mfd_cloexec);
    // The packed bytes go through write first: where the file is shorter than the record
    // says, the kernel's copy from the missing pages fails with a short count instead of
    // this process taking SIGBUS. Then they must match the checksum before they decode.
    if (fd >= 0 && sys(sys_write, fd, address(packed), packed_size) == packed_size &&
        exepack_checksum(packed, packed_size, size) == payload.checksum && sys(sys_ftruncate, fd, size) == 0) {
        const int64_t image = sys(sys_mmap, 0, size, prot_read_write, map_shared, fd, 0);
        if (image > 0 || image < -4095) {
            stub_unpack(packed, reinterpret_cast<uint8_t*>(image));
            sys(sys_munmap, image, size);
            sys(sys_execveat, fd, address(""), address(argv), address(envp), at_empty_path);
        }
    }
    sys(sys_exit_group, 1);
    __builtin_unreachable();
}
