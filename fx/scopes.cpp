// The scopes: a white line strip through each voice's next 152 sample bytes,
// read from its playing position and wrapping inside the block.
#include "fx/scopes.h"

#include "gfx/gl.h"
#include "gfx/gl_base.h"
#include "voicechip/paula.h"

// Turns a snapshot of each voice into points one pixel apart and draws them as a line. scopes_draw
// fetches the snapshot, scope_vertices checks it and fills strip, and the strip is drawn at once
// because the next voice overwrites it. A voice without a usable snapshot is skipped.
static constexpr float sample_scale = 0.0078125f;  // 1/128
static constexpr float amplitude = 8.1f;
static float strip[scope_points][2];  // the strip being drawn: scratch storage, no state

float scope_centre_y(uint32_t voice, float top_offset, float bottom_offset) {
    float offset = voice / 2 == 0 ? top_offset : bottom_offset;
    return float(double(offset) + 6.0 + 9.0);
}

bool scope_vertices(uint32_t voice, const VoiceScope* scope, float top_offset, float bottom_offset,
                    float out[scope_points][2]) {
    if (!scope || !scope->active || !scope->samples || scope->length == 0) return false;
    // Even voices start at x = 6, odd ones at 162; voices 0 and 1 take the top offset, 2 and 3 the
    // bottom one.
    double left = 6.0 + 156.0 * double(voice & 1);
    double centre = scope_centre_y(voice, top_offset, bottom_offset);
    for (uint32_t j = 0; j < uint32_t(scope_points); j++) {
        // At position 100 in a block of 128, j = 28 reads byte 0 again. The length check above
        // keeps the modulo from dividing by zero.
        uint32_t index = (scope->position + j) % scope->length;
        double s = paula_sample_load(scope->samples + index);
        out[j][0] = float(left + j);
        out[j][1] = float(centre + (s * double(sample_scale)) * double(amplitude));
    }
    return true;
}

void scopes_draw(float top_offset, float bottom_offset) {
    blend_enable();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (uint32_t i = 0; i < 4; i++) {
        VoiceScope scope;
        if (!paula_voice_scope(i, &scope)) continue;
        if (!scope_vertices(i, &scope, top_offset, bottom_offset, strip)) continue;
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glLoadIdentity();
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j < scope_points; j++) glVertex2f(strip[j][0], strip[j][1]);
        glEnd();
    }
}
