/*
 * Packs generated data with the optimal and the greedy encoder, unpacks the result with the
 * stream_unpack of the assets code and compares it with the input. The inputs come from generators
 * with fixed seeds, so a failing case can be repeated exactly. A stream has to unpack correctly
 * before its size is judged, since a short but wrong stream proves nothing. Further tests cover
 * the largest match offset, the encoder's memory use, measured in a child process, and the
 * command-line tool, run through the shell on files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "assets/assets.h"
#include "tools/common/tool_io.h"
#include "tools/zx0pack/zx0pack.h"

namespace {

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    // The standard fixes the output of mt19937 for a given seed, so the same n and seed give the
    // same bytes on every platform.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

// Words and runs with noise: matches of many lengths and offsets, repeats of the last offset.
std::vector<uint8_t> structured_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> words = {"C-2 01C40 ", "--- 00000 ", "pattern ", "kdx", "\x00\x00\x00\x00", "ab"};
    std::vector<uint8_t> v;
    while (v.size() < n) {
        // Draws 0 to 5 index the word table, so the bound 6 must follow its length; 6 and 7 add a
        // noise byte; 8 and 9 copy earlier data, or add nothing while v holds 16 bytes or fewer.
        const uint32_t pick = rng() % 10;
        if (pick < 6) {
            const std::string& w = words[pick];
            v.insert(v.end(), w.begin(), w.end());
        } else if (pick < 8) {
            v.push_back(uint8_t(rng()));
        } else if (v.size() > 16) {
            const size_t back = 1 + rng() % std::min<size_t>(v.size(), 40000);  // some beyond the offset limit
            const size_t len = 2 + rng() % 300;
            // v.size() grows with each byte, so the source moves along and may run into the copy
            // itself: with back 1 and len 5 the last byte is repeated five times.
            for (size_t i = 0; i < len; ++i) v.push_back(v[v.size() - back]);
        }
    }
    // The last word or copy may run past n, so the surplus is cut off.
    v.resize(n);
    return v;
}

bool round_trips(const std::vector<uint8_t>& data, const std::vector<uint8_t>& packed) {
    uint8_t* block = nullptr;
    if (!stream_unpack(packed.data(), uint32_t(packed.size()), &block, uint32_t(data.size()))) return false;
    // This reads data.size() bytes from the block, so it has to come before mem_free.
    const bool same = std::equal(data.begin(), data.end(), block);
    mem_free(block);
    return same;
}

TEST(Zx0Pack, RoundTripsAndBeatsGreedy) {
    // structured_bytes can reach back no further than what it has written, so just the two largest
    // sizes let its copies come from up to 40000 bytes away.
    const size_t sizes[] = {1, 2, 3, 127, 128, 129, 255, 256, 257, 1000, 4097, 65536, 200000};
    for (size_t n : sizes) {
        const std::vector<std::vector<uint8_t>> inputs = {
            random_bytes(n, uint32_t(n)), structured_bytes(n, uint32_t(n) + 1), std::vector<uint8_t>(n, 0x55)};
        for (size_t k = 0; k < inputs.size(); ++k) {
            const std::vector<uint8_t>& data = inputs[k];
            const std::vector<uint8_t> packed = zx0pack_compress(data.data(), data.size());
            ASSERT_TRUE(round_trips(data, packed)) << "size " << n << " input " << k;
            const std::vector<uint8_t> greedy = zx0pack_compress_greedy(data.data(), data.size());
            ASSERT_TRUE(round_trips(data, greedy)) << "size " << n << " input " << k;
            // Equal sizes are allowed, as both encoders may find the same parse, for instance on
            // an input of one byte.
            EXPECT_LE(packed.size(), greedy.size()) << "size " << n << " input " << k;
        }
    }
}

TEST(Zx0Pack, OffsetsAtTheLimit) {
    // the same random block again at the largest offset and one beyond it
    for (size_t distance : {size_t(zx0pack_max_offset), size_t(zx0pack_max_offset) + 1}) {
        std::vector<uint8_t> data = random_bytes(distance, 7);
        data.insert(data.end(), data.begin(), data.begin() + 64);
        const std::vector<uint8_t> packed = zx0pack_compress(data.data(), data.size());
        ASSERT_TRUE(round_trips(data, packed)) << distance;
        // Inside the limit, the 64 repeated bytes and all overhead must together cost less than 14
        // bytes, since the packed size has to be under distance + 64 - 50. One byte beyond the
        // limit, the stream just has to unpack correctly.
        if (distance == zx0pack_max_offset) {
            EXPECT_LT(packed.size(), data.size() - 50);  // the repeat was found
        }
    }
    EXPECT_TRUE(zx0pack_compress(nullptr, 0).empty());
}

// The parse keeps its states for a window of positions, not for the whole input: a 512 KiB
// input packs in a child process allowed 160 MiB more address space than it started with
// (an encoder that keeps every position's states needs about 350 MiB). Not under
// AddressSanitizer, whose shadow memory needs the address space.
#if !defined(__SANITIZE_ADDRESS__)
TEST(Zx0Pack, MemoryDoesNotGrowWithTheInput) {
    // Built before the fork, so the input is already part of the address space the child measures
    // and does not use up its allowance.
    const std::vector<uint8_t> data = structured_bytes(size_t(1) << 19, 11);
    // The limit is set in a child so that the test process keeps its own address space for the
    // tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        FILE* f = std::fopen("/proc/self/statm", "r");
        if (f == nullptr || std::fscanf(f, "%ld", &pages) != 1) _exit(2);
        std::fclose(f);
        // The first field of statm is the total program size in pages. With 2000 pages of 4096
        // bytes the limit would be 8192000 + 167772160 = 175964160 bytes.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(160) << 20);
        const rlimit cap = {limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
        try {
            const std::vector<uint8_t> packed = zx0pack_compress(data.data(), data.size());
            // _exit ends the child at once, without running the exit handlers and buffered output
            // it inherited from the test process.
            _exit(round_trips(data, packed) ? 0 : 3);
        } catch (const std::bad_alloc&) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this check must come before WEXITSTATUS is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit set, 3: wrong stream, 4: out of memory";
}
#endif

// The command line tool: one-line errors and exit code 1 on bad input.
TEST(Zx0PackTool, BadInputFailsCleanly) {
    const std::string tool = std::string(KDX_BINARY_DIR) + "/bin/zx0pack";
    if (!std::ifstream(tool)) GTEST_SKIP() << "zx0pack not built";
    char dir_template[] = "/tmp/kdx_zx0pack_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string garbage = dir + "/zx0pack_garbage.bin", text = dir + "/zx0pack_text.bin";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the tool starts.
    std::ofstream(garbage, std::ios::binary) << "not a stream at all";
    std::ofstream(text, std::ios::binary) << "hello hello hello hello";
    auto run = [](const std::string& args) {
        const int status = std::system((args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(tool + " -d " + garbage + " " + dir + "/out.bin 100"), 1);
    EXPECT_EQ(run(tool + " " + dir + "/missing.bin " + dir + "/out.bin"), 1);
    EXPECT_EQ(run(tool + " " + text + " " + dir + "/text.zx0"), 0);
    // The text is 23 bytes long, four words of 5 and three spaces. The stream unpacks with that
    // size, and the next line expects a refusal when 22 is given for the same stream.
    EXPECT_EQ(run(tool + " -d " + dir + "/text.zx0 " + dir + "/text.out 23"), 0);
    EXPECT_EQ(run(tool + " -d " + dir + "/text.zx0 " + dir + "/text.out 22"), 1);
    std::vector<uint8_t> back;
    std::string error;
    // The refused run above named the same output file, so this also checks that it left the
    // earlier result intact.
    EXPECT_TRUE(read_file(dir + "/text.out", 64, &back, &error)) << error;
    EXPECT_EQ(std::string(back.begin(), back.end()), "hello hello hello hello");
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
