// Inside the text pages: their one record, the four built pages (text_pages.cpp) and the
// page cycle that animates them (particles.cpp), seen by both files and by the tests and
// benchmarks. Main thread only.
#pragma once
#include "fx/particles.h"
#include "fx/text_pages.h"

struct TextPagesState {
    ParticleSet page_sets[4];
    PageCycle page_cycle;
};
extern TextPagesState text_pages;
