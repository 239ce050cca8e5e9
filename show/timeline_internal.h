// Inside the timeline: its one record, which the tests set up and inspect. Main thread
// only.
#pragma once
#include "show/timeline.h"

extern TimelineState timeline;
