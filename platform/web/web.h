// Controls of the web backend for its entry point (web_main.cpp), and the functions the
// page's script provides (imported by the module). Main thread only: the page has one.
#pragma once
#include <cstdint>

#include "platform/platform.h"

#define WEB_IMPORT(name) __attribute__((import_module("env"), import_name(#name)))
#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// The page's size in CSS pixels (the canvas's drawing size follows it) and, for the
// deterministic test mode, the show's clock of the frame being presented: the counter
// then advances one tick per presented frame at 60 ticks a second, nothing goes full
// screen, and an opened sound device is pumped as a capture plays it (the show's
// pictures depend on what was mixed). Null show_time: the real clock and devices.
void web_setup(int32_t width, int32_t height, double (*show_time)());
// Called by the page when its size changes; queues event_size for the live window.
void web_resize(int32_t width, int32_t height);
// Queues an event for the live window (its window field is set here), as the page's
// event handlers do; nothing while no window lives.
void web_post(PlatformEvent event);
// Delivers every waiting event to app_event (once per animation frame, before it draws).
void web_events_pump();
// The page's WebGL context came back after a loss: the next GL context is made afresh.
void web_context_restored();

// Sound: the fill function of the open device, for the page's audio path and the sound
// test; null while closed.
PlatformAudioFill web_audio_fill();
