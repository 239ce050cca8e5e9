// The frame that stands for a show time in the stepped captures: of the last frame drawn
// before the time and the first one drawn at or after it, the nearer one, the later one
// on a tie. kdx_capture (--at) and the web page's ?at= test mode both pick by it, so
// that the browser tests compare the same frames.
#pragma once

// earlier < at <= later (the frames' show times): true when the earlier frame is the one.
inline bool nearest_frame_is_earlier(double earlier, double at, double later) { return at - earlier < later - at; }
