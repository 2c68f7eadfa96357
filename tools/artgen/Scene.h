#pragma once

#include "Painting.h"

namespace artgen
{
/** The night scene for design (0, 40, 960, 504) at 1 or 2 pixels per unit:
    a sky with a band of nebula, a valley opening on a lake, and the resting
    light where the glow sprite blooms. */
Canvas renderScene (int scale);
} // namespace artgen
