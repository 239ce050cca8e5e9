// The decoders' failure reason, set in one line at each failure site:
//   if (size < 16) return asset_fail("image: shorter than its 16-byte header");
// The tools' build of the decoders (assets_codec_reasons, KDX_ASSET_REASONS) keeps the
// reason for asset_failure_reason(); in the show's build asset_fail is plain false, so
// the show's code is the same as with no reasons at all. Included by the decoders only.
#pragma once

#ifdef KDX_ASSET_REASONS
extern const char* asset_failure;
#define asset_fail(reason) (asset_failure = (reason), false)
#else
#define asset_fail(reason) false
#endif
