// Shared file handling of the host tools (zx0pack, eimgpack, picture_dump, songc,
// modrender, kdx_capture) and of the tests that read or write files. Single-threaded:
// each call runs on the caller's thread and keeps no state.
//
// Reads take regular files only (a directory, FIFO or device is refused without
// blocking) and refuse anything above a cap the calling tool names.
//
// Writes follow the output path's links to the file they lead to and write a temporary
// file beside that file, which is renamed onto it only when all of it is written (every
// write and the close checked): after a failure nothing is left, and a link stays a link
// to the new file. An existing file keeps its mode. What is not a regular file (/dev/null,
// /dev/full, a FIFO) and whatever a path under /dev or /proc leads to (/dev/stdout,
// /dev/fd/N: a pipe, a terminal, a file the shell opened) is written in place, streamed,
// and nothing is ever created or renamed there. A FIFO waits 2 s at most for its reader.
// Binary data is not written to a terminal. "-" is refused: the tools print their
// reports on standard output, which would mix with the data (/dev/stdout still names it
// for whoever wants that).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole of path into *bytes; false with a one-line reason in *error (naming the path)
// when it cannot be opened, is not a regular file, holds more than cap bytes or fails to read.
bool read_file(const std::string& path, size_t cap, std::vector<uint8_t>* bytes, std::string* error);

// Whether an output at path could be made (a regular file in a writable folder, or an
// existing device or FIFO), for tools that work long before they write; false with
// a one-line reason in *error. write_file still checks everything itself.
bool output_possible(const std::string& path, std::string* error);

// size bytes at path as described above; false with a one-line reason in *error.
bool write_file(const std::string& path, const void* data, size_t size, std::string* error);
// The same for text (a source file), which a terminal may take.
bool write_text_file(const std::string& path, const std::string& text, std::string* error);

// An output written in pieces (modrender streams its sound): the same temporary file,
// checks and in-place cases as write_file. output_write is false from the first failure
// on (later calls write nothing); output_finish closes and, when every write went
// through, renames into place, otherwise removes the temporary file and names the first
// failure in *error; output_abort gives an output up and leaves nothing behind.
struct ToolOutput {
    std::string path;    // as the caller named it, for messages
    std::string target;  // the file path leads to, renamed onto from temp
    std::string temp;
    int fd = -1;
    bool in_place = false;
    bool allow_terminal = false;  // set before output_open for text
    int error_number = 0;         // the first failure, 0 while all is well
};
bool output_open(ToolOutput* out, const std::string& path, std::string* error);
bool output_write(ToolOutput* out, const void* data, size_t size);
bool output_finish(ToolOutput* out, std::string* error);
// Standard output as such an output, for a tool that sends its own reports elsewhere
// (modrender, whose progress goes to stderr); written in place, never renamed. A
// terminal is refused; output_stdout_possible says so before any work.
bool output_open_stdout(ToolOutput* out, std::string* error);
bool output_stdout_possible(std::string* error);
void output_abort(ToolOutput* out);

// A PNG of w x h pixels from RGBA rows (stride w x 4); alpha false stores RGB only.
// compression -1 keeps libpng's default level.
bool write_png(const std::string& path, const uint8_t* rgba, int w, int h, bool alpha, int compression,
               std::string* error);
// The same PNG into *png instead of a file; false with a one-line reason in *error.
bool encode_png(const uint8_t* rgba, int w, int h, bool alpha, int compression, std::vector<uint8_t>* png,
                std::string* error);

// 16-bit stereo PCM WAV of frames interleaved left/right sample pairs at rate.
bool write_wav(const std::string& path, const int16_t* samples, size_t frames, uint32_t rate, std::string* error);
// The 44-byte header of such a file; false when frames is more than the format's
// 32-bit sizes hold.
constexpr size_t wav_header_bytes = 44;
constexpr size_t wav_max_frames = (0xFFFFFFFFu - 36) / 4;
bool wav_header(size_t frames, uint32_t rate, uint8_t header[wav_header_bytes]);
