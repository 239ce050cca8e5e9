// Inside the pattern view: its one record, seen by its tests and benchmarks. Main thread
// only.
#pragma once
#include "fx/pattern_view.h"

extern PatternViewState pattern_view;
