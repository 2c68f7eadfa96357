#pragma once

#include "kit/KitFonts.h"
#include "kit/KitLayout.h"
#include "kit/KnobGeometry.h"

namespace corvelkit
{
/** The texts a knob shows around and on itself. */
struct KnobTexts
{
    juce::String label;
    juce::String value;
    juce::String detail;
    juce::String minCaption;
    juce::String maxCaption;

    bool operator== (const KnobTexts&) const = default;
};

/** Where a knob's texts go and how they look, with the knob's square as the
    one shape. insideInk is the painter's colour for texts on the cap. */
Layout knobLayout (const KitFonts& fonts, Finish finish, KnobSize size, juce::Point<float> centre, float diameter,
                   const KnobTexts& texts, const State& state, juce::Colour accent, juce::Colour insideInk);
} // namespace corvelkit
