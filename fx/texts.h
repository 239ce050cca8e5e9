// The show's own words: four pages of twelve 44-byte lines and the scroll text.
// Constant data, read by the text pages, the scroller and the timeline.
#pragma once

extern const char page_texts[4][12][44];
extern const char scroll_text[];
