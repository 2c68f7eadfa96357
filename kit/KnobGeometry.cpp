/*
 * Computes a knob's radii and stroke widths for each finish from a 160-unit reference knob, scaled
 * by diameter and thickened for the smaller sizes. Layout and painter both call make with the same
 * arguments, so the texts on the cap and the drawn cap agree. A finish outside 0…5 keeps every
 * field at zero except the diameter.
 */
#include "kit/KnobGeometry.h"

#include <algorithm>

namespace corvelkit
{
KnobGeometry KnobGeometry::make (Finish finish, float diameter, KnobSize size)
{
    using std::max;

    // Everything scales with a 160-unit reference knob; smaller knobs keep
    // their strokes relatively heavier so they stay legible.
    const auto s = diameter / 160.0f;
    const auto small = size == KnobSize::small;
    // k thickens strokes on smaller knobs. Example: a medium graphite knob of diameter 80 has s =
    // 0.5 and an arc width of max(3 × 0.5 × 1.18, 1.5) = 1.77.
    const auto k = small ? 1.55f : (size == KnobSize::medium ? 1.18f : 1.0f);
    const auto d = diameter;

    KnobGeometry g;
    g.diameter = diameter;

    // The cases follow the Finish values: graphite, flat, smoke, glass, pearl, glass pearl.
    switch (static_cast<int> (finish))
    {
        case 0:
            g.arcWidth = max (3.0f * s * k, 1.5f);
            // The graphite track is the arc width plus an extra band, so the well shows on both
            // sides of the value arc.
            g.trackWidth = max (4.0f * s * k, 2.0f) + g.arcWidth;
            // Small knobs get a glow width of 0, which makes drawArc skip the glow stroke.
            g.glowWidth = small ? 0.0f : 2.6f * g.arcWidth;
            // Example: a large graphite knob of diameter 160 gives an arc of 3, a track of 7, an
            // arc radius of 80 − 3.5 − 2 = 74.5 and a cap radius of 74.5 − 3.5 − 9 = 62.
            g.arcRadius = d / 2.0f - g.trackWidth / 2.0f - (small ? 0.5f : 2.0f * s);
            g.capRadius = g.arcRadius - g.trackWidth / 2.0f - max (9.0f * s * k, 2.0f);
            g.pointerFrom = 0.5f;
            g.pointerTo = 0.88f;
            g.pointerWidth = g.arcWidth;
            g.shadowSize = max (10.0f * s, 2.0f);
            break;

        case 1:
            g.arcWidth = max (7.0f * s * k, 2.5f);
            g.trackWidth = g.arcWidth;
            g.glowWidth = small ? 0.0f : 2.4f * g.arcWidth;
            g.arcRadius = d / 2.0f - g.arcWidth / 2.0f - (small ? 0.5f : 5.0f * s);
            g.capRadius = g.arcRadius - g.arcWidth / 2.0f - max (8.0f * s * k, 2.0f);
            g.dotRadius = max (4.2f * s * k, 1.6f);
            g.shadowSize = max (16.0f * s, 3.0f);
            break;

        case 2:
            g.arcWidth = max (2.6f * s * k, 1.5f);
            g.trackWidth = max (1.4f * s * k, 1.0f);
            g.glowWidth = small ? 0.0f : 3.0f * g.arcWidth;
            // Smoke places the arc radius only a margin inside the edge, without subtracting half
            // a stroke, and it sets no pointer line.
            g.arcRadius = d / 2.0f - (small ? 1.5f : 6.0f * s);
            g.capRadius = g.arcRadius - max (6.0f * s, 1.5f);
            g.dotRadius = max (5.5f * s * k, 2.0f);
            break;

        case 3:
            g.arcWidth = max (3.2f * s * k, 1.6f);
            g.trackWidth = g.arcWidth;
            g.glowWidth = small ? 0.0f : 2.4f * g.arcWidth;
            g.arcRadius = d / 2.0f - g.arcWidth / 2.0f - (small ? 0.5f : 3.0f * s);
            g.capRadius = g.arcRadius - g.arcWidth / 2.0f - max (7.0f * s * k, 2.0f);
            g.pointerFrom = 0.74f;
            g.pointerTo = 0.93f;
            g.pointerWidth = max (2.6f * s * k, 1.5f);
            g.shadowSize = max (12.0f * s, 3.0f);
            break;

        case 4:
            g.arcWidth = max (4.0f * s * k, 2.0f);
            g.trackWidth = g.arcWidth;
            g.glowWidth = small ? 0.0f : 2.0f * g.arcWidth;
            g.arcRadius = d / 2.0f - g.arcWidth / 2.0f - (small ? 0.5f : 3.0f * s);
            g.capRadius = g.arcRadius - g.arcWidth / 2.0f - max (8.0f * s * k, 2.0f);
            g.pointerFrom = 0.72f;
            g.pointerTo = 0.91f;
            g.pointerWidth = max (3.0f * s * k, 1.5f);
            g.shadowSize = max (16.0f * s, 3.0f);
            break;

        case 5:
            g.arcWidth = max (3.4f * s * k, 1.6f);
            g.trackWidth = g.arcWidth;
            // Glass pearl turns the nesting around: the cap spans almost the whole knob, and the
            // arc lies inside it. Example: diameter 160 gives a cap of 78, an arc radius of 78 −
            // 1.7 − 4 = 72.3 and a window of 54.6.
            g.capRadius = d / 2.0f - (small ? 0.5f : 2.0f * s);
            g.arcRadius = g.capRadius - g.arcWidth / 2.0f - max (4.0f * s * k, 1.5f);
            g.pointerWidth = max (2.4f * s * k, 1.5f);
            g.shadowSize = max (14.0f * s, 3.0f);
            g.windowRadius = g.capRadius * (small ? 0.55f : 0.7f);
            break;

        default:
            // Unknown finishes keep the zero geometry.
            break;
    }

    return g;
}
} // namespace corvelkit
