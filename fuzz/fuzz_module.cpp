// Any byte string as a module image, then a second of playback with ticks running,
// reading the display queries and voice snapshots between render calls as the
// display thread would.
#include <cstddef>
#include <cstdint>

#include "player/player.h"
#include "sound/render.h"
#include "voicechip/paula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!player_load(data, uint32_t(size))) return 0;
    player_restart();
    static int16_t out[1024 * 2];
    for (int block = 0; block < 44; ++block) {
        audio_render(out, 1024);
        PlayCursor cursor;
        player_cursor(&cursor);
        RowCell cell;
        player_row_cell(block - 22, uint32_t(block & 3), &cell);
        for (uint32_t v = 0; v < 4; ++v) {
            VoiceScope scope;
            if (paula_voice_scope(v, &scope) && scope.length != 0) {
                volatile int8_t s = scope.samples[(scope.position + 151) % scope.length];
                (void)s;
            }
        }
        uint8_t value;
        while (sync_queue_take(&value, sync_played_all)) {}
    }
    player_unload();
    return 0;
}
