// The headless backend's entry: the loop over the program's callbacks, as the desktop
// backends run it, for the tests and kdx_capture. Main thread only.
#include "platform/headless/headless.h"

int32_t headless_run() {
    headless_handler_set(app_event);
    int32_t code = app_start();
    if (code != app_started) return code;
    do headless_events_pump();
    while (app_frame());
    return app_finish();
}
