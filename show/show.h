// The show: the effects' life cycle around the timeline. Called by the shell on the
// main thread: show_setup once the window exists, show_shutdown once the loop ended.
#pragma once

struct PlatformWindow;

// The GL context, the starfield's seeding and pre-roll (the first users of the random
// generator), the canvas and the picture textures, the four text pages, then
// show_reset. False at the first failing step; nothing made so far is undone.
bool show_setup(PlatformWindow* window);
// The timeline and every effect's running state back to their start.
void show_reset();
// Frees the text pages and every GL resource; skips what does not exist.
void show_shutdown(PlatformWindow* window);
// A still picture by the show for the window: the splash title at rest and one line in
// the font below it, as the text pages draw their lines; the GL context and the textures
// are made for it and released. False when they cannot be made. The web page's title
// and restart stills (no native show draws one).
bool show_still(PlatformWindow* window, const char* line);
