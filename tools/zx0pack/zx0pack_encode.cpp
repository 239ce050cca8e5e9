// Encoder for the packed stream.
//
// Bitstream (what stream_unpack reads): blocks of three kinds, the first a
// literal run. A literal run is followed by a last-offset copy (bit 0) or a
// new-offset copy (bit 1); either copy is followed by a literal run (bit 0) or a
// new-offset copy (bit 1). Lengths are interlaced Elias gamma codes; a new
// offset is an inverted gamma of its high part plus one byte whose low bit is
// the first bit of the length code. The end marker is the new-offset high part 256.
//
// Parse: a forward dynamic programme over positions whose states are (block
// kind class, last offset): "after a copy" states can start a literal run,
// "after a literal" states (kept per run length too) can repeat their last
// offset, both can take a new offset. Costs are exact bit counts. New-offset candidates come from a hash
// chain match finder (2-byte keys, depth 96, offsets up to 32640): the 8 nearest
// matching offsets, and beyond them those that reach a longer match, each with
// every length from 2 up (to 96, then only its longest). Per position and class the
// states within prune_margin bits of the best are kept (at most max_states).
//
// Memory: the match finder's chains and the states still ahead of the parse live in rings
// of a window each, and the arena of states made so far is swept now and then of the paths
// no pending state leads back to. What the sweep keeps grows with the paths still open:
// about 6 bytes per input byte on noise, 51 on a run of zeros.
#include "tools/zx0pack/zx0pack.h"

#include <algorithm>

namespace {

constexpr uint32_t chain_depth = 96;
constexpr uint32_t every_offset_depth = 8;  // the nearest chain entries count with every length
constexpr uint32_t compare_limit = 4096;    // longest match length measured
constexpr uint32_t enumerate_limit = 96;    // every length up to this, then only the longest
constexpr uint32_t prune_margin = 32;       // bits; a repeat saves at most ~23 bits over a new copy
constexpr size_t max_states = 16;

uint32_t gamma_bits(uint32_t v) {
    uint32_t bits = 1;
    while (v > 1) {
        bits += 2;
        v >>= 1;
    }
    return bits;
}

uint32_t offset_high(uint32_t offset) { return (offset - 1) / 128 + 1; }

enum Kind : uint8_t { kind_start, kind_literal, kind_repeat, kind_new };

struct State {
    uint32_t cost;
    uint32_t offset;  // last offset after this block
    int32_t prev;     // arena index of the state this block follows
    uint32_t length;  // length of this block
    Kind kind;
};

bool after_literal(const State& s) { return s.kind == kind_literal; }

// Adds a state arriving at a position, keeping the cheapest per (class, offset)
// and, after a literal, per run length too: a longer run pays fewer gamma bits
// as it grows, so a cheaper short run does not make it useless.
void relax(std::vector<State>& at, const State& s) {
    for (State& e : at) {
        if (e.offset == s.offset && after_literal(e) == after_literal(s) &&
            (!after_literal(s) || e.length == s.length)) {
            if (s.cost < e.cost) e = s;
            return;
        }
    }
    at.push_back(s);
}

struct Candidate {
    uint32_t offset;
    uint32_t length;
};

struct BitWriter {
    std::vector<uint8_t> out;
    size_t bit_index = 0;
    uint32_t mask = 0;

    void bit(uint32_t b) {
        if (mask == 0) {
            bit_index = out.size();
            out.push_back(0);
            mask = 0x80;
        }
        if (b != 0) out[bit_index] |= uint8_t(mask);
        mask >>= 1;
    }
    // Bits of the interlaced gamma code of v (v >= 1), inverted data bits when asked.
    static std::vector<uint8_t> gamma(uint32_t v, uint32_t inverted) {
        std::vector<uint8_t> bits;
        int top = 31;
        while (top > 0 && ((v >> top) & 1u) == 0) --top;
        for (int k = top - 1; k >= 0; --k) {
            bits.push_back(0);
            bits.push_back(uint8_t(((v >> k) & 1u) ^ inverted));
        }
        bits.push_back(1);
        return bits;
    }
    void put_gamma(uint32_t v, uint32_t inverted) {
        for (uint8_t b : gamma(v, inverted)) bit(b);
    }
};

uint32_t match_length(const uint8_t* data, size_t size, size_t pos, uint32_t offset, uint32_t limit,
                      uint32_t known = 0) {
    uint32_t n = known;
    const uint32_t cap = uint32_t(std::min<size_t>(size - pos, limit));
    while (n < cap && data[pos + n] == data[pos + n - offset]) ++n;
    return n;
}

// Match lengths measured at the previous position for the same offset give the
// next one less one byte, so long runs are not compared again at every position.
struct LengthCache {
    struct Entry {
        uint32_t offset;
        size_t pos;
        uint32_t length;
    };
    std::vector<Entry> entries = std::vector<Entry>(4096, Entry{0, SIZE_MAX, 0});

    uint32_t get(const uint8_t* data, size_t size, size_t pos, uint32_t offset) {
        Entry& e = entries[offset & 4095u];
        if (e.offset == offset && e.pos == pos) return e.length;
        const uint32_t known = e.offset == offset && e.pos + 1 == pos && e.length > 0 ? e.length - 1 : 0;
        const uint32_t n = match_length(data, size, pos, offset, compare_limit, known);
        e = {offset, pos, n};
        return n;
    }
};

// The chains link each position to the previous one with the same 2-byte key. Only
// positions within the largest offset are ever followed, so the links live in a ring of
// window_size entries: the link of position j is overwritten at j + window_size, after
// every search that could still reach j.
constexpr size_t window_size = 32768;
static_assert(window_size > zx0pack_max_offset, "the ring must hold every position an offset reaches");

struct MatchFinder {
    const uint8_t* data;
    size_t size;
    std::vector<int64_t> head = std::vector<int64_t>(65536, -1);
    std::vector<int64_t> prev = std::vector<int64_t>(window_size, -1);
    LengthCache lengths;

    MatchFinder(const uint8_t* d, size_t n) : data(d), size(n) {}

    // Candidates at pos: every offset among the nearest chain entries, and beyond
    // them each offset that reaches a longer match than all nearer ones; then
    // inserts pos into the chains.
    void find(size_t pos, std::vector<Candidate>& found) {
        found.clear();
        if (pos + 1 >= size) return;
        const uint32_t key = uint32_t(data[pos]) << 8 | data[pos + 1];
        uint32_t best = 1;
        const uint32_t full = uint32_t(std::min<size_t>(size - pos, compare_limit));
        uint32_t depth = 0;
        for (int64_t j = head[key]; j >= 0 && depth < chain_depth; j = prev[size_t(j) % window_size], ++depth) {
            if (pos - size_t(j) > zx0pack_max_offset) break;
            const uint32_t offset = uint32_t(pos - size_t(j));
            if (depth >= every_offset_depth && data[size_t(j) + best] != data[pos + best] && best < full) continue;
            const uint32_t n = lengths.get(data, size, pos, offset);
            if (n > best || (n >= 2 && depth < every_offset_depth)) found.push_back({offset, n});
            if (n > best) {
                best = n;
                if (n >= full) break;
            }
        }
        prev[pos % window_size] = head[key];
        head[key] = int64_t(pos);
    }
};

struct Block {
    Kind kind;
    uint32_t length;
    uint32_t offset;
};

std::vector<uint8_t> emit(const uint8_t* data, const std::vector<Block>& blocks) {
    BitWriter w;
    size_t pos = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.kind == kind_literal) {
            w.put_gamma(b.length, 0);
            for (uint32_t k = 0; k < b.length; ++k) w.out.push_back(data[pos + k]);
        } else if (b.kind == kind_repeat) {
            w.put_gamma(b.length, 0);
        } else {
            w.put_gamma(offset_high(b.offset), 1);
            std::vector<uint8_t> len = BitWriter::gamma(b.length - 1, 0);
            w.out.push_back(uint8_t((127 - (b.offset - 1) % 128) << 1 | len[0]));
            for (size_t k = 1; k < len.size(); ++k) w.bit(len[k]);
        }
        pos += b.length;
        // selector: the next block is a new-offset copy (or the end marker) on 1
        const bool next_new = i + 1 == blocks.size() || blocks[i + 1].kind == kind_new;
        w.bit(next_new ? 1 : 0);
    }
    w.put_gamma(256, 1);
    return w.out;
}

}  // namespace

// The states that reach positions ahead of the parse: no block is longer than
// compare_limit, so a ring of that many positions (and one) holds them all.
constexpr size_t ahead_size = 8192;
static_assert(ahead_size > compare_limit, "a block must not wrap onto the position it starts at");

// Drops the arena states that no pending state leads back to (the paths the parse has
// given up), renumbering the rest in their order; the parse then goes on exactly as it
// would have. Called between positions, when the arena has grown well past what lived
// after the last call, so its cost stays in proportion to the states made.
void arena_collect(std::vector<State>& arena, std::vector<std::vector<State>>& pending) {
    std::vector<int32_t> renumber(arena.size(), -1);
    for (const std::vector<State>& at : pending) {
        for (const State& s : at) {
            for (int32_t k = s.prev; k >= 0 && renumber[size_t(k)] < 0; k = arena[size_t(k)].prev)
                renumber[size_t(k)] = 0;
        }
    }
    int32_t next = 0;
    for (size_t k = 0; k < arena.size(); ++k) {
        if (renumber[k] < 0) continue;
        renumber[k] = next;
        State moved = arena[k];
        if (moved.prev >= 0) moved.prev = renumber[size_t(moved.prev)];
        arena[size_t(next++)] = moved;
    }
    arena.resize(size_t(next));
    arena.shrink_to_fit();
    for (std::vector<State>& at : pending) {
        for (State& s : at) {
            if (s.prev >= 0) s.prev = renumber[size_t(s.prev)];
        }
    }
}

std::vector<uint8_t> zx0pack_compress(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return {};
    MatchFinder finder(data, size);
    std::vector<std::vector<State>> pending(ahead_size);
    auto pending_at = [&pending](size_t position) -> std::vector<State>& { return pending[position % ahead_size]; };
    std::vector<State> arena;
    size_t collect_at = size_t(1) << 18;  // arena states
    std::vector<int32_t> kept;
    std::vector<Candidate> found;
    std::vector<uint32_t> repeated;
    pending[0].push_back({0, 1, -1, 0, kind_start});
    int32_t final_state = -1;

    for (size_t p = 0; p <= size; ++p) {
        if (arena.size() >= collect_at) {
            arena_collect(arena, pending);
            collect_at = arena.size() + std::max(size_t(1) << 18, arena.size() / 2);
        }
        std::vector<State>& in = pending_at(p);
        kept.clear();
        for (int cls = 0; cls < 2; ++cls) {
            std::vector<State> group;
            for (const State& s : in) {
                if (int(after_literal(s)) == cls) group.push_back(s);
            }
            if (group.empty()) continue;
            // stable: equal costs keep the order they arrived in, the same with every C++ library
            std::stable_sort(group.begin(), group.end(),
                             [](const State& a, const State& b) { return a.cost < b.cost; });
            const uint32_t limit = group.front().cost + prune_margin;
            for (size_t k = 0; k < group.size() && k < max_states && group[k].cost <= limit; ++k) {
                kept.push_back(int32_t(arena.size()));
                arena.push_back(group[k]);
            }
        }
        std::vector<State>().swap(in);
        if (kept.empty()) {
            finder.find(p, found);
            continue;
        }
        int32_t best = kept.front();
        for (int32_t k : kept) {
            if (arena[size_t(k)].cost < arena[size_t(best)].cost) best = k;
        }
        if (p == size) {
            final_state = best;
            break;
        }
        repeated.clear();
        for (int32_t k : kept) {
            const State s = arena[size_t(k)];
            if (after_literal(s)) {
                relax(pending_at(p + 1), {s.cost + 8 + gamma_bits(s.length + 1) - gamma_bits(s.length), s.offset,
                                          s.prev, s.length + 1, kind_literal});
                // repeats do not depend on the run length: only the cheapest per offset
                const bool first = std::find(repeated.begin(), repeated.end(), s.offset) == repeated.end();
                if (first) repeated.push_back(s.offset);
                if (first && s.offset <= p) {
                    const uint32_t run = finder.lengths.get(data, size, p, s.offset);
                    for (uint32_t n = 1; n <= run; ++n) {
                        if (n > enumerate_limit && n != run) n = run;
                        relax(pending_at(p + n), {s.cost + gamma_bits(n) + 1, s.offset, k, n, kind_repeat});
                    }
                }
            } else {
                relax(pending_at(p + 1), {s.cost + 10, s.offset, k, 1, kind_literal});
            }
        }
        finder.find(p, found);
        const uint32_t base = arena[size_t(best)].cost;
        for (const Candidate& c : found) {
            const uint32_t fixed = base + gamma_bits(offset_high(c.offset)) + 8;
            for (uint32_t n = 2; n <= c.length; ++n) {
                if (n > enumerate_limit && n != c.length) n = c.length;
                relax(pending_at(p + n), {fixed + gamma_bits(n - 1), c.offset, best, n, kind_new});
            }
        }
    }
    if (final_state < 0) return {};

    std::vector<Block> blocks;
    for (int32_t k = final_state; k >= 0 && arena[size_t(k)].kind != kind_start; k = arena[size_t(k)].prev) {
        const State& s = arena[size_t(k)];
        blocks.push_back({s.kind, s.length, s.offset});
    }
    std::reverse(blocks.begin(), blocks.end());
    return emit(data, blocks);
}

std::vector<uint8_t> zx0pack_compress_greedy(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return {};
    MatchFinder finder(data, size);
    std::vector<Candidate> found;
    std::vector<Block> blocks;
    uint32_t last = 1;
    size_t p = 0;
    while (p < size) {
        const bool in_literal = !blocks.empty() && blocks.back().kind == kind_literal;
        uint32_t rep = in_literal && last <= p ? finder.lengths.get(data, size, p, last) : 0;
        finder.find(p, found);
        const Candidate* longest = nullptr;
        for (const Candidate& c : found) {
            if (longest == nullptr || c.length > longest->length) longest = &c;
        }
        if (p > 0 && rep >= 2 && (longest == nullptr || rep >= longest->length)) {
            blocks.push_back({kind_repeat, rep, last});
        } else if (longest != nullptr && longest->length >= 2 && p > 0) {
            blocks.push_back({kind_new, longest->length, longest->offset});
            last = longest->offset;
        } else {
            if (in_literal) {
                blocks.back().length++;
            } else {
                blocks.push_back({kind_literal, 1, last});
            }
            ++p;
            continue;
        }
        for (size_t k = 1; k < blocks.back().length; ++k) finder.find(p + k, found);
        p += blocks.back().length;
    }
    return emit(data, blocks);
}
