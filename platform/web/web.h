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
// Called by the page when its size changes; delivers msg_size to the live window.
void web_resize(int32_t width, int32_t height);
// Queues a message for the live window, as the page's event handlers do.
void web_post(uint32_t message, uintptr_t wparam, intptr_t lparam);
PlatformWindow* web_window();  // the live window or null

// Sound: the fill function of the open device, for the page's audio path and the sound
// test; null while closed.
PlatformAudioFill web_audio_fill();
