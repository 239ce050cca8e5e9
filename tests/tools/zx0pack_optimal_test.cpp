// The optimal parse against an exhaustive one on small inputs: every offset,
// every length, every run, no pruning. The encoder can never beat it (that would
// mean its bit accounting is wrong); its bounded candidates keep it equal on most
// inputs and within two bytes on the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tools/zx0pack/zx0pack.h"

namespace {

uint32_t gamma_bits(uint32_t v) {
    uint32_t bits = 1;
    for (; v > 1; v >>= 1) bits += 2;
    return bits;
}

// Smallest stream size in bytes over all parses.
size_t exhaustive_size(const std::vector<uint8_t>& d) {
    const int n = int(d.size());
    const uint32_t inf = 1u << 30;
    // after_copy[p][o], after_literal[p][o]: cheapest bits to have p bytes out with last offset o
    std::vector<std::vector<uint32_t>> after_copy(n + 1, std::vector<uint32_t>(n + 2, inf)), after_literal = after_copy;
    std::vector<uint32_t> best(n + 1, inf);
    after_copy[0][1] = 0;
    for (int p = 0; p <= n; ++p) {
        for (int o = 1; p > 0 && o <= n; ++o) {
            for (int j = 0; j < p; ++j) {
                if (after_copy[j][o] < inf) {
                    after_literal[p][o] =
                        std::min(after_literal[p][o], after_copy[j][o] + gamma_bits(p - j) + 8 * (p - j) + 1);
                }
            }
        }
        for (int o = 1; o <= n; ++o) best[p] = std::min({best[p], after_copy[p][o], after_literal[p][o]});
        if (p == n) break;
        for (int o = 1; o <= p; ++o) {
            int run = 0;
            while (p + run < n && d[p + run] == d[p + run - o]) ++run;
            for (int len = 1; len <= run; ++len) {
                if (after_literal[p][o] < inf) {
                    after_copy[p + len][o] =
                        std::min(after_copy[p + len][o], after_literal[p][o] + gamma_bits(len) + 1);
                }
                if (len >= 2) {
                    after_copy[p + len][o] = std::min(after_copy[p + len][o], best[p] + gamma_bits((o - 1) / 128 + 1) +
                                                                                  8 + gamma_bits(len - 1));
                }
            }
        }
    }
    return (best[n] + 17 + 7) / 8;  // the end marker is 1 + 17 bits; the selector is counted with each block
}

TEST(Zx0PackOptimal, CloseToTheExhaustiveParse) {
    size_t equal = 0;
    for (uint32_t seed = 0; seed < 100; ++seed) {
        std::mt19937 rng(seed);
        const size_t n = 20 + rng() % 180;
        const uint32_t alphabet = 2 + rng() % 6;
        std::vector<uint8_t> d;
        while (d.size() < n) {
            if (d.size() < 4 || rng() % 4 == 0) {
                d.push_back(uint8_t('a' + rng() % alphabet));
            } else {
                const size_t back = 1 + rng() % d.size(), len = 1 + rng() % 8;
                for (size_t i = 0; i < len; ++i) d.push_back(d[d.size() - back]);
            }
        }
        d.resize(n);
        const size_t exact = exhaustive_size(d);
        const size_t packed = zx0pack_compress(d.data(), d.size()).size();
        EXPECT_GE(packed, exact) << "seed " << seed;
        EXPECT_LE(packed, exact + 2) << "seed " << seed;
        equal += packed == exact;
    }
    EXPECT_GE(equal, 85u);
}

}  // namespace
