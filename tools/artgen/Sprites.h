#pragma once

#include "Painting.h"

#include <cstdint>
#include <vector>

namespace artgen
{
/** The glow: a bloom on the water line with a flare and its reflection, as light on black. */
Canvas renderGlow (int scale);

/** One of the six frames of rising sparks, as light on black; frame 6 would equal frame 0. */
Canvas renderRise (int scale, int frame);

struct SpriteBytes
{
    std::vector<std::uint8_t> colour, alpha;
};

/** A colour picture (the light divided by its peak) and a grey mask (the peak),
    so that drawing the sprite over a dark scene adds about that light. */
SpriteBytes splitSprite (const Canvas& light, std::uint32_t ditherSeed);
} // namespace artgen
