// Entry point of kdx_intro on the Linux desktop and its loop: the show takes no command line.
#include "platform/sdl/sdl.h"

int main() {
    int32_t code = app_start();
    if (code == app_started) {
        do sdl_events_pump();
        while (app_frame());
        code = app_finish();
    }
    sdl_shutdown();
    return code;
}
