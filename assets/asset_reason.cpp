// The failure reason of the tools' build of the decoders (see asset_fail.h).
#include "assets/asset_fail.h"
#include "assets/assets.h"

const char* asset_failure = nullptr;

const char* asset_failure_reason() { return asset_failure != nullptr ? asset_failure : "no reason recorded"; }
