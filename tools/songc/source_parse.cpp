// songc's parser: the tracker-like source, line by line, into a SongcSong, its samples
// rendered by the synthesiser (assets/synth.h). Statements, sample settings and layer
// settings are read through the tables below; every fault is "file:line: message".
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>

#include "assets/synth.h"
#include "player/player.h"
#include "song_check.h"
#include "songc.h"
#include "tools/common/song_scan.h"
#include "voicechip/paula.h"

// Turns the text of a song into a filled SongcSong. songc_parse cuts the text into numbered lines
// without comments and hands them to a Parser, whose run picks a method by the first word of a
// line. The sample and pattern methods read on through the shared index "at" until their "end"
// line, so that run resumes behind the block. What depends on several statements, such as an order
// entry naming a defined pattern, is checked after the last line, and sync_check then has the
// player go through the finished song. A method that returns false must have recorded a fault
// first, because songc_parse reports the first one in the list.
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

// A source line with its comment already cut off. Blank lines are kept too, so number, counted
// from 1, agrees with what an editor shows.
struct Line {
    int number;
    std::string text;
};

// A message and the source line it belongs to; the file name is put in front only when songc_parse
// builds the error text.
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
        // A quoted token runs through its closing quote, so a name may hold spaces. Without a
        // closing quote the rest of the line becomes the token. Tokens are never empty, which is
        // why callers may look at t[i][0] without a size check.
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
    // Quotes are not considered here: a '#' after a space ends the line even inside a quoted name,
    // so such a name has to write it as \x23.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || std::isspace((unsigned char)s[i - 1]))) return s.substr(0, i);
    return s;
}

// Takes a whole decimal token with an optional sign; callers that want no sign or a range check
// that themselves. *out is left as it was on failure.
bool parse_int(const std::string& s, int* out) {
    // Nine characters at most keep the value at or below 999999999, so atoi cannot overflow a
    // 32-bit int.
    if (s.empty() || s.size() > 9) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit((unsigned char)s[k])) return false;
    *out = std::atoi(s.c_str());
    return true;
}

// Reads a finite number that fills the whole token: "0.5" and "1e3" pass, "12x" fails because
// strtod stops before the end, and "inf" and "nan" fail the isfinite test. *out is written only on
// success.
bool parse_number(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Gives 0 to 15 for a digit of either case and -1 for any other character, so callers test for a
// negative result before combining digits.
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
        // The bound i + 3 keeps both digits inside the text. An incomplete or malformed escape is
        // not an error: its backslash is copied like any other character. For \x41 the result is 4
        // * 16 + 1 = 65, the letter A.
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

// What parse_sample gathers for one synthesised sample before sample_end renders it. The defaults
// stand for settings the head line leaves out; a length of 0 means that length= was not given,
// which parse_sample refuses.
struct Recipe {
    // Period 428 is the note C-2, so a sample without note= is rendered at that note's rate.
    double rate = paula_clock / 428.0;
    int length = 0;
    bool loop = false;
    int loop_start = 0;  // bytes; what comes before is the attack, played once
    double peak = 0.9;
    std::vector<SynthLayer> layers;
    std::vector<SynthStep> post;
};

// The words that start a layer line and a step line, in the order of SynthWave and SynthStepKind.
const char* const wave_names[synth_wave_count] = {"sine", "saw", "square", "tri", "noise", "pluck"};
const char* const step_names[synth_step_count] = {"drive", "lowpass", "highpass", "fadeout", "fadein"};

// Where a word stands in a table of names; count when it is none of them.
template <size_t count>
int name_index(const char* const (&names)[count], const std::string& word) {
    // The pointer difference is the index; find returns the end when nothing matches, which makes
    // the difference equal to count. Callers therefore compare with the table's size to learn
    // whether the word was known.
    return int(std::find(std::begin(names), std::end(names), word) - std::begin(names));
}

// A layer's numeric settings (freq, which may sweep "a:b", is read on its own).
enum class LayerValue { plain, pulse_width, harmonics, seed };
// One row of the table that parse_layer searches. A plain or pulse_width setting is stored through
// the member pointer, so another plain setting needs just a row; the other kinds have their own
// case in the switch and no pointer.
struct LayerKey {
    const char* name;
    LayerValue kind;
    double SynthLayer::*field;  // for plain and pulse_width
};
// harmonics and seed carry nullptr because parse_layer converts them to integer types, which a
// pointer to a double member cannot address.
const LayerKey layer_keys[] = {
    {"cycles", LayerValue::plain, &SynthLayer::cycles},     {"sweep", LayerValue::plain, &SynthLayer::sweep},
    {"amp", LayerValue::plain, &SynthLayer::amp},           {"attack", LayerValue::plain, &SynthLayer::attack},
    {"hold", LayerValue::plain, &SynthLayer::hold},         {"decay", LayerValue::plain, &SynthLayer::decay},
    {"pw", LayerValue::pulse_width, &SynthLayer::pw},       {"phase", LayerValue::plain, &SynthLayer::phase},
    {"start", LayerValue::plain, &SynthLayer::start},       {"bright", LayerValue::plain, &SynthLayer::bright},
    {"harmonics", LayerValue::harmonics, nullptr},          {"lowpass", LayerValue::plain, &SynthLayer::lowpass},
    {"highpass", LayerValue::plain, &SynthLayer::highpass}, {"seed", LayerValue::seed, nullptr},
};

// A recipe sample's numeric settings on its head line: each takes the number or says no
// (fault: the message); note, loop and the name are read on their own.
struct SampleKey {
    const char* name;
    const char* fault;
    // Stores the accepted value in the sample or in the recipe, whichever holds that setting.
    // parse_sample reports the fault text when this returns false.
    bool (*take)(double x, SongcSample* s, Recipe* r);
};
const SampleKey sample_keys[] = {
    {"length", "length must be an even byte count from 2 to 65534",
     [](double x, SongcSample*, Recipe* r) {
         // The range is tested before the cast, as converting a double that does not fit an int is
         // undefined. The last comparison refuses fractions: 100.5 becomes 100, which is even but
         // differs from x, so the setting is rejected.
         r->length = (x >= 2 && x <= 65534) ? (int)x : 0;
         return r->length >= 2 && (r->length & 1) == 0 && r->length == x;
     }},
    {"volume", "volume must be 0 to 64",
     [](double x, SongcSample* s, Recipe*) {
         // The range tests stand first so that the cast in the last one always gets a value that
         // fits; that one refuses fractions such as 32.5.
         if (x < 0 || x > 64 || x != (int)x) return false;
         s->volume = (int)x;
         return true;
     }},
    {"finetune", "finetune must be -8 to 7",
     [](double x, SongcSample* s, Recipe*) {
         if (x < -8 || x > 7 || x != (int)x) return false;
         s->finetune = (int)x;
         return true;
     }},
    {"peak", "peak must be above 0 and at most 1",
     [](double x, SongcSample*, Recipe* r) {
         if (x <= 0 || x > 1) return false;
         r->peak = x;
         return true;
     }},
};

// The state of one parse. The methods hold references into lines while they work, so lines must
// not change once run has begun.
struct Parser {
    std::string file;
    SongcSong* song;
    std::vector<Line> lines;
    // Index of the line being read, shared by run and the block methods. A block method leaves it
    // on its "end" line and the increment in run's loop steps past it.
    size_t at = 0;
    // Grows over the whole song, so that many modest samples are bounded as well as one large one;
    // 64 bits keep the products from overflowing.
    int64_t synthesis_steps = 0;  // so far, over every sample
    bool have_order = false;
    // Runs parallel to song->order: entry i holds the source line of order entry i, for a fault
    // found only after the last line.
    std::vector<int> order_lines;
    std::vector<Fault> faults;

    // Returns false so that a caller can record the fault and give up in one statement.
    bool fail(int line, const std::string& msg) {
        faults.push_back({line, msg});
        return false;
    }

    // Splits at the first '=', so a value may contain further ones. Without an '=' it returns
    // false but still sets key to the whole token, which parse_sample relies on to recognise a
    // bare "loop".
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

    // Reads a setting's value and records the fault itself, so a caller just passes the false on.
    bool number_of(int line, const std::string& key, const std::string& v, double* out) {
        if (!parse_number(v, out)) return fail(line, "bad number '" + v + "' for " + key);
        return true;
    }

    // Reads one layer line, a wave name followed by key=value settings, and appends the layer to
    // the recipe. The sample's head line has been read by then, so r->loop is final and decides
    // which settings the layer needs.
    bool parse_layer(const Line& ln, const std::vector<std::string>& t, Recipe* r) {
        SynthLayer L;
        // The caller has already found t[0] among the wave names, so the index is a valid wave.
        L.wave = uint8_t(name_index(wave_names, t[0]));
        // The default seed depends on the layer's position, 7919 for the first and 15838 for the
        // second, so layers of one sample start with different seeds and a rebuild gives the same
        // ones. seed= replaces it.
        L.seed = (uint32_t)(r->layers.size() + 1) * 7919u;
        for (size_t i = 1; i < t.size(); ++i) {
            std::string k, v;
            if (!key_value(t[i], &k, &v)) return fail(ln.number, "expected key=value, got '" + t[i] + "'");
            if (k == "freq") {
                // "freq=200:50" puts 200 in freq and 50 in freq_end; without a colon freq_end
                // keeps the layer's default.
                size_t colon = v.find(':');
                if (colon != std::string::npos) {
                    if (!number_of(ln.number, k, v.substr(0, colon), &L.freq)) return false;
                    if (!number_of(ln.number, k, v.substr(colon + 1), &L.freq_end)) return false;
                } else if (!number_of(ln.number, k, v, &L.freq)) {
                    return false;
                }
                continue;
            }
            double x = 0;
            if (!number_of(ln.number, k, v, &x)) return false;
            // This bound also keeps the conversion of seed to an unsigned integer in range.
            if (std::fabs(x) > 1e6) return fail(ln.number, "value of " + k + " out of range");
            const LayerKey* key = std::find_if(std::begin(layer_keys), std::end(layer_keys),
                                               [&](const LayerKey& lk) { return k == lk.name; });
            if (key == std::end(layer_keys)) return fail(ln.number, "unknown layer setting '" + k + "'");
            switch (key->kind) {
            case LayerValue::plain: L.*key->field = x; break;
            // Values outside 0.01 to 0.99 are moved to the nearer bound without a fault, so pw=0
            // becomes 0.01 and pw=1 becomes 0.99.
            case LayerValue::pulse_width: L.*key->field = std::clamp(x, 0.01, 0.99); break;
            // Clamped before the cast so that the value fits the byte: harmonics=100 is stored as
            // 64, a negative number as 0, and a fraction is cut off.
            case LayerValue::harmonics: L.harmonics = (uint8_t)std::clamp(x, 0.0, 64.0); break;
            // The sign and any fraction are dropped, so seed=-3.7 and seed=3 mean the same.
            case LayerValue::seed: L.seed = (uint32_t)std::fabs(x); break;
            }
        }
        // These checks wait until the whole line is read, because the settings may come in any
        // order.
        if (L.wave != synth_wave_noise) {
            if (r->loop && L.cycles <= 0) return fail(ln.number, "a looping sample needs cycles= on every tonal layer");
            if (!r->loop && L.cycles <= 0 && L.freq <= 0) return fail(ln.number, "layer needs freq= or cycles=");
            // A wave that has gone through a whole number of cycles ends where it began, while
            // cycles=2.5 would jump by half a cycle at each repeat. The tolerance allows for
            // rounding in the number as read.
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
        // The tokens from index 2 on may come in any order; the statement word and the sample
        // number were read by parse_sample.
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
                // Both halves must fit the 16-bit words of a module's header. They are kept in
                // words, so loop=100+50 starts at byte 200 and is 100 bytes long.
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
        // Starts after the head line and leaves "at" on the "end" line. "end" cannot be mistaken
        // for data, since 'n' is no hex digit.
        for (++at; at < lines.size(); ++at) {
            const Line& ln = lines[at];
            std::vector<std::string> b = tokens_of(ln.text);
            if (b.empty()) continue;
            if (b[0] == "end" && b.size() == 1) {
                // Checked over the whole block, so a single line may hold an odd number of bytes.
                // A module counts a sample's length in 16-bit words, hence the even size and the
                // limit of 2 * 65535 bytes.
                if (s->data.size() % 2 != 0) return fail(ln.number, "a sample holds an even number of bytes");
                if (s->data.size() > 2 * 65535) return fail(ln.number, "a sample holds at most 131070 bytes");
                return true;
            }
            for (const std::string& h : b) {
                // A token may hold any number of bytes but may not split one: "7F80" gives 127 and
                // -128, while "7F8 0" is refused.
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

    // Reads the head line and then the block down to "end". Layers and steps go into separate
    // lists of the recipe, each in source order, and sample_end renders them.
    bool parse_sample(const Line& head, const std::vector<std::string>& t) {
        int n = 0;
        if (t.size() < 2 || !parse_int(t[1], &n)) return fail(head.number, "sample needs a number");
        if (n < 1 || n > 31) return fail(head.number, "sample " + t[1] + " out of range 1 to 31");
        // Samples are numbered from 1 in the source, with 0 left to mean no sample in a cell, so
        // sample N sits at index N - 1.
        SongcSample& s = song->samples[n - 1];
        if (s.defined) return fail(head.number, "sample " + t[1] + " defined twice");
        // Looks for "raw" anywhere on the line before the other settings are read, since it
        // changes what they mean. A sample named "raw" does not match, because a quoted token
        // keeps its quotes.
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
            // A bare "loop" repeats the whole sample; "loop=N" plays the first N bytes once and
            // repeats the rest.
            if (k == "loop" && !has) {
                r.loop = true;
                continue;
            }
            if (k == "loop") {
                int ls = 0;
                // The start must be even because a module stores it in words.
                if (!parse_int(v, &ls) || ls < 0 || (ls & 1))
                    return fail(head.number, "loop start must be an even byte count");
                r.loop = true;
                r.loop_start = ls;
                continue;
            }
            if (!has) return fail(head.number, "expected key=value, got '" + t[i] + "'");
            if (k == "note") {
                int p = songc_note_period(v);
                // Refuses 0 as well as -1: "---" is a valid empty note in a cell but has no rate,
                // and the next line divides by the period.
                if (p <= 0) return fail(head.number, "unknown note '" + v + "'");
                r.rate = paula_clock / p;
                continue;
            }
            double x = 0;
            if (!number_of(head.number, k, v, &x)) return false;
            const SampleKey* key = std::find_if(std::begin(sample_keys), std::end(sample_keys),
                                                [&](const SampleKey& sk) { return k == sk.name; });
            if (key == std::end(sample_keys)) return fail(head.number, "unknown sample setting '" + k + "'");
            if (!key->take(x, &s, &r)) return fail(head.number, key->fault);
        }
        // length and loop may come in either order on the head line, so their relation can be
        // checked only here. Both are even, so a start below the length leaves a loop of at least
        // 2 bytes.
        if (r.length == 0) return fail(head.number, "sample needs length=");
        if (r.loop && r.loop_start >= r.length) return fail(head.number, "loop start must lie inside the sample");
        for (++at; at < lines.size(); ++at) {
            const Line& ln = lines[at];
            std::vector<std::string> b = tokens_of(ln.text);
            if (b.empty()) continue;
            if (b[0] == "end") return sample_end(head, r, &s);
            if (name_index(wave_names, b[0]) < synth_wave_count) {
                if (!parse_layer(ln, b, &r)) return false;
                continue;
            }
            const int step = name_index(step_names, b[0]);
            if (step < synth_step_count) {
                double x = 0;
                if (b.size() != 2 || !parse_number(b[1], &x)) return fail(ln.number, b[0] + " needs one number");
                // A fade changes the level across the sample, so the end of the loop would no
                // longer meet its start.
                if (r.loop && (step == synth_step_fadeout || step == synth_step_fadein))
                    return fail(ln.number, b[0] + " would break the loop");
                r.post.push_back({uint8_t(step), x});
                continue;
            }
            return fail(ln.number, "unknown sample line '" + b[0] + "'");
        }
        return fail(head.number, "sample without 'end'");
    }

    // A recipe sample's "end": its synthesis, within the song's bound.
    bool sample_end(const Line& head, const Recipe& r, SongcSample* s) {
        const int end_line = lines[at].number;
        if (r.layers.empty()) return fail(end_line, "sample has no layers");
        // A sample of 2000 bytes with two layers and one step adds 2000 * 3 = 6000. The sum is
        // compared with the limit before rendering, so an excessive sample is refused without its
        // cost being paid.
        synthesis_steps += int64_t(r.length) * int64_t(r.layers.size() + r.post.size());
        if (synthesis_steps > synth_max_steps)
            return fail(head.number, "the samples so far ask for " + std::to_string(synthesis_steps) +
                                         " synthesis steps (length x (layers + post steps)), more than the " +
                                         std::to_string(synth_max_steps) + " a song may use");
        // Holds pointers into the vectors of r rather than copies, so r must stay alive and
        // unchanged until the encoding below is done.
        const SynthRecipe recipe = {r.rate,
                                    r.peak,
                                    uint32_t(r.length),
                                    r.loop,
                                    uint32_t(r.loop_start),
                                    uint32_t(r.layers.size()),
                                    r.layers.data(),
                                    uint32_t(r.post.size()),
                                    r.post.data()};
        // The buffer must have its full length first, as the synthesiser writes through a bare
        // pointer.
        s->data.resize(r.length);
        if (!synth_render(recipe, s->data.data())) return fail(head.number, "no memory for the synthesis");
        // The first call, with no buffer, only gives the size; the second writes the bytes into
        // the space made for them.
        s->recipe.resize(synth_recipe_encode(recipe, nullptr));
        synth_recipe_encode(recipe, s->recipe.data());
        if (r.loop) {
            s->loop_start = (uint32_t)r.loop_start;
            // The loop runs from its start to the end of the sample: length=1000 with loop=200
            // gives a loop length of 800 bytes.
            s->loop_length = (uint32_t)(s->data.size() - r.loop_start);
        }
        return true;
    }

    // Reads one cell of a row. The fields are written only after all three parts have been
    // accepted, and "=" leaves the cell as the caller passed it, including its line number from
    // the pattern it was copied from.
    bool parse_cell(int line, const std::string& text, SongcCell* cell, bool copy) {
        std::vector<std::string> t = tokens_of(text);
        if (t.size() == 1 && t[0] == "=") {
            if (!copy) return fail(line, "'=' keeps a cell only in a pattern copied with 'from'");
            return true;
        }
        if (t.size() != 3) return fail(line, "a cell is note, sample and command: '" + text + "'");
        // This is -1 for the four-character pXXX form, which the test below then replaces: p1AC
        // gives 256 + 160 + 12 = 428, the same as C-2.
        int period = songc_note_period(t[0]);
        // pXXX: a period as three hex digits, for a module's note outside the table
        if (t[0].size() == 4 && t[0][0] == 'p' && hex_digit(t[0][1]) >= 0 && hex_digit(t[0][2]) >= 0 &&
            hex_digit(t[0][3]) >= 0)
            period = hex_digit(t[0][1]) * 256 + hex_digit(t[0][2]) * 16 + hex_digit(t[0][3]);
        if (period < 0) return fail(line, "unknown note '" + t[0] + "'");
        int sample = 0;
        if (t[1] != "..") {
            // parse_int accepts a sign, which a sample number may not have, so the first character
            // is tested as well.
            if (!parse_int(t[1], &sample) || t[1][0] == '-' || t[1][0] == '+')
                return fail(line, "bad sample number '" + t[1] + "'");
            if (sample < 0 || sample > 31) return fail(line, "sample " + t[1] + " out of range 1 to 31");
        }
        int cmd = 0, param = 0;
        if (t[2] != "...") {
            if (t[2].size() != 3) return fail(line, "bad command '" + t[2] + "'");
            // The first digit is the command and the other two its parameter: C40 gives command 12
            // and parameter 64. "..." leaves both at 0, just as "000" does.
            int d0 = hex_digit(t[2][0]), d1 = hex_digit(t[2][1]), d2 = hex_digit(t[2][2]);
            if (d0 < 0 || d1 < 0 || d2 < 0) return fail(line, "bad command '" + t[2] + "'");
            cmd = d0;
            param = d1 * 16 + d2;
        }
        cell->period = (uint16_t)period;
        cell->sample = (uint8_t)sample;
        cell->command = (uint8_t)cmd;
        cell->parameter = (uint8_t)param;
        // Remembered so that faults found after parsing, an undefined sample or a refused sync
        // command, can point at the source line.
        cell->line = line;
        return true;
    }

    // Reads a pattern's head line and its rows. Rows that are not written stay empty, or keep the
    // copied cells after "from", so a variation lists just the rows that differ.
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
                // The pattern to copy must stand earlier in the source, because its cells are
                // copied now and not looked up later.
                if (!parse_int(t[i + 1], &m) || m < 0 || m > 99 || !song->patterns[m].defined)
                    return fail(head.number, "pattern " + t[i + 1] + " to copy from is not defined");
                // The assignment below replaces the whole pattern, so the name and the head line
                // are put back. A copy without a name of its own stays unnamed instead of taking
                // over the source's.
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
        // The last row read; -1 makes the first row without a number row 0.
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
            // The text after the last '|' has no separator to close it, so the fourth cell is
            // added here.
            cells.push_back(cur);
            if (cells.size() != 4) return fail(ln.number, "a row has four cells separated by '|'");
            // optional row number in front of the first cell
            std::vector<std::string> first = tokens_of(cells[0]);
            int next = row + 1;
            // A cell has three tokens, or one when it is "=", so one token more must be a row
            // number. In "16 C-2 01 C40 | ..." the first part has four tokens and the row becomes
            // 16.
            if (first.size() == 4 || (first.size() == 2 && first[1] == "=")) {
                int r = 0;
                if (!parse_int(first[0], &r) || r < 0) return fail(ln.number, "bad row number '" + first[0] + "'");
                // Rows may be skipped but not repeated or taken backwards, so a row is written at
                // most once in a block.
                if (r <= row) return fail(ln.number, "row " + first[0] + " is not after row " + std::to_string(row));
                next = r;
                size_t pos = cells[0].find(first[0]);
                // Cuts the number off so that parse_cell sees a plain cell.
                cells[0] = cells[0].substr(pos + first[0].size());
            }
            if (next > 63) return fail(ln.number, "pattern longer than 64 rows");
            row = next;
            for (int c = 0; c < 4; ++c) {
                // Starts from the cell already in the pattern so that "=" can keep it; without
                // "from" it is cleared first.
                SongcCell cell = p.cells[row * 4 + c];
                if (!copy) cell = SongcCell();
                if (!parse_cell(ln.number, cells[c], &cell, copy)) return false;
                p.cells[row * 4 + c] = cell;
            }
        }
        return fail(head.number, "pattern without 'end'");
    }

    // The limit of 20 characters is the size of the title field in a module, and it applies after
    // \x escapes are resolved.
    bool parse_title(const Line& ln, const std::vector<std::string>& t) {
        if (t.size() != 2 || t[1][0] != '"') return fail(ln.number, "title needs one quoted text");
        song->title = unquote(t[1]);
        if (song->title.size() > 20) return fail(ln.number, "title longer than 20 characters");
        return true;
    }

    // module "SIG" restart=N: a module's signature and restart byte as stored
    bool parse_module(const Line& ln, const std::vector<std::string>& t) {
        std::string k, v;
        int r = 0;
        // The order of the tests matters: the token count comes first, so the later ones never
        // index past the end. The signature is measured after unquoting, so a byte written as \xNN
        // counts as one.
        if (t.size() != 3 || t[1][0] != '"' || unquote(t[1]).size() != 4 || !key_value(t[2], &k, &v) ||
            k != "restart" || !parse_int(v, &r) || r < 0 || r > 255)
            return fail(ln.number, "module needs a quoted 4-byte signature and restart=0 to 255");
        song->signature = unquote(t[1]);
        song->restart = r;
        return true;
    }

    // order entries stored after the song's length, which the player never reaches
    bool parse_unplayed(const Line& ln, const std::vector<std::string>& t) {
        for (size_t i = 1; i < t.size(); ++i) {
            int e = 0;
            if (!parse_int(t[i], &e) || e < 0 || e > 99)
                return fail(ln.number, "bad unplayed order entry '" + t[i] + "' (0 to 99)");
            song->unplayed.push_back(e);
        }
        return true;
    }

    // Several order lines join into one list. An entry may name a pattern that appears further
    // down, so here just its range is checked and run looks for the pattern itself.
    bool parse_order(const Line& ln, const std::vector<std::string>& t) {
        have_order = true;
        for (size_t i = 1; i < t.size(); ++i) {
            int e = 0;
            if (!parse_int(t[i], &e) || e < 0) return fail(ln.number, "bad order entry '" + t[i] + "'");
            if (e > 99) return fail(ln.number, "order entry " + t[i] + " above 99");
            if (song->order.size() >= 128) return fail(ln.number, "order list longer than 128 entries");
            song->order.push_back(e);
            order_lines.push_back(ln.number);
        }
        return true;
    }

    // Defined below the statements table, which needs the complete class to take the addresses of
    // its methods.
    bool run();
};

// The statements a line may start with.
struct Statement {
    const char* word;
    bool (Parser::*parse)(const Line&, const std::vector<std::string>&);
};
const Statement statements[] = {
    {"title", &Parser::parse_title},   {"sample", &Parser::parse_sample},     {"pattern", &Parser::parse_pattern},
    {"module", &Parser::parse_module}, {"unplayed", &Parser::parse_unplayed}, {"order", &Parser::parse_order},
};

bool Parser::run() {
    for (at = 0; at < lines.size(); ++at) {
        // The reference outlasts a change of "at" by the method called below, because it refers to
        // the element and not to the index.
        const Line& ln = lines[at];
        std::vector<std::string> t = tokens_of(ln.text);
        if (t.empty()) continue;
        const Statement* s = std::find_if(std::begin(statements), std::end(statements),
                                          [&](const Statement& st) { return t[0] == st.word; });
        if (s == std::end(statements)) return fail(ln.number, "unknown statement '" + t[0] + "'");
        if (!(this->*s->parse)(ln, t)) return false;
    }
    int last = lines.empty() ? 1 : lines.back().number;
    if (!have_order || song->order.empty()) return fail(last, "no order list");
    // A module's order table has 128 places, which played and unplayed entries share: 100 played
    // leave room for 28 more.
    if (song->order.size() + song->unplayed.size() > 128)
        return fail(last, "order and unplayed entries are more than 128");
    for (size_t i = 0; i < song->order.size(); ++i)
        if (!song->patterns[song->order[i]].defined)
            return fail(order_lines[i], "order refers to undefined pattern " + std::to_string(song->order[i]));
    // Goes through all patterns, played or not, after the last statement, so samples may be
    // defined below the patterns that use them. Sample 0 means none and is passed over, which also
    // keeps the index from becoming -1.
    for (const SongcPattern& p : song->patterns)
        for (const SongcCell& c : p.cells)
            if (c.sample && !song->samples[c.sample - 1].defined)
                return fail(c.line, "sample " + std::to_string(c.sample) + " is not defined");
    return true;
}

// E8x smooths the loop of the channel's sample on every tick of its row, for good; on
// a one-shot only its (silent) first word is touched. The player itself plays the song
// twice round and says which sample each sync cell meets: a synthesised sample that
// loops is refused (the source can say otherwise); a raw one, as a tracker's module
// holds it, is warned about in the words of songc --check.
bool sync_check(SongcSong* song, Parser* ps) {
    const std::vector<uint8_t> image = songc_write(*song);
    SongScan scan;
    std::string error;
    // A module that the player does not accept fails the parse here, even though its source read
    // without a fault.
    if (!song_scan(image.data(), static_cast<uint32_t>(image.size()), 2, 20.0 * 60.0, &scan, &error))
        return ps->fail(ps->lines.empty() ? 1 : ps->lines.back().number, "the player refuses the module: " + error);
    std::set<std::pair<int, int>> warned;  // (channel, sample)
    for (const SongSync& sync : scan.syncs) {
        if (!sync.sample_loops) continue;
        // Goes back from the place in the order to the pattern and cell in the source, which gives
        // the line to report.
        const SongcCell& cell = song->patterns[song->order[sync.order_position]].cells[sync.row * 4 + sync.channel];
        if (!song->samples[sync.sample - 1].raw)
            return ps->fail(cell.line, "E8x on channel " + std::to_string(sync.channel + 1) +
                                           " would smooth looping sample " + std::to_string(sync.sample) + " away");
        // insert says whether the pair is new, so a sample met many times on one channel is warned
        // about once, at the first cell the scan lists, and once more for another channel.
        if (warned.insert({sync.channel, sync.sample}).second)
            song->warnings.push_back(ps->file + ":" + std::to_string(cell.line) +
                                     ": warning: " + song_sync_warning(sync));
    }
    return true;
}

}  // namespace

// Clears the song before anything else, so nothing of an earlier parse remains. After a false
// result it may be partly filled and should not be used.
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
        // Drops the carriage return of a CRLF line end, which getline leaves in the text.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        ps.lines.push_back({n, strip_comment(s)});
    }
    if (ps.run()) {
        // Reached only when run found no fault, so a fault from here is the first in the list too.
        if (sync_check(song, &ps)) return true;
    }
    const Fault& f = ps.faults.front();
    // The caller may pass a null error and still learn from the result that the parse failed.
    if (error) *error = file + ":" + std::to_string(f.line) + ": " + f.message;
    return false;
}
