#pragma once

#include "kit/KitStyle.h"

namespace corvelkit
{
enum class KnobSize : int
{
    large = 0,
    medium = 1,
    small = 2
};

/** The radii and widths of a knob, shared by its layout and its painter. */
struct KnobGeometry
{
    float diameter = 0.0f;
    float arcRadius = 0.0f; // radius of the track and the value arc
    float trackWidth = 0.0f;
    float arcWidth = 0.0f;
    float glowWidth = 0.0f; // 0 for none
    float capRadius = 0.0f;
    float pointerFrom = 0.0f; // line pointer, as fractions of capRadius
    float pointerTo = 0.0f;
    float pointerWidth = 0.0f;
    float dotRadius = 0.0f;    // dot pointer
    float shadowSize = 0.0f;   // extent of the cap shadow and margin of the cached image
    float windowRadius = 0.0f; // glass-pearl window

    /** The geometry of a knob of this finish, diameter and size. */
    static KnobGeometry make (Finish finish, float diameter, KnobSize size);

    bool operator== (const KnobGeometry&) const = default;
};
} // namespace corvelkit
