// Four oscilloscopes, one per voice, drawn from the voice chip's scope snapshots.
// Called by the timeline; main thread only.
#pragma once
#include <cstdint>

struct VoiceScope;

constexpr int scope_points = 152;

// timeline, every frame after the logo: offsets of the top and bottom rows
void scopes_draw(float top_offset, float bottom_offset);

// Pure geometry: the centre line of voice i's scope, and its 152 line-strip
// vertices (x, y pairs) from a snapshot. False when the voice draws no scope.
float scope_centre_y(uint32_t voice, float top_offset, float bottom_offset);
bool scope_vertices(uint32_t voice, const VoiceScope* scope, float top_offset, float bottom_offset,
                    float out[scope_points][2]);
