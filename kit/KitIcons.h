#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvelkit
{
/** The kit's procedural icons. */
enum class Icon : int
{
    none = 0,
    triangle,
    square,
    arrowDown,
    cross,
    grip,
    power,
    snowflake,
    squareLarge,
    chevron,
    dot,
    sine,
    triangleWave,
    squareWave,
    ramp
};

/** The icon's outline to be filled, fitted to the area's centre and its
    shorter side. none and unknown values give an empty path. */
juce::Path iconPath (Icon icon, juce::Rectangle<float> area);
} // namespace corvelkit
