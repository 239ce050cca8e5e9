// The song compiler: a line-oriented parser for the tracker-like source, whose sample
// recipes the synthesiser of assets/synth.h renders, and the module writer.
#include "songc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "assets/synth.h"
#include "player/player.h"
#include "tools/common/song_scan.h"
#include "voicechip/paula.h"

int songc_note_period(const std::string& t) {
    if (t == "---") return 0;
    if (t.size() != 3) return -1;
    static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    int semitone = -1;
    for (int i = 0; i < 12; ++i)
        if (t[0] == names[i * 2] && t[1] == names[i * 2 + 1]) semitone = i;
    if (semitone < 0 || t[2] < '1' || t[2] > '3') return -1;
    return period_table[(t[2] - '1') * 12 + semitone];  // finetune 0
}

namespace {

struct Line {
    int number;
    std::string text;
};

struct Fault {
    int line;
    std::string message;
};

// Splits on whitespace; a double-quoted string is one token (quotes kept).
std::vector<std::string> tokens_of(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
        if (i >= s.size()) break;
        size_t j = i;
        if (s[i] == '"') {
            j = s.find('"', i + 1);
            j = (j == std::string::npos) ? s.size() : j + 1;
        } else {
            while (j < s.size() && !std::isspace((unsigned char)s[j])) ++j;
        }
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// A '#' starts a comment at the line start or after whitespace; "C#2" is a note.
std::string strip_comment(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || std::isspace((unsigned char)s[i - 1]))) return s.substr(0, i);
    return s;
}

bool parse_int(const std::string& s, int* out) {
    if (s.empty() || s.size() > 9) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit((unsigned char)s[k])) return false;
    *out = std::atoi(s.c_str());
    return true;
}

bool parse_number(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A quoted text without its quotes; \xNN stands for any byte (a quote, '#', a control byte).
std::string unquote(const std::string& s) {
    std::string t = s;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 3 < t.size() && t[i + 1] == 'x' && hex_digit(t[i + 2]) >= 0 &&
            hex_digit(t[i + 3]) >= 0) {
            out += char(hex_digit(t[i + 2]) * 16 + hex_digit(t[i + 3]));
            i += 3;
        } else {
            out += t[i];
        }
    }
    return out;
}

struct Recipe {
    double rate = paula_clock / 428.0;
    int length = 0;
    bool loop = false;
    int loop_start = 0;  // bytes; what comes before is the attack, played once
    double peak = 0.9;
    std::vector<SynthLayer> layers;
    std::vector<SynthStep> post;
};

// ---- parser ------------------------------------------------------------------

struct Parser {
    std::string file;
    SongcSong* song;
    std::vector<Line> lines;
    size_t at = 0;
    int64_t synthesis_steps = 0;  // so far, over every sample
    std::vector<int> order_lines;
    std::vector<Fault> faults;

    bool fail(int line, const std::string& msg) {
        faults.push_back({line, msg});
        return false;
    }

    bool key_value(const std::string& tok, std::string* key, std::string* value) {
        size_t eq = tok.find('=');
        if (eq == std::string::npos) {
            *key = tok;
            value->clear();
            return false;
        }
        *key = tok.substr(0, eq);
        *value = tok.substr(eq + 1);
        return true;
    }

    bool number_of(int line, const std::string& key, const std::string& v, double* out) {
        if (!parse_number(v, out)) return fail(line, "bad number '" + v + "' for " + key);
        return true;
    }

    bool parse_layer(const Line& ln, const std::vector<std::string>& t, Recipe* r) {
        static const char* waves[] = {"sine", "saw", "square", "tri", "noise", "pluck"};
        SynthLayer L;
        L.wave = uint8_t(std::find(std::begin(waves), std::end(waves), t[0]) - std::begin(waves));
        L.seed = (uint32_t)(r->layers.size() + 1) * 7919u;
        for (size_t i = 1; i < t.size(); ++i) {
            std::string k, v;
            if (!key_value(t[i], &k, &v)) return fail(ln.number, "expected key=value, got '" + t[i] + "'");
            double x = 0;
            if (k == "freq") {
                size_t colon = v.find(':');
                if (colon != std::string::npos) {
                    if (!number_of(ln.number, k, v.substr(0, colon), &L.freq)) return false;
                    if (!number_of(ln.number, k, v.substr(colon + 1), &L.freq_end)) return false;
                } else if (!number_of(ln.number, k, v, &L.freq)) {
                    return false;
                }
                continue;
            }
            if (!number_of(ln.number, k, v, &x)) return false;
            if (std::fabs(x) > 1e6) return fail(ln.number, "value of " + k + " out of range");
            if (k == "cycles")
                L.cycles = x;
            else if (k == "sweep")
                L.sweep = x;
            else if (k == "amp")
                L.amp = x;
            else if (k == "attack")
                L.attack = x;
            else if (k == "hold")
                L.hold = x;
            else if (k == "decay")
                L.decay = x;
            else if (k == "pw")
                L.pw = std::clamp(x, 0.01, 0.99);
            else if (k == "phase")
                L.phase = x;
            else if (k == "start")
                L.start = x;
            else if (k == "bright")
                L.bright = x;
            else if (k == "harmonics")
                L.harmonics = (uint8_t)std::clamp(x, 0.0, 64.0);
            else if (k == "lowpass")
                L.lowpass = x;
            else if (k == "highpass")
                L.highpass = x;
            else if (k == "seed")
                L.seed = (uint32_t)std::fabs(x);
            else
                return fail(ln.number, "unknown layer setting '" + k + "'");
        }
        if (L.wave != synth_wave_noise) {
            if (r->loop && L.cycles <= 0) return fail(ln.number, "a looping sample needs cycles= on every tonal layer");
            if (!r->loop && L.cycles <= 0 && L.freq <= 0) return fail(ln.number, "layer needs freq= or cycles=");
            if (r->loop && std::fabs(L.cycles - std::round(L.cycles)) > 1e-9)
                return fail(ln.number, "cycles must be whole so that the loop is seamless");
        } else if (r->loop) {
            return fail(ln.number, "noise cannot loop seamlessly");
        }
        r->layers.push_back(L);
        return true;
    }

    // sample N "name" raw volume=V finetune=F loop=START+LENGTH, then lines of hex bytes
    // and "end": a module's sample as stored (header bytes and loop in words as they are).
    bool parse_raw_sample(const Line& head, const std::vector<std::string>& t, SongcSample* s) {
        *s = SongcSample();
        s->defined = true;
        s->raw = true;
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i][0] == '"') {
                s->name = unquote(t[i]);
                if (s->name.size() > 22) return fail(head.number, "sample name longer than 22 characters");
                continue;
            }
            if (t[i] == "raw") continue;
            std::string k, v;
            if (!key_value(t[i], &k, &v)) return fail(head.number, "expected key=value, got '" + t[i] + "'");
            int x = 0;
            if (k == "loop") {
                const size_t plus = v.find('+');
                int a = 0, b = 0;
                if (plus == std::string::npos || !parse_int(v.substr(0, plus), &a) ||
                    !parse_int(v.substr(plus + 1), &b) || a < 0 || a > 65535 || b < 0 || b > 65535)
                    return fail(head.number, "a raw sample's loop is START+LENGTH in words, each 0 to 65535");
                s->loop_start_words = uint16_t(a);
                s->loop_length_words = uint16_t(b);
            } else if ((k == "volume" || k == "finetune") && parse_int(v, &x) && x >= 0 && x <= 255) {
                (k == "volume" ? s->volume_byte : s->finetune_byte) = uint8_t(x);
            } else {
                return fail(head.number, "unknown raw sample setting '" + t[i] + "'");
            }
        }
        for (++at; at < lines.size(); ++at) {
            const Line& ln = lines[at];
            std::vector<std::string> b = tokens_of(ln.text);
            if (b.empty()) continue;
            if (b[0] == "end" && b.size() == 1) {
                if (s->data.size() % 2 != 0) return fail(ln.number, "a sample holds an even number of bytes");
                if (s->data.size() > 2 * 65535) return fail(ln.number, "a sample holds at most 131070 bytes");
                return true;
            }
            for (const std::string& h : b) {
                if (h.size() % 2 != 0) return fail(ln.number, "hex bytes come in pairs of digits: '" + h + "'");
                for (size_t k = 0; k < h.size(); k += 2) {
                    const int hi = hex_digit(h[k]), lo = hex_digit(h[k + 1]);
                    if (hi < 0 || lo < 0) return fail(ln.number, "not a hex byte: '" + h.substr(k, 2) + "'");
                    s->data.push_back(int8_t(uint8_t(hi * 16 + lo)));
                }
            }
        }
        return fail(head.number, "sample without 'end'");
    }

    bool parse_sample(const Line& head, const std::vector<std::string>& t) {
        int n = 0;
        if (t.size() < 2 || !parse_int(t[1], &n)) return fail(head.number, "sample needs a number");
        if (n < 1 || n > 31) return fail(head.number, "sample " + t[1] + " out of range 1 to 31");
        SongcSample& s = song->samples[n - 1];
        if (s.defined) return fail(head.number, "sample " + t[1] + " defined twice");
        if (std::find(t.begin(), t.end(), "raw") != t.end()) return parse_raw_sample(head, t, &s);
        Recipe r;
        s = SongcSample();
        s.defined = true;
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i][0] == '"') {
                s.name = unquote(t[i]);
                if (s.name.size() > 22) return fail(head.number, "sample name longer than 22 characters");
                continue;
            }
            std::string k, v;
            bool has = key_value(t[i], &k, &v);
            if (k == "loop" && !has) {
                r.loop = true;
                continue;
            }
            if (k == "loop") {
                int ls = 0;
                if (!parse_int(v, &ls) || ls < 0 || (ls & 1))
                    return fail(head.number, "loop start must be an even byte count");
                r.loop = true;
                r.loop_start = ls;
                continue;
            }
            if (!has) return fail(head.number, "expected key=value, got '" + t[i] + "'");
            if (k == "note") {
                int p = songc_note_period(v);
                if (p <= 0) return fail(head.number, "unknown note '" + v + "'");
                r.rate = paula_clock / p;
                continue;
            }
            double x = 0;
            if (!number_of(head.number, k, v, &x)) return false;
            if (k == "length") {
                r.length = (x >= 2 && x <= 65534) ? (int)x : 0;
                if (r.length < 2 || (r.length & 1) || r.length != x)
                    return fail(head.number, "length must be an even byte count from 2 to 65534");
            } else if (k == "volume") {
                if (x < 0 || x > 64 || x != (int)x) return fail(head.number, "volume must be 0 to 64");
                s.volume = (int)x;
            } else if (k == "finetune") {
                if (x < -8 || x > 7 || x != (int)x) return fail(head.number, "finetune must be -8 to 7");
                s.finetune = (int)x;
            } else if (k == "peak") {
                if (x <= 0 || x > 1) return fail(head.number, "peak must be above 0 and at most 1");
                r.peak = x;
            } else {
                return fail(head.number, "unknown sample setting '" + k + "'");
            }
        }
        if (r.length == 0) return fail(head.number, "sample needs length=");
        if (r.loop && r.loop_start >= r.length) return fail(head.number, "loop start must lie inside the sample");
        for (++at; at < lines.size(); ++at) {
            const Line& ln = lines[at];
            std::vector<std::string> b = tokens_of(ln.text);
            if (b.empty()) continue;
            if (b[0] == "end") {
                if (r.layers.empty()) return fail(ln.number, "sample has no layers");
                synthesis_steps += int64_t(r.length) * int64_t(r.layers.size() + r.post.size());
                if (synthesis_steps > synth_max_steps)
                    return fail(head.number, "the samples so far ask for " + std::to_string(synthesis_steps) +
                                                 " synthesis steps (length x (layers + post steps)), more than the " +
                                                 std::to_string(synth_max_steps) + " a song may use");
                const SynthRecipe recipe = {r.rate,
                                            r.peak,
                                            uint32_t(r.length),
                                            r.loop,
                                            uint32_t(r.loop_start),
                                            uint32_t(r.layers.size()),
                                            r.layers.data(),
                                            uint32_t(r.post.size()),
                                            r.post.data()};
                s.data.resize(r.length);
                if (!synth_render(recipe, s.data.data())) return fail(head.number, "no memory for the synthesis");
                s.recipe.resize(synth_recipe_encode(recipe, nullptr));
                synth_recipe_encode(recipe, s.recipe.data());
                if (r.loop) {
                    s.loop_start = (uint32_t)r.loop_start;
                    s.loop_length = (uint32_t)(s.data.size() - r.loop_start);
                }
                return true;
            }
            static const char* waves[] = {"sine", "saw", "square", "tri", "noise", "pluck"};
            if (std::find(std::begin(waves), std::end(waves), b[0]) != std::end(waves)) {
                if (!parse_layer(ln, b, &r)) return false;
                continue;
            }
            static const char* posts[] = {"drive", "lowpass", "highpass", "fadeout", "fadein"};
            if (std::find(std::begin(posts), std::end(posts), b[0]) != std::end(posts)) {
                double x = 0;
                if (b.size() != 2 || !parse_number(b[1], &x)) return fail(ln.number, b[0] + " needs one number");
                if (r.loop && (b[0] == "fadeout" || b[0] == "fadein"))
                    return fail(ln.number, b[0] + " would break the loop");
                r.post.push_back({uint8_t(std::find(std::begin(posts), std::end(posts), b[0]) - std::begin(posts)), x});
                continue;
            }
            return fail(ln.number, "unknown sample line '" + b[0] + "'");
        }
        return fail(head.number, "sample without 'end'");
    }

    bool parse_cell(int line, const std::string& text, SongcCell* cell, bool copy) {
        std::vector<std::string> t = tokens_of(text);
        if (t.size() == 1 && t[0] == "=") {
            if (!copy) return fail(line, "'=' keeps a cell only in a pattern copied with 'from'");
            return true;
        }
        if (t.size() != 3) return fail(line, "a cell is note, sample and command: '" + text + "'");
        int period = songc_note_period(t[0]);
        // pXXX: a period as three hex digits, for a module's note outside the table
        if (t[0].size() == 4 && t[0][0] == 'p' && hex_digit(t[0][1]) >= 0 && hex_digit(t[0][2]) >= 0 &&
            hex_digit(t[0][3]) >= 0)
            period = hex_digit(t[0][1]) * 256 + hex_digit(t[0][2]) * 16 + hex_digit(t[0][3]);
        if (period < 0) return fail(line, "unknown note '" + t[0] + "'");
        int sample = 0;
        if (t[1] != "..") {
            if (!parse_int(t[1], &sample) || t[1][0] == '-' || t[1][0] == '+')
                return fail(line, "bad sample number '" + t[1] + "'");
            if (sample < 0 || sample > 31) return fail(line, "sample " + t[1] + " out of range 1 to 31");
        }
        int cmd = 0, param = 0;
        if (t[2] != "...") {
            if (t[2].size() != 3) return fail(line, "bad command '" + t[2] + "'");
            int d0 = hex_digit(t[2][0]), d1 = hex_digit(t[2][1]), d2 = hex_digit(t[2][2]);
            if (d0 < 0 || d1 < 0 || d2 < 0) return fail(line, "bad command '" + t[2] + "'");
            cmd = d0;
            param = d1 * 16 + d2;
        }
        cell->period = (uint16_t)period;
        cell->sample = (uint8_t)sample;
        cell->command = (uint8_t)cmd;
        cell->parameter = (uint8_t)param;
        cell->line = line;
        return true;
    }

    bool parse_pattern(const Line& head, const std::vector<std::string>& t) {
        int n = 0;
        if (t.size() < 2 || !parse_int(t[1], &n)) return fail(head.number, "pattern needs a number");
        if (n < 0 || n > 99) return fail(head.number, "pattern " + t[1] + " out of range 0 to 99");
        SongcPattern& p = song->patterns[n];
        if (p.defined) return fail(head.number, "pattern " + t[1] + " defined twice");
        p = SongcPattern();
        p.defined = true;
        p.line = head.number;
        bool copy = false;
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i][0] == '"') {
                p.name = unquote(t[i]);
            } else if (t[i] == "from" && i + 1 < t.size()) {
                int m = 0;
                if (!parse_int(t[i + 1], &m) || m < 0 || m > 99 || !song->patterns[m].defined)
                    return fail(head.number, "pattern " + t[i + 1] + " to copy from is not defined");
                std::string name = p.name;
                p = song->patterns[m];
                p.name = name;
                p.line = head.number;
                copy = true;
                ++i;
            } else {
                return fail(head.number, "unexpected '" + t[i] + "' after pattern number");
            }
        }
        int row = -1;
        for (++at; at < lines.size(); ++at) {
            const Line& ln = lines[at];
            std::string text = ln.text;
            std::vector<std::string> b = tokens_of(text);
            if (b.empty()) continue;
            if (b[0] == "end" && b.size() == 1) return true;
            std::vector<std::string> cells;
            std::string cur;
            for (char c : text) {
                if (c == '|') {
                    cells.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            cells.push_back(cur);
            if (cells.size() != 4) return fail(ln.number, "a row has four cells separated by '|'");
            // optional row number in front of the first cell
            std::vector<std::string> first = tokens_of(cells[0]);
            int next = row + 1;
            if (first.size() == 4 || (first.size() == 2 && first[1] == "=")) {
                int r = 0;
                if (!parse_int(first[0], &r) || r < 0) return fail(ln.number, "bad row number '" + first[0] + "'");
                if (r <= row) return fail(ln.number, "row " + first[0] + " is not after row " + std::to_string(row));
                next = r;
                size_t pos = cells[0].find(first[0]);
                cells[0] = cells[0].substr(pos + first[0].size());
            }
            if (next > 63) return fail(ln.number, "pattern longer than 64 rows");
            row = next;
            for (int c = 0; c < 4; ++c) {
                SongcCell cell = p.cells[row * 4 + c];
                if (!copy) cell = SongcCell();
                if (!parse_cell(ln.number, cells[c], &cell, copy)) return false;
                p.cells[row * 4 + c] = cell;
            }
        }
        return fail(head.number, "pattern without 'end'");
    }

    bool run() {
        bool have_order = false;
        for (at = 0; at < lines.size(); ++at) {
            const Line& ln = lines[at];
            std::vector<std::string> t = tokens_of(ln.text);
            if (t.empty()) continue;
            if (t[0] == "title") {
                if (t.size() != 2 || t[1][0] != '"') return fail(ln.number, "title needs one quoted text");
                song->title = unquote(t[1]);
                if (song->title.size() > 20) return fail(ln.number, "title longer than 20 characters");
            } else if (t[0] == "sample") {
                if (!parse_sample(ln, t)) return false;
            } else if (t[0] == "pattern") {
                if (!parse_pattern(ln, t)) return false;
            } else if (t[0] == "module") {
                // module "SIG" restart=N: a module's signature and restart byte as stored
                std::string k, v;
                int r = 0;
                if (t.size() != 3 || t[1][0] != '"' || unquote(t[1]).size() != 4 || !key_value(t[2], &k, &v) ||
                    k != "restart" || !parse_int(v, &r) || r < 0 || r > 255)
                    return fail(ln.number, "module needs a quoted 4-byte signature and restart=0 to 255");
                song->signature = unquote(t[1]);
                song->restart = r;
            } else if (t[0] == "unplayed") {
                // order entries stored after the song's length, which the player never reaches
                for (size_t i = 1; i < t.size(); ++i) {
                    int e = 0;
                    if (!parse_int(t[i], &e) || e < 0 || e > 99)
                        return fail(ln.number, "bad unplayed order entry '" + t[i] + "' (0 to 99)");
                    song->unplayed.push_back(e);
                }
            } else if (t[0] == "order") {
                have_order = true;
                for (size_t i = 1; i < t.size(); ++i) {
                    int e = 0;
                    if (!parse_int(t[i], &e) || e < 0) return fail(ln.number, "bad order entry '" + t[i] + "'");
                    if (e > 99) return fail(ln.number, "order entry " + t[i] + " above 99");
                    if (song->order.size() >= 128) return fail(ln.number, "order list longer than 128 entries");
                    song->order.push_back(e);
                    order_lines.push_back(ln.number);
                }
            } else {
                return fail(ln.number, "unknown statement '" + t[0] + "'");
            }
        }
        int last = lines.empty() ? 1 : lines.back().number;
        if (!have_order || song->order.empty()) return fail(last, "no order list");
        if (song->order.size() + song->unplayed.size() > 128)
            return fail(last, "order and unplayed entries are more than 128");
        for (size_t i = 0; i < song->order.size(); ++i)
            if (!song->patterns[song->order[i]].defined)
                return fail(order_lines[i], "order refers to undefined pattern " + std::to_string(song->order[i]));
        for (const SongcPattern& p : song->patterns)
            for (const SongcCell& c : p.cells)
                if (c.sample && !song->samples[c.sample - 1].defined)
                    return fail(c.line, "sample " + std::to_string(c.sample) + " is not defined");
        return true;
    }
};

// E8x smooths the loop of the channel's sample on every tick of its row, for good; on
// a one-shot only its (silent) first word is touched. The player itself plays the song
// twice round and says which sample each sync cell meets: one that loops is refused.
bool sync_check(const SongcSong& song, Parser* ps) {
    const std::vector<uint8_t> image = songc_write(song);
    SongScan scan;
    std::string error;
    if (!song_scan(image.data(), static_cast<uint32_t>(image.size()), 2, 20.0 * 60.0, &scan, &error))
        return ps->fail(ps->lines.empty() ? 1 : ps->lines.back().number, "the player refuses the module: " + error);
    for (const SongSync& sync : scan.syncs) {
        if (!sync.sample_loops) continue;
        const SongcCell& cell = song.patterns[song.order[sync.order_position]].cells[sync.row * 4 + sync.channel];
        return ps->fail(cell.line, "E8x on channel " + std::to_string(sync.channel) + " would smooth looping sample " +
                                       std::to_string(sync.sample) + " away");
    }
    return true;
}

}  // namespace

bool songc_parse(const std::string& text, const std::string& file, SongcSong* song, std::string* error) {
    *song = SongcSong();
    Parser ps;
    ps.file = file;
    ps.song = song;
    std::istringstream in(text);
    std::string s;
    int n = 0;
    while (std::getline(in, s)) {
        ++n;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        ps.lines.push_back({n, strip_comment(s)});
    }
    if (ps.run()) {
        if (sync_check(*song, &ps)) return true;
    }
    const Fault& f = ps.faults.front();
    if (error) *error = file + ":" + std::to_string(f.line) + ": " + f.message;
    return false;
}

namespace {

// The module up to the end of its patterns: what the module and the recipe form share.
std::vector<uint8_t> module_head(const SongcSong& song) {
    int highest = 0;
    for (int e : song.order) highest = std::max(highest, e);
    for (int e : song.unplayed) highest = std::max(highest, e);
    std::vector<uint8_t> m(1084, 0);
    for (size_t i = 0; i < song.title.size() && i < 20; ++i) m[i] = (uint8_t)song.title[i];
    auto put16 = [&](size_t at, uint32_t v) {
        m[at] = (uint8_t)(v >> 8);
        m[at + 1] = (uint8_t)v;
    };
    for (int i = 0; i < 31; ++i) {
        const SongcSample& s = song.samples[i];
        size_t h = 20 + 30 * i;
        for (size_t k = 0; k < s.name.size() && k < 22; ++k) m[h + k] = (uint8_t)s.name[k];
        put16(h + 22, (uint32_t)s.data.size() / 2);
        m[h + 24] = (uint8_t)(s.finetune & 0x0F);
        m[h + 25] = (uint8_t)(s.defined ? s.volume : 0);
        if (s.raw) {
            m[h + 24] = s.finetune_byte;
            m[h + 25] = s.volume_byte;
            put16(h + 26, s.loop_start_words);
            put16(h + 28, s.loop_length_words);
        } else if (s.loop_length > 0) {
            put16(h + 26, s.loop_start / 2);
            put16(h + 28, s.loop_length / 2);
        } else {
            put16(h + 26, 0);
            put16(h + 28, 1);
        }
    }
    m[950] = (uint8_t)song.order.size();
    m[951] = (uint8_t)song.restart;
    for (size_t i = 0; i < song.order.size(); ++i) m[952 + i] = (uint8_t)song.order[i];
    for (size_t i = 0; i < song.unplayed.size() && song.order.size() + i < 128; ++i)
        m[952 + song.order.size() + i] = (uint8_t)song.unplayed[i];
    for (size_t i = 0; i < 4; ++i) m[1080 + i] = i < song.signature.size() ? (uint8_t)song.signature[i] : ' ';
    for (int p = 0; p <= highest; ++p) {
        const SongcPattern& pat = song.patterns[p];
        for (const SongcCell& c : pat.cells) {
            m.push_back((uint8_t)((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
            m.push_back((uint8_t)c.period);
            m.push_back((uint8_t)(((c.sample & 0x0F) << 4) | (c.command & 0x0F)));
            m.push_back(c.parameter);
        }
    }
    return m;
}

}  // namespace

std::vector<uint8_t> songc_write(const SongcSong& song) {
    std::vector<uint8_t> m = module_head(song);
    for (const SongcSample& s : song.samples)
        for (int8_t b : s.data) m.push_back((uint8_t)b);
    return m;
}

std::vector<uint8_t> songc_write_recipes(const SongcSong& song) {
    std::vector<uint8_t> m = module_head(song);
    for (const SongcSample& s : song.samples) {
        if (s.data.empty()) continue;
        if (s.recipe.empty()) {
            m.push_back(synth_item_raw);
            for (int8_t b : s.data) m.push_back((uint8_t)b);
        } else {
            m.push_back(synth_item_recipe);
            m.insert(m.end(), s.recipe.begin(), s.recipe.end());
        }
    }
    return m;
}

bool songc_compile(const std::string& text, const std::string& file, std::vector<uint8_t>* image, std::string* error) {
    SongcSong* song = new SongcSong();
    bool ok = songc_parse(text, file, song, error);
    if (ok && image) *image = songc_write(*song);
    delete song;
    return ok;
}

namespace {

// A text as a quoted token: bytes outside printable ASCII, quotes, '#' and backslashes
// as \xNN; trailing zero bytes dropped (the writer fills with zeros).
std::string quoted(const uint8_t* bytes, size_t n) {
    while (n > 0 && bytes[n - 1] == 0) --n;
    std::string q = "\"";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 32 || c > 126 || c == '"' || c == '#' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            q += hex;
        } else {
            q += char(c);
        }
    }
    return q + "\"";
}

std::string cell_text(const uint8_t* c) {
    const int period = (c[0] & 0x0F) << 8 | c[1];
    const int sample = (c[0] & 0xF0) | c[2] >> 4;
    const int command = c[2] & 0x0F, parameter = c[3];
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    char buf[32];
    std::string note = "---";
    if (period != 0) {
        std::snprintf(buf, sizeof buf, "p%03X", period);
        note = buf;
        for (int i = 0; i < 36; ++i)
            if (period_table[i] == period) note = std::string(names[i % 12]) + char('1' + i / 12);
    }
    std::string s = note + " ";
    if (sample == 0) {
        s += "..";
    } else {
        std::snprintf(buf, sizeof buf, "%02d", sample);
        s += buf;
    }
    if (command == 0 && parameter == 0) return s + " ...";
    std::snprintf(buf, sizeof buf, " %X%02X", command, parameter);
    return s + buf;
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

bool songc_from_module(const uint8_t* image, size_t size, const std::string& name, std::string* source,
                       std::string* error) {
    if (size > UINT32_MAX || !module_validate(image, static_cast<uint32_t>(size)) || image[950] == 0 ||
        image[950] > 128) {
        *error = "not a four-channel module the player accepts: " +
                 song_refusal(image, static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size));
        if (image[950] == 129) *error = "a song length of 129, which a song source cannot give";
        return false;
    }
    int highest = 0;
    for (int p = 0; p < 128; ++p) highest = std::max<int>(highest, image[952 + p]);
    if (highest > 99) {
        *error = "not a four-channel module the player accepts: " + song_refusal(image, uint32_t(size));
        return false;
    }
    const size_t patterns = size_t(highest) + 1;
    size_t expected = 1084 + patterns * 1024;
    for (int i = 0; i < 31; ++i) expected += 2 * be16(image + 20 + 30 * i + 22);
    if (size != expected) {
        *error = std::to_string(size) + " bytes where its headers add up to " + std::to_string(expected) + " (" +
                 (size < expected ? "cut off" : "bytes after the samples") + "): a song source cannot hold it exactly";
        return false;
    }
    bool named[32] = {};  // samples the cells name: the source must define them, empty or not
    for (size_t c = 0; c < patterns * 256; ++c) {
        const uint8_t* cell = image + 1084 + 4 * c;
        const int sample = (cell[0] & 0xF0) | cell[2] >> 4;
        if (sample <= 31) named[sample] = true;
        if (sample > 31) {
            *error = "pattern " + std::to_string(c / 256) + " row " + std::to_string(c % 256 / 4) +
                     " names a sample above 31: a song source cannot hold it exactly";
            return false;
        }
    }
    std::string s = "# " + name + ", written back by songc --from-mod: the samples are raw data (hex), the\n" +
                    "# patterns one row of four cells a line. songc compiles it to the same bytes.\n\n";
    s += "title " + quoted(image, 20) + "\n";
    s += "module " + quoted(image + 1080, 4) + " restart=" + std::to_string(image[951]) + "\n\n";
    // every sample header that holds anything, with its data
    size_t at = 1084 + patterns * 1024;
    for (int i = 0; i < 31; ++i) {
        const uint8_t* h = image + 20 + 30 * i;
        const size_t bytes = 2 * be16(h + 22);
        bool any = bytes != 0 || named[i + 1];
        for (int k = 0; k < 30; ++k) any = any || (k == 29 ? h[k] != 1 : h[k] != 0);  // loop length 1 is none
        if (any) {
            char head[128];
            std::snprintf(head, sizeof head, "sample %02d %s raw volume=%u finetune=%u loop=%u+%u\n", i + 1,
                          quoted(h, 22).c_str(), h[25], h[24], be16(h + 26), be16(h + 28));
            s += head;
            for (size_t k = 0; k < bytes; k += 32) {
                s += " ";
                for (size_t j = k; j < bytes && j < k + 32; ++j) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", image[at + j]);
                    s += (j % 4 == 0 ? " " : "") + std::string(hex);
                }
                s += "\n";
            }
            s += "end\n\n";
        }
        at += bytes;
    }
    const int length = image[950];
    s += "order";
    for (int p = 0; p < length; ++p) s += " " + std::to_string(image[952 + p]);
    s += "\n";
    int last = 127;
    while (last >= length && image[952 + last] == 0) --last;
    if (last >= length) {
        s += "unplayed";
        for (int p = length; p <= last; ++p) s += " " + std::to_string(image[952 + p]);
        s += "\n";
    }
    for (size_t p = 0; p < patterns; ++p) {
        char head[32];
        std::snprintf(head, sizeof head, "\npattern %02zu\n", p);
        s += head;
        for (int row = 0; row < 64; ++row) {
            char num[8];
            std::snprintf(num, sizeof num, "%02d  ", row);
            s += num;
            for (int c = 0; c < 4; ++c) {
                s += cell_text(image + 1084 + p * 1024 + size_t(row) * 16 + size_t(c) * 4);
                s += c < 3 ? " | " : "\n";
            }
        }
        s += "end\n";
    }
    // the proof: the source compiles back to the very bytes
    std::vector<uint8_t> back;
    std::string compile_error;
    if (!songc_compile(s, name, &back, &compile_error)) {
        *error = "the written source does not compile: " + compile_error;
        return false;
    }
    if (back.size() != size || !std::equal(back.begin(), back.end(), image)) {
        size_t d = 0;
        while (d < back.size() && d < size && back[d] == image[d]) ++d;
        *error = "the written source compiles to other bytes (from byte " + std::to_string(d) + ")";
        return false;
    }
    *source = s;
    return true;
}
