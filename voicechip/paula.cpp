// placeholder: compiles and links until the real piece lands
#include "voicechip/paula.h"

PaulaVoice paula_voices[4];
int8_t paula_silent_block[2];
uint32_t paula_output_rate = 44100;
double paula_output_rate_double = 44100.0;
PaulaWriteHook paula_write_hook = nullptr;
void paula_reset() {}
void paula_write(uint32_t, uint16_t) {}
void paula_set_pointer(uint32_t, const int8_t*) {}
void paula_silence() {}
bool paula_voice_scope(uint32_t, VoiceScope*) { return false; }
void paula_voice_restart(PaulaVoice*) {}
void paula_voice_step(PaulaVoice*) {}
