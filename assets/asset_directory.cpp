// The four built-in assets and the lookups by name. The packed bytes and their
// sizes come from the generated source of the content build.
#include "assets/assets.h"
#include "packed_assets.h"

const AssetEntry asset_directory[4] = {
    {"font.png", asset_kind_image, packed_font_data, packed_font_size, packed_font_unpacked},
    {"song.mod", asset_kind_module, packed_song_data, packed_song_size, packed_song_unpacked},
    {"splash.png", asset_kind_image, packed_splash_data, packed_splash_size, packed_splash_unpacked},
    {"kdx.png", asset_kind_image, packed_logo_data, packed_logo_size, packed_logo_unpacked},
};

static bool names_equal(const char* a, const char* b) {
    size_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {}
    return a[i] == b[i];
}

// Called at start-up for the song by the shell and by image_decode (main thread).
bool asset_unpack(const char* name, uint8_t** data, uint32_t* size) {
    if (data == nullptr || size == nullptr) return false;
    *data = nullptr;
    *size = 0;
    if (name == nullptr) return false;
    for (const AssetEntry& row : asset_directory) {
        if (!names_equal(row.name, name)) continue;
        if (!stream_unpack(row.packed_data, row.packed_size, data, row.unpacked_size)) return false;
        *size = row.unpacked_size;
        return true;
    }
    return false;
}

// Called by texture_load and the text page build at start-up (main thread).
bool image_decode(const char* name, uint8_t** pixels, int32_t* width, int32_t* height) {
    if (pixels == nullptr || width == nullptr || height == nullptr) return false;
    *pixels = nullptr;
    *width = 0;
    *height = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!asset_unpack(name, &data, &size)) return false;
    const bool ok = image_decode_memory(data, size, pixels, width, height);
    mem_free(data);
    return ok;
}
