// placeholder: compiles and links until the real piece lands
#include "player/player.h"

SyncQueue sync_queue;
void sync_queue_push(uint8_t) {}
void sync_queue_clear() {}
bool sync_queue_take(uint8_t*) { return false; }
void channel_row_fetch(ChannelState*) {}
void channel_note_start(ChannelState*) {}
void channel_row_commands(ChannelState*) {}
void channel_extended_command(ChannelState*) {}
void channel_retrigger(ChannelState*) {}
