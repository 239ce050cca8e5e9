// kdx_remix --from DIR --out DIR [--song FILE] [--pictures DIR] [--texts FILE]
//     the programs of a finished release (DIR: kdx_intro, kdx_intro.exe, web/, plain/...)
//     written to OUT with new content: what is left out stays as the programs carry it
// kdx_remix --info PROGRAM...    what content each program (or site, or block) carries
// kdx_remix --hash PROGRAM...    the hash of that content, one "HASH  PROGRAM" line each
// kdx_remix --texts-of PROGRAM OUT.txt   its texts as a texts file, to edit and remix
// PROGRAM is a plain or packed kdx_intro or kdx_intro.exe, a site folder (its content.bin)
// or a content block. The work is remix.h's; this file reads and writes the files.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/common/tool_main.h"
#include "tools/remix/bundle_make.h"
#include "tools/remix/program.h"
#include "tools/remix/remix.h"

namespace {

// The cast comes before the shift so that the value is built as a size_t: 16 shifted by 20 bits is
// 16,777,216 bytes. The same cap holds for a program, a site's content.bin and each other site
// file that is copied.
constexpr size_t remix_max_program = size_t(16) << 20;
constexpr size_t remix_max_song = size_t(4) << 20;      // as songc --check
constexpr size_t remix_max_picture = size_t(16) << 20;  // as eimgpack
constexpr size_t remix_max_texts = size_t(1) << 20;     // as textc
// Compared with >, so a program of exactly 65,536 bytes is still within the limit and one of
// 65,537 is above it.
constexpr uint64_t remix_limit = 65536;

namespace fs = std::filesystem;

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder, without a reason given.
bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A program's bytes, or a site folder's content.bin; the size is the whole site's for a folder.
bool read_program(const std::string& path, std::vector<uint8_t>* bytes, uint64_t* size, std::string* error) {
    // Whatever is not a folder goes to read_file, a missing path too, so the reason for the
    // failure comes from there.
    if (!is_folder(path)) {
        if (!read_file(path, remix_max_program, bytes, error)) return false;
        *size = bytes->size();
        return true;
    }
    if (!read_file(path + "/content.bin", remix_max_program, bytes, error)) return false;
    *size = 0;
    // With an error code, a folder that cannot be listed gives an empty range instead of an
    // exception. Only regular files directly in the folder count, content.bin among them;
    // subfolders are not entered.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path, ec)) {
        if (e.is_regular_file(ec)) *size += uint64_t(e.file_size(ec));
    }
    return true;
}

// Stops at the first program that cannot be read or holds no valid content; the lines of the
// programs before it may already be printed.
int remix_report(int argc, char** argv, bool hash_only) {
    if (argc < 3) return usage_error("no PROGRAM");
    // Every argument is looked at before the first program is read, so a mistyped option gives a
    // usage error and not half a report.
    for (int i = 2; i < argc; ++i) {
        if (tool_is_option(argv[i])) return usage_error(std::string("unknown option ") + argv[i]);
    }
    for (int i = 2; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        uint64_t size = 0;
        std::string error;
        ProgramContent content;
        if (!read_program(argv[i], &bytes, &size, &error)) return fail(error);
        if (!program_content(bytes, &content, &error)) return fail(std::string(argv[i]) + ": " + error);
        const std::string hash = bundle_hash_text(content.block);
        if (hash_only) {
            std::printf("%s  %s\n", hash.c_str(), argv[i]);
            continue;
        }
        std::vector<BundlePart> parts;
        bundle_parts(content.block, &parts, &error);
        // The size held against the limit is the file as given, so a packed program counts with
        // its packed size, and a site with the sum of its files.
        std::printf("%s: %s, %s bytes (%s of %s)\n", argv[i],
                    is_folder(argv[i]) ? "site" : program_form_name(content).c_str(), remix_commas(size).c_str(),
                    size > remix_limit ? "above the limit" : "within the limit", remix_commas(remix_limit).c_str());
        std::printf("  content %s, %s bytes\n", hash.c_str(), remix_commas(content.block.size()).c_str());
        for (const BundlePart& p : parts)
            std::printf("  %-12s %-14s %8s bytes packed, %8s unpacked\n", p.name.c_str(),
                        bundle_kind_name(p.kind).c_str(), remix_commas(p.packed.size()).c_str(),
                        remix_commas(p.unpacked_size).c_str());
    }
    // Output is buffered, so a full disk or a closed pipe may only show at the flush; without this
    // check the run would report success.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

// The output file is written last, once the program has been read, its content found and the texts
// made, so an earlier failure leaves an existing file at that path untouched.
int remix_texts_of(const std::string& program, const std::string& out) {
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    std::string error, text;
    ProgramContent content;
    if (!read_program(program, &bytes, &size, &error)) return fail(error);
    if (!program_content(bytes, &content, &error)) return fail(program + ": " + error);
    if (!remix_texts_file(content.block, &text, &error)) return fail(program + ": " + error);
    if (!write_file(out, text.data(), text.size(), &error)) return fail(error);
    return 0;
}

// The pictures of a folder, as the build takes a KDX_PICTURES folder: font, splash and
// logo, each .png or .txt (both is a problem); other files get a warning.
bool read_pictures(const std::string& dir, RemixInputs* c, std::vector<std::string>* problems,
                   std::vector<std::string>* warnings) {
    // The comma operator adds the problem and then makes the returned value false.
    if (!is_folder(dir)) return problems->push_back("--pictures: no folder at " + dir), false;
    // Each role ties a base name to its slots in the caller's inputs. The pointers lead straight
    // into c, so the loop below fills the inputs without copying them back.
    struct Role {
        const char* name;
        bool* has;
        RemixFile* file;
    } roles[] = {{"font", &c->given[remix_font], &c->file[remix_font]},
                 {"splash", &c->given[remix_splash], &c->file[remix_splash]},
                 {"logo", &c->given[remix_logo], &c->file[remix_logo]}};
    bool ok = true;
    std::string used;
    // A role with a problem does not end the loop: the others are still read, so that one run
    // lists all that is wrong with the folder.
    for (const Role& r : roles) {
        const std::string base = dir + "/" + r.name;
        const bool png = is_file(base + ".png"), txt = is_file(base + ".txt");
        if (png && txt) {
            problems->push_back("both " + base + ".png and " + base + ".txt exist: keep the one to use");
            ok = false;
            continue;
        }
        // A missing picture is no problem. Its given flag stays false, which leaves the picture
        // the programs carry.
        if (!png && !txt) continue;
        r.file->name = base + (png ? ".png" : ".txt");
        std::string error;
        // An empty file may be read without a failure, so it is tested apart. The message is
        // read_file's reason when there is one, else that the file is empty.
        if (!read_file(r.file->name, remix_max_picture, &r.file->bytes, &error) || r.file->bytes.empty()) {
            problems->push_back(r.file->bytes.empty() && error.empty() ? r.file->name + " is empty" : error);
            ok = false;
            continue;
        }
        *r.has = true;
        // Grows into a list such as "font DIR/font.png, logo DIR/logo.txt", which the warnings
        // below quote.
        used += std::string(used.empty() ? "" : ", ") + r.name + " " + r.file->name;
    }
    std::error_code ec;
    // A second pass, after the roles, because each warning names the pictures in use and that list
    // has to be complete first. Subfolders and names starting with a dot pass silently.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file(ec) || name[0] == '.') continue;
        if (name == "font.png" || name == "font.txt" || name == "splash.png" || name == "splash.txt" ||
            name == "logo.png" || name == "logo.txt")
            continue;
        warnings->push_back("warning: " + e.path().string() +
                            " is not a picture kdx_remix reads (font, splash and logo, each .png or .txt); it uses: " +
                            (used.empty() ? "none" : used));
    }
    const bool any = c->given[remix_font] || c->given[remix_splash] || c->given[remix_logo];
    // Said only when no role failed. A folder whose one picture is unreadable already has its
    // problem in the list and would otherwise get a second, misleading one.
    if (!any && ok) problems->push_back(dir + " holds no font, splash or logo picture (.png or .txt)");
    return ok && any;
}

// The programs a release folder holds, by the names a release gives them.
const char* const release_names[] = {"kdx_intro", "kdx_intro.exe", "web", "plain/kdx_intro", "plain/kdx_intro.exe"};

// Works in stages: arguments, inputs, the release's programs, the remix in memory, then the files.
// Nothing is written before remix has succeeded for the whole set, so bad input cannot leave a
// half-made output folder.
int remix_run(int argc, char** argv) {
    std::string from, out, song, pictures, texts;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The option picks the string its value goes into. An empty string stands for "not given"
        // in all the tests that follow, the one for a repeated option included.
        std::string* value = a == "--from"       ? &from
                             : a == "--out"      ? &out
                             : a == "--song"     ? &song
                             : a == "--pictures" ? &pictures
                             : a == "--texts"    ? &texts
                                                 : nullptr;
        if (value == nullptr) return usage_error(tool_is_option(argv[i]) ? "unknown option " + a : "unexpected " + a);
        // A following option is not taken as the value, so "--song --texts FILE" complains about
        // --song instead of looking for a file of that name.
        if (i + 1 >= argc || tool_is_option(argv[i + 1])) return usage_error(a + " wants a value");
        if (!value->empty()) return usage_error(a + " given twice");
        *value = argv[++i];
    }
    if (from.empty() || out.empty()) return usage_error("--from and --out are both needed");
    std::error_code ec;
    // equivalent compares what the paths lead to, not their spelling, so a link or a trailing "/."
    // is caught as well. It needs existing paths, hence the test of out first.
    if (fs::exists(out, ec) && fs::equivalent(from, out, ec))
        return usage_error("--out is the --from folder: the remix writes beside the release, not over it");

    // the inputs, every problem at once
    RemixInputs content;
    RemixReport report;
    std::string error;
    // Reads one input file into its slot. A failure is added to the problems and the run goes on,
    // so that the next inputs are checked too; given ends up true only for a file that was read
    // and holds bytes.
    const auto take = [&](RemixInput input, const std::string& path, size_t cap) {
        content.file[input].name = path;
        content.given[input] = read_file(path, cap, &content.file[input].bytes, &error);
        if (!content.given[input]) {
            report.problems.push_back(error);
        } else if (content.file[input].bytes.empty()) {
            // no bytes would mean "back to the programs' own" to remix_content
            report.problems.push_back(path + " is empty");
            content.given[input] = false;
        }
    };
    if (!song.empty()) take(remix_song, song, remix_max_song);
    // The result can be dropped: each way read_pictures returns false has put a problem in the
    // list, and that list decides below whether remix runs.
    if (!pictures.empty()) read_pictures(pictures, &content, &report.problems, &report.warnings);
    if (!texts.empty()) take(remix_texts, texts, remix_max_texts);
    if (song.empty() && pictures.empty() && texts.empty())
        return usage_error("no --song, --pictures or --texts: nothing to put in");

    std::vector<RemixFile> programs, outputs;
    std::vector<std::string> site_files;  // the site's other files, copied as they are
    // The bytes of the site's files other than content.bin. They are not among the programs, so
    // remix has to be told their total separately.
    uint64_t site_extra = 0;
    for (const char* name : release_names) {
        const std::string path = from + "/" + name;
        RemixFile p;
        if (std::string(name) == "web") {
            if (!is_folder(path)) continue;
            // For the site only content.bin is remixed. A web folder without one is a problem
            // through read_file, while a release without a web folder is simply passed over.
            p.name = "web/content.bin";
            for (const auto& e : fs::directory_iterator(path, ec)) {
                const std::string file = e.path().filename().string();
                if (!e.is_regular_file(ec) || file == "content.bin") continue;
                site_files.push_back(file);
                site_extra += uint64_t(e.file_size(ec));
            }
        } else {
            // A release may hold any part of the listed names; the absent ones are skipped.
            if (!is_file(path)) continue;
            p.name = name;
        }
        if (!read_file(from + "/" + p.name, remix_max_program, &p.bytes, &error)) {
            report.problems.push_back(error);
            continue;
        }
        programs.push_back(std::move(p));
    }
    // A program that could not be read also leaves the list empty, but then its own problem is
    // there and this one would be wrong.
    if (programs.empty() && report.problems.empty())
        report.problems.push_back(from + " holds no kdx_intro, kdx_intro.exe or web/ (a release folder)");

    // remix is not called when an input or a program already had a problem, so it gets complete
    // data only.
    const bool done = report.problems.empty() && remix(programs, content, site_extra, &outputs, &report);
    if (!done) {
        for (const std::string& w : report.warnings) std::fprintf(stderr, "kdx_remix: %s\n", w.c_str());
        for (const std::string& p : report.problems) std::fprintf(stderr, "kdx_remix: %s\n", p.c_str());
        return tool_exit_failure;
    }

    // the outputs; after a failure none of this run's files is left (nor the folder, when
    // this run made it)
    std::vector<std::string> written;
    // Has to be asked before the first create_directories below, or undo could not tell a folder
    // this run made from one that was there before.
    const bool out_existed = fs::exists(out, ec);
    // The removals take an error code, so one that fails does not throw and the first reason still
    // reaches the user.
    auto undo = [&](const std::string& why) {
        for (const std::string& w : written) fs::remove(w, ec);
        if (!out_existed) fs::remove_all(out, ec);
        return fail(why);
    };
    for (const RemixFile& o : outputs) {
        const std::string path = out + "/" + o.name;
        // A name may hold a folder, as plain/kdx_intro does. The error code is not looked at here
        // because a folder that could not be made shows as a failure of write_file.
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (!write_file(path, o.bytes.data(), o.bytes.size(), &error)) return undo(error);
        written.push_back(path);
        // A newly written file does not get the original's mode by itself; copying it keeps a
        // Linux program executable. The same relative name serves in both folders. If the mode
        // cannot be read, the file keeps the one it was created with.
        const fs::perms mode = fs::status(from + "/" + o.name, ec).permissions();
        if (!ec) fs::permissions(path, mode, ec);
    }
    // Only the names were kept until now, so each file is read here and written before the next.
    // No folder is made: OUT/web has to exist already, from writing web/content.bin above.
    for (const std::string& f : site_files) {
        std::vector<uint8_t> bytes;
        if (!read_file(from + "/web/" + f, remix_max_program, &bytes, &error)) return undo(error);
        if (!write_file(out + "/web/" + f, bytes.data(), bytes.size(), &error)) return undo(error);
        written.push_back(out + "/web/" + f);
    }
    // what the outputs are, once they are there
    for (const std::string& w : report.warnings) std::fprintf(stderr, "kdx_remix: %s\n", w.c_str());
    for (const std::string& s : report.sizes) std::printf("%s/%s\n", out.c_str(), s.c_str());
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

// The mode counts only as the first argument. Anything else goes to remix_run, which starts again
// at that argument and refuses an option it does not know.
int remix_main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--info" || mode == "--hash") return remix_report(argc, argv, mode == "--hash");
    if (mode == "--texts-of") {
        // Moving the arguments on by one puts the mode where the program's name would be, so the
        // check sees just PROGRAM and OUT.txt.
        if (!tool_plain_arguments(argc - 1, argv + 1, 2)) return usage_error_arguments(argc, argv, 2, {"--texts-of"});
        return remix_texts_of(argv[2], argv[3]);
    }
    return remix_run(argc, argv);
}

// The 65,536 in this text is typed by hand and has to follow remix_limit if that changes.
const ToolInfo remix_info = {
    "kdx_remix",
    "kdx_remix --from DIR --out DIR [--song FILE] [--pictures DIR] [--texts FILE]\n"
    "kdx_remix --info PROGRAM...\nkdx_remix --hash PROGRAM...\nkdx_remix --texts-of PROGRAM OUT.txt",
    "Makes a finished release's programs carry new content, without a compiler: DIR's\n"
    "kdx_intro, kdx_intro.exe, web/ and plain/ programs, plain or packed, are written to OUT\n"
    "with the song (a tracker's module, or a song source .song), the pictures (a folder of\n"
    "font, splash and logo, each .png or .txt) and the texts given; what is left out stays\n"
    "as the programs carry it. Every input is checked as the build checks it (songc --check,\n"
    "eimgpack --as, textc), every problem on a line of its own; each output's size is\n"
    "printed against the 65,536 bytes of a 64k intro, with a warning for each one above.\n"
    "  --info      the form, size, content hash and parts of each PROGRAM (a plain or packed\n"
    "              program, a site folder or a content block)\n"
    "  --hash      \"HASH  PROGRAM\" lines, equal for programs of the same content\n"
    "  --texts-of  the texts PROGRAM carries, as a texts file to edit and give to --texts\n"};

}  // namespace

int main(int argc, char** argv) { return tool_run(remix_info, argc, argv, remix_main); }
