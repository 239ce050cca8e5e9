// tinymod OUT: writes a small valid four-channel "M.K." module (one looping
// synthesized sample, one pattern) as the interim built-in song.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "tinymod: usage: tinymod OUT\n");
        return 1;
    }
    const int sample_length = 64;  // bytes, one period of the wave, looped
    std::vector<uint8_t> mod(1084 + 1024 + sample_length, 0);
    const char title[] = "kdx interim";
    for (int i = 0; title[i] != 0; ++i) mod[size_t(i)] = uint8_t(title[i]);
    uint8_t* s = &mod[20];  // sample 1: name, length, finetune, volume, loop start, loop length
    const char name[] = "pulse";
    for (int i = 0; name[i] != 0; ++i) s[i] = uint8_t(name[i]);
    s[22] = 0; s[23] = sample_length / 2;
    s[24] = 0; s[25] = 48;
    s[26] = 0; s[27] = 0;
    s[28] = 0; s[29] = sample_length / 2;
    for (int i = 1; i < 31; ++i) mod[size_t(20 + 30 * i + 29)] = 1;  // unused samples: loop length 1 word
    mod[950] = 1;    // one order position
    mod[951] = 127;
    mod[952] = 0;    // pattern 0
    mod[1080] = 'M'; mod[1081] = '.'; mod[1082] = 'K'; mod[1083] = '.';

    auto cell = [&](int row, int channel, int period, int sample, int effect, int param) {
        uint8_t* c = &mod[size_t(1084 + row * 16 + channel * 4)];
        c[0] = uint8_t((sample & 0xF0) | (period >> 8));
        c[1] = uint8_t(period & 0xFF);
        c[2] = uint8_t((sample & 0x0F) << 4 | effect);
        c[3] = uint8_t(param);
    };
    const int bass[4] = {856, 640, 570, 678};          // C-1 F-1 G-1 E-1
    const int lead[8] = {428, 339, 285, 339, 254, 285, 320, 381};
    for (int row = 0; row < 64; ++row) {
        if (row % 4 == 0) cell(row, 0, bass[(row / 16) % 4], 1, 0, 0);
        if (row % 8 == 0) cell(row, 1, bass[(row / 16) % 4] / 2, 1, 0, 0x47);   // arpeggio chord
        if (row % 16 == 0) cell(row, 2, 0, 0, 0xE, 0x81);                        // logo pulse
        if (row % 32 == 8) cell(row, 2, 0, 0, 0xE, 0x82);                        // scroller flash
        if (row % 2 == 0) cell(row, 3, lead[(row / 2) % 8], 1, 0xC, row % 4 == 0 ? 40 : 20);
    }
    uint8_t* wave = &mod[1084 + 1024];
    for (int i = 0; i < sample_length; ++i) {
        const double t = 2.0 * 3.14159265358979 * i / sample_length;
        wave[i] = uint8_t(int8_t(std::lround(70.0 * std::sin(t) + 35.0 * std::sin(3.0 * t))));
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(mod.data(), 1, mod.size(), f) != mod.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "tinymod: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes\n", argv[1], mod.size());
    return 0;
}
