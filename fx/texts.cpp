// placeholder until the texts land
#include "fx/texts.h"

const char page_texts[4][12][44] = {};
const char scroll_text[] = "";
