// Inside the starfield: its one record, seen by its tests and benchmarks. Main thread only.
#pragma once
#include "fx/starfield.h"

struct StarfieldState {
    Star stars[star_count];
    double camera_z;  // 0 at start, only ever increased
};
extern StarfieldState starfield;
