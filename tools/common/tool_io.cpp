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
#include <cstring>

namespace {

std::string reason(const std::string& what, const std::string& path, int error_number) {
    return what + " " + path + ": " + std::strerror(error_number);
}

}  // namespace

bool output_open(ToolOutput* out, const std::string& path, std::string* error) {
    out->path = path;
    if (path == "-") {
        *error = "cannot write to \"-\": name a file (standard output carries the tool's report)";
        return false;
    }
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        out->fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        out->in_place = true;
    } else {
        // unique per process and call: pid and a counter
        static unsigned counter = 0;
        out->temp = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        out->fd = open(out->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (out->error_number == 0 && !out->in_place && rename(out->temp.c_str(), out->path.c_str()) != 0)
        out->error_number = errno;
    if (out->error_number == 0) return true;
    if (!out->in_place) unlink(out->temp.c_str());
    *error = reason("cannot write", out->path, out->error_number);
    return false;
}

bool output_open_stdout(ToolOutput* out, std::string* error) {
    out->path = "standard output";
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
    if (path == "-") {
        *error = "cannot write to \"-\": name a file (standard output carries the tool's report)";
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot write " + path + ": it is a directory";
            return false;
        }
        if (!S_ISREG(st.st_mode)) return true;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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
