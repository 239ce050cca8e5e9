// Files of the host tools: checked reads with a cap, writes that leave nothing behind
// on failure, PNG through libpng and WAV. See tool_io.h.
#include "tools/common/tool_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string reason(const std::string& what, const std::string& path, int error_number) {
    return what + " " + path + ": " + std::strerror(error_number);
}

}  // namespace

namespace {

// How an output is made: written through the path as it stands (a device, a FIFO, a
// pipe or terminal named under /dev or /proc), or as a temporary file beside the file
// the path leads to, renamed onto it once complete.
struct OutputPlan {
    bool in_place = false;
    std::string target;   // the file the path leads to, its links followed (rename route)
    bool exists = false;  // target is a regular file already: its mode is kept
    mode_t mode = 0;
};

// /dev and /proc hold devices and the links to a process's descriptors (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N): what they name is written through, nothing is made there.
bool under_system_folder(const std::string& absolute) {
    return absolute.rfind("/dev/", 0) == 0 || absolute.rfind("/proc/", 0) == 0;
}

// path with its folder resolved to an absolute path without links (its last part kept).
bool resolve_folder(const std::string& path, std::string* out) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    *out = std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + name;
    std::free(real);
    return true;
}

bool plan_output(const std::string& path, OutputPlan* plan, std::string* error) {
    if (path == "-") {
        *error = "cannot write to \"-\": name a file (standard output carries the tool's report)";
        return false;
    }
    // follow the links one by one, as the kernel would, to the file they lead to
    std::string hop = path;
    for (int links = 0;; ++links) {
        std::string at;
        if (links > 40 || !resolve_folder(hop, &at)) {
            *error = reason("cannot write", path, links > 40 ? ELOOP : errno);
            return false;
        }
        if (under_system_folder(at)) {
            plan->in_place = true;
            return true;
        }
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = reason("cannot write", path, errno);
                return false;
            }
            plan->target = at;  // a new file (a dangling link's target, too)
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
            const ssize_t n = readlink(at.c_str(), link.data(), link.size());
            if (n < 0 || size_t(n) >= link.size()) {
                *error = reason("cannot write", path, n < 0 ? errno : ENAMETOOLONG);
                return false;
            }
            const std::string to(link.data(), size_t(n));
            hop = to[0] == '/' ? to : at.substr(0, at.rfind('/') + 1) + to;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot write " + path + ": it is a directory";
            return false;
        }
        plan->target = at;
        plan->in_place = !S_ISREG(st.st_mode);  // a FIFO or a device
        plan->exists = true;
        plan->mode = st.st_mode & 0777;
        return true;
    }
}

// How long an output FIFO may wait for its reader.
constexpr int fifo_wait_ms = 2000;

// Opens an existing device, FIFO or descriptor link for writing without creating
// anything; a FIFO gets fifo_wait_ms to find a reader instead of blocking for ever.
// path names it in messages.
int open_in_place(const std::string& file, const std::string& path, bool allow_terminal, std::string* error) {
    int fd = -1;
    for (int waited = 0;; waited += 20) {
        fd = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || waited >= fifo_wait_ms) break;
        usleep(20 * 1000);
    }
    if (fd < 0) {
        *error = errno == ENXIO ? "cannot write " + path + ": a FIFO with no reader (waited " +
                                      std::to_string(fifo_wait_ms / 1000) + " s)"
                                : reason("cannot write", path, errno);
        return -1;
    }
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        *error = reason("cannot write", path, errno);
        close(fd);
        return -1;
    }
    if (!allow_terminal && isatty(fd) == 1) {
        *error = "cannot write " + path + ": it is a terminal (redirect the output to a file or a pipe)";
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool output_open(ToolOutput* out, const std::string& path, std::string* error) {
    out->path = path;
    OutputPlan plan;
    if (!plan_output(path, &plan, error)) return false;
    out->in_place = plan.in_place;
    if (plan.in_place) {
        out->fd = open_in_place(plan.target.empty() ? path : plan.target, path, out->allow_terminal, error);
        return out->fd >= 0;
    }
    // beside the file the path leads to; unique per process and call: pid and a counter
    static unsigned counter = 0;
    out->target = plan.target;
    out->temp = plan.target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    out->fd = open(out->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out->fd >= 0 && plan.exists && fchmod(out->fd, plan.mode) != 0) {
        const int e = errno;
        output_abort(out);
        *error = reason("cannot write", path, e);
        return false;
    }
    if (out->fd < 0) {
        *error = reason("cannot write", path, errno);
        return false;
    }
    return true;
}

bool output_write(ToolOutput* out, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0 && out->error_number == 0) {
        const ssize_t n = write(out->fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out->error_number = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        size -= size_t(n);
    }
    return out->error_number == 0;
}

bool output_finish(ToolOutput* out, std::string* error) {
    if (close(out->fd) != 0 && out->error_number == 0) out->error_number = errno;
    out->fd = -1;
    if (out->error_number == 0 && !out->in_place && rename(out->temp.c_str(), out->target.c_str()) != 0)
        out->error_number = errno;
    if (out->error_number == 0) return true;
    if (!out->in_place) unlink(out->temp.c_str());
    *error = reason("cannot write", out->path, out->error_number);
    return false;
}

bool output_stdout_possible(std::string* error) {
    if (isatty(STDOUT_FILENO) != 1) return true;
    *error = "cannot write standard output: it is a terminal (redirect it to a file or a pipe)";
    return false;
}

bool output_open_stdout(ToolOutput* out, std::string* error) {
    out->path = "standard output";
    if (!out->allow_terminal && !output_stdout_possible(error)) return false;
    out->fd = dup(STDOUT_FILENO);  // the tool's own descriptor, closed (and checked) by output_finish
    out->in_place = true;
    if (out->fd < 0) {
        *error = reason("cannot write", out->path, errno);
        return false;
    }
    return true;
}

void output_abort(ToolOutput* out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    if (!out->in_place && !out->temp.empty()) unlink(out->temp.c_str());
}

namespace {

void png_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_on_warning(png_structp, png_const_charp) {}
void png_on_write(png_structp png, png_bytep data, size_t size) {
    if (!output_write(static_cast<ToolOutput*>(png_get_io_ptr(png)), data, size)) png_error(png, "write failed");
}
void png_on_append(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
void png_on_flush(png_structp) {}

// The libpng part, between setjmp and its error jumps: only plain values live here,
// so a jump out of a failed write skips no destructor.
bool png_encode(png_rw_ptr sink_write, void* sink, const uint8_t* rgba, int w, int h, bool alpha, int compression) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_on_error, png_on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, sink_write, png_on_flush);
    if (compression >= 0) png_set_compression_level(png, compression);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows keep their fourth byte; it is dropped
    for (int y = 0; y < h; ++y) png_write_row(png, rgba + size_t(y) * size_t(w) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void put_le(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

bool read_file(const std::string& path, size_t cap, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    // O_NONBLOCK: a FIFO without a writer must not hang the open; it is refused below
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = reason("cannot read", path, errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        *error = reason("cannot read", path, errno);
    } else if (S_ISDIR(st.st_mode)) {
        *error = "cannot read " + path + ": it is a directory";
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        const char* what = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                        : "not a regular file";
        *error = "cannot read " + path + ": it is " + what;
        ok = false;
    } else if (uint64_t(st.st_size) > cap) {
        *error = path + " is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(cap) +
                 " this tool reads";
        ok = false;
    }
    if (ok) {
        // read to cap + 1 so that a file still growing is caught as well
        bytes->resize(size_t(st.st_size) + 1);
        size_t have = 0;
        for (;;) {
            if (have == bytes->size()) {
                if (have > cap) break;
                bytes->resize(std::min(cap + 1, have * 2));
            }
            const ssize_t n = read(fd, bytes->data() + have, bytes->size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *error = reason("cannot read", path, errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            have += size_t(n);
        }
        if (ok && have > cap) {
            *error = path + " holds more than the " + std::to_string(cap) + " bytes this tool reads";
            ok = false;
        }
        bytes->resize(ok ? have : 0);
    }
    close(fd);
    return ok;
}

bool output_possible(const std::string& path, std::string* error) {
    OutputPlan plan;
    if (!plan_output(path, &plan, error)) return false;
    if (plan.in_place) return true;
    const std::string folder = plan.target.substr(0, std::max<size_t>(plan.target.rfind('/'), 1));
    if (access(folder.c_str(), W_OK) != 0) {
        *error = reason("cannot write", path, errno) + " (its folder " + folder + ")";
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string* error) {
    ToolOutput out;
    if (!output_open(&out, path, error)) return false;
    output_write(&out, data, size);
    return output_finish(&out, error);
}

bool write_text_file(const std::string& path, const std::string& text, std::string* error) {
    ToolOutput out;
    out.allow_terminal = true;
    if (!output_open(&out, path, error)) return false;
    output_write(&out, text.data(), text.size());
    return output_finish(&out, error);
}

bool write_png(const std::string& path, const uint8_t* rgba, int w, int h, bool alpha, int compression,
               std::string* error) {
    ToolOutput out;
    if (!output_open(&out, path, error)) return false;
    // a failure other than a write (libpng out of memory) still counts
    if (!png_encode(png_on_write, &out, rgba, w, h, alpha, compression) && out.error_number == 0)
        out.error_number = ENOMEM;
    return output_finish(&out, error);
}

bool encode_png(const uint8_t* rgba, int w, int h, bool alpha, int compression, std::vector<uint8_t>* png,
                std::string* error) {
    png->clear();
    if (png_encode(png_on_append, png, rgba, w, h, alpha, compression)) return true;
    png->clear();
    *error = "cannot encode a PNG of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
}

bool wav_header(size_t frames, uint32_t rate, uint8_t header[wav_header_bytes]) {
    if (frames > wav_max_frames) return false;
    const uint32_t data_bytes = static_cast<uint32_t>(frames * 4);
    const auto put = [&header](int at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(header, "RIFF", 4);
    put(4, 36 + data_bytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);  // PCM
    put(22, 2, 2);  // stereo
    put(24, rate, 4);
    put(28, rate * 4, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    put(40, data_bytes, 4);
    return true;
}

bool write_wav(const std::string& path, const int16_t* samples, size_t frames, uint32_t rate, std::string* error) {
    std::vector<uint8_t> bytes(wav_header_bytes);
    if (!wav_header(frames, rate, bytes.data())) {
        *error = "cannot write " + path + ": more sound than a WAV file holds";
        return false;
    }
    bytes.reserve(wav_header_bytes + frames * 4);
    for (size_t i = 0; i < frames * 2; ++i) put_le(&bytes, static_cast<uint16_t>(samples[i]), 2);
    return write_file(path, bytes.data(), bytes.size(), error);
}
