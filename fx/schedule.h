// The show's schedule in one table: the fixed times, in seconds of the timeline's scene
// time (drawn time), at which its parts start and how long their eases and pulses last.
// The timeline (show/) composes each frame from it; the text pages and the scroller's
// flash read their own entries here, and the shell starts the music at music_start.
// Nothing in the schedule is data-driven. All are the single-precision values of the
// decimals written (6.1 is 6.0999999).
#pragma once

constexpr float schedule_starfield_preroll = 4.0f;  // the stars' flight before the first frame
constexpr float schedule_music_start = 4.0f;        // player_restart and the sound device
constexpr float schedule_scopes_start = 4.7f;       // the scopes slide in ...
constexpr float schedule_scopes_ease = 0.5f;        // ... over this long
constexpr float schedule_fade_in_start = 4.75f;     // the black cover fades out ...
constexpr float schedule_fade_in_ease = 0.5f;       // ... over this long
constexpr float schedule_logo_start = 5.2f;         // the logo descends ...
constexpr float schedule_logo_ease = 0.7f;          // ... over this long
constexpr float schedule_splash_end = 5.32f;        // on the splash clock: its bands have left
constexpr float schedule_pattern_start = 5.5f;      // the pattern view fades in ...
constexpr float schedule_pattern_ease = 1.5f;       // ... over this long
constexpr float schedule_pages_start = 6.1f;        // the text particle pages
constexpr float schedule_scroller_start = 7.1f;     // the sine scroller, at the right edge
constexpr float schedule_logo_pulse = 0.7f;         // sync value 1: the logo grows and shrinks back
constexpr float schedule_scroll_pulse = 0.9f;       // sync value 2: the scroller flashes
constexpr float schedule_exit_fade = 0.8f;          // Escape: the fade to black, then the window goes
// The sound's part of the exit: its fade reaches silence this long before the picture's
// last black frame, so that the end is heard as silence (a line that ended with the last
// frame would still be audible in its final stretch when the device closes).
constexpr float schedule_exit_sound_lead = 0.1f;
