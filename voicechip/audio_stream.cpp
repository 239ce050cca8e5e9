// placeholder: compiles and links until the real piece lands
#include "voicechip/audio_stream.h"

bool audio_open() { return false; }
void audio_close() {}
