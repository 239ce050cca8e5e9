// Four oscilloscopes, one per voice.
#pragma once

void scopes_draw(float top_offset, float bottom_offset);
