// The show's own song: it compiles from its source, the program's start-up synthesises
// the same module from the stored recipes, the player loads it, its sync cells are where
// the pictures expect them, one whole pass renders cleanly without wearing down a
// sample, and its arc holds (a break that varies, a last third above the theme).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "player/player_internal.h"
#include "songc.h"
#include "sound/render.h"
#include "tools/common/tool_io.h"
#include "voicechip/paula.h"

namespace {

const std::string source_path = std::string(KDX_SOURCE_DIR) + "/content/song/kdx_intro.song";

std::string source_text() {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_file(source_path, size_t(1) << 20, &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> compiled() {
    std::vector<uint8_t> m;
    std::string error;
    EXPECT_TRUE(songc_compile(source_text(), source_path, &m, &error)) << error;
    return m;
}

TEST(BuiltinSong, CompilesSmallAndTheStartUpSynthesisesTheSameBytes) {
    const std::vector<uint8_t> m = compiled();
    ASSERT_GT(m.size(), 2108u);
    EXPECT_LT(m.size(), 60000u);
    EXPECT_EQ(std::string((const char*)&m[1080], 4), "M.K.");
    std::vector<uint8_t> built;
    std::string error;
    if (read_file(std::string(KDX_BINARY_DIR) + "/content/song.mod", size_t(1) << 20, &built, &error)) {
        EXPECT_EQ(built, m) << "content/song.mod is stale";
    }
    // the program stores the recipe form and its start-up synthesises the module from it
    SongcSong* song = new SongcSong();
    ASSERT_TRUE(songc_parse(source_text(), source_path, song, &error)) << error;
    const std::vector<uint8_t> form = songc_write_recipes(*song);
    delete song;
    AssetEntry row;
    ASSERT_TRUE(bundle_find(content_bundle(), "song.mod", &row));
    ASSERT_EQ(row.kind, asset_kind_module_recipes);
    uint8_t* data = nullptr;
    ASSERT_TRUE(stream_unpack(row.packed_data, row.packed_size, &data, row.unpacked_size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + row.unpacked_size), form) << "the packed recipes are stale";
    mem_free(data);
    EXPECT_LT(form.size(), m.size() / 2);
    uint32_t size = 0;
    ASSERT_TRUE(asset_unpack("song.mod", &data, &size));
    std::vector<uint8_t> synthesised(data, data + size);
    mem_free(data);
    EXPECT_EQ(synthesised, m) << "the song the start-up synthesises is not the compiled song";
}

// Every looping sample of the song joins its loop without a step, and every one-shot
// starts with the silent word the player rests on (and E8x rewrites).
TEST(BuiltinSong, SamplesLoopSeamlesslyAndOneShotsStartSilent) {
    SongcSong* song = new SongcSong();
    std::string error;
    ASSERT_TRUE(songc_parse(source_text(), source_path, song, &error)) << error;
    int loops = 0, shots = 0;
    for (int i = 0; i < 31; ++i) {
        const SongcSample& s = song->samples[i];
        if (!s.defined) continue;
        if (s.loop_length == 0) {
            ++shots;
            EXPECT_EQ(s.data[0], 0) << "sample " << i + 1;
            EXPECT_EQ(s.data[1], 0) << "sample " << i + 1;
            continue;
        }
        ++loops;
        const size_t a = s.loop_start, e = s.data.size();
        int steepest = 0;
        for (size_t k = a + 1; k < e; ++k) steepest = std::max(steepest, std::abs(s.data[k] - s.data[k - 1]));
        EXPECT_LE(std::abs(s.data[a] - s.data[e - 1]), steepest + 1) << "sample " << i + 1;
    }
    EXPECT_GT(loops + shots, 0);
    delete song;
}

TEST(BuiltinSong, SyncCellsOnlyE81AndE82OnOneShots) {
    const std::vector<uint8_t> m = compiled();
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
    Song* s = player.song_handle;
    int e81 = 0, e82 = 0;
    std::set<int> e81_positions;
    for (int pos = 0; pos < s->song_length; ++pos) {
        const PatternCell* p = s->patterns[s->order_list[pos]];
        for (int i = 0; i < pattern_cells; ++i) {
            if (p[i].command != 0xE || (p[i].parameter >> 4) != 8) continue;
            const int y = p[i].parameter & 15;
            EXPECT_TRUE(y == 1 || y == 2) << "E8" << y << " at position " << pos;
            if (y == 1) {
                ++e81;
                e81_positions.insert(pos);
            }
            if (y == 2) ++e82;
            const int sample = p[i].sample_number;
            if (sample) {
                EXPECT_LE(s->samples[sample - 1].loop_length, 2u) << "E8x on looping sample " << sample;
            }
        }
    }
    EXPECT_GT(e81, 0);
    EXPECT_GT(e82, 0) << "the scroller never flashes";
    EXPECT_EQ((int)e81_positions.size(), (int)s->song_length) << "the logo pulses in every position";
    player_unload();
}

TEST(BuiltinSong, OnePassRendersCleanlyAndLeavesLoopsIntact) {
    const std::vector<uint8_t> m = compiled();
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
    Song* s = player.song_handle;
    std::vector<int8_t> before(player.sample_area, player.sample_area + 31 * sample_slot_bytes);
    player_restart();
    std::vector<int16_t> buffer(2 * 1024);
    std::set<int> positions;
    int peak = 0, syncs = 0;
    double energy = 0;
    long frames = 0;
    bool wrapped = false;
    int last = 0, loop_target = -1;
    uint8_t v;
    while (frames < 44100L * 200) {
        audio_render(buffer.data(), 1024);
        frames += 1024;
        for (int16_t x : buffer) {
            peak = std::max(peak, std::abs((int)x));
            energy += (double)x * x;
        }
        while (sync_queue_take(&v, sync_played_all)) ++syncs;
        const int pos = s->published_order_position.load();
        if (positions.size() == s->song_length && pos < last) {
            wrapped = true;
            loop_target = pos;
            break;
        }
        positions.insert(pos);
        last = pos;
    }
    ASSERT_TRUE(wrapped) << "the song does not loop after its last position";
    // the show plays the song for ever: the loop returns to the groove, not to the intro
    EXPECT_GT(loop_target, 0);
    EXPECT_LT(peak, 32767) << "the mix clips";
    EXPECT_GT(peak, 16000) << "the mix is too quiet";
    const double rms = std::sqrt(energy / (frames * 2.0));
    EXPECT_GT(rms, 2000.0);
    EXPECT_GE(syncs, static_cast<int>(s->song_length)) << "a logo pulse in every position";
    // E8x only ever smoothed the silent first words of one-shots
    for (int i = 0; i < 31; ++i) {
        const SampleSlot& slot = s->samples[i];
        const int8_t* now = player.sample_area + slot.data_offset;
        const int8_t* was = before.data() + slot.data_offset;
        EXPECT_TRUE(std::equal(now, now + slot.length, was)) << "sample " << i + 1 << " changed";
    }
    player_unload();
}

// The song's arc: its break (the quietest two patterns played in a row after the
// intro) does not play the same pattern's worth twice, and after the break the song
// climbs at least 1 dB (RMS of the mono mix) above the loudest pattern before it.
// Rendered up to each tick, so that each pattern played starts on the frame of the tick
// that plays its row 0.
TEST(BuiltinSong, TheBreakVariesAndTheLastThirdRisesAboveTheTheme) {
    const std::vector<uint8_t> m = compiled();
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
    Song* s = player.song_handle;
    player_restart();
    std::vector<int16_t> buffer(2 * 4096);
    std::vector<float> mono;
    std::vector<size_t> starts;
    std::set<int> seen;
    int last_row = -1, last_position = -1;
    while (mono.size() < 44100u * 200) {
        int32_t n = player.tick_clock.frames_until_tick.load();
        const bool tick = n == 0;
        n = tick ? 1 : std::min(n, 4096);
        audio_render(buffer.data(), n);
        if (tick) {
            const int row = s->published_row.load(), position = s->published_order_position.load();
            if (row == 1 && last_row != 1) {  // the published row is the next to read
                if (seen.size() == s->song_length && position < last_position) break;
                starts.push_back(mono.size());
                seen.insert(position);
                last_position = position;
            }
            last_row = row;
        }
        for (int i = 0; i < n; ++i) mono.push_back((buffer[2 * i] + buffer[2 * i + 1]) / 65536.0f);
    }
    player_unload();
    ASSERT_EQ(seen.size(), (size_t)s->song_length);
    ASSERT_GT(starts.size(), 4u);
    starts.push_back(mono.size());
    const size_t plays = starts.size() - 1;
    std::vector<double> level(plays);
    for (size_t k = 0; k < plays; ++k) {
        double sum = 0;
        for (size_t i = starts[k]; i < starts[k + 1]; ++i) sum += double(mono[i]) * mono[i];
        level[k] = 10 * std::log10(sum / double(starts[k + 1] - starts[k]) + 1e-12);
    }
    size_t brk = 2;  // the quietest two patterns in a row after the intro
    for (size_t k = 2; k + 2 < plays; ++k)
        if (level[k] + level[k + 1] < level[brk] + level[brk + 1]) brk = k;
    const size_t a = starts[brk], b = starts[brk + 1], n = std::min(b - a, starts[brk + 2] - b);
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
        xy += double(mono[a + i]) * mono[b + i];
        xx += double(mono[a + i]) * mono[a + i];
        yy += double(mono[b + i]) * mono[b + i];
    }
    EXPECT_LT(xy / std::sqrt(xx * yy), 0.9) << "the break's second half repeats its first";
    double before = -200, after = -200;
    for (size_t k = 0; k < brk; ++k) before = std::max(before, level[k]);
    for (size_t k = brk + 2; k < plays; ++k) after = std::max(after, level[k]);
    EXPECT_GE(after, before + 1.0) << "after the break the song stays at the level of its theme";
}

// A silent voice draws no scope: once the bass has played its first note, its
// staccato is shaped with volume, so its voice never falls silent in a pass.
TEST(BuiltinSong, BassVoiceNeverFallsSilentOnceItPlays) {
    const std::vector<uint8_t> m = compiled();
    ASSERT_TRUE(player_load(m.data(), (uint32_t)m.size()));
    player_restart();
    std::vector<int16_t> buffer(2 * 256);
    bool started = false;
    long silent_chunks = 0, frames = 0;
    while (frames < 44100L * 130) {
        audio_render(buffer.data(), 256);  // about 6 ms, finer than a tick
        frames += 256;
        VoiceScope v;
        ASSERT_TRUE(paula_voice_scope(1, &v));
        if (v.active) started = true;
        if (started && !v.active) ++silent_chunks;
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(silent_chunks, 0) << "the bass scope blinks";
    player_unload();
}

}  // namespace
