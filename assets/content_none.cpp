// The content record of a program that carries no block of its own (the web build,
// whose page supplies the block with content_supply before the show starts).
#include "assets/assets.h"

const ContentRecord content_record = {{'K', 'D', 'X', 'C', 'S', 'I', 'Z', 'E'}, nullptr, 0, 0};
