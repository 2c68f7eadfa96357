#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace artgen
{
juce::Typeface::Ptr loadTypeface (const juce::File& file);

/** The word's outline fitted into `box`: the ink fills the box's height, and the
    letter spacing is chosen so that it fills its width too. */
juce::Path fitWord (juce::Typeface::Ptr typeface, const juce::String& word, juce::Rectangle<float> box);

/** SVG path data with absolute M, L, C and Z only; quadratic segments become cubics. */
juce::String svgPathData (const juce::Path& path);

/** The header that embeds the title outline's path data. */
juce::String titleHeader (const juce::String& data);

/** "TOLLMERE" in white on transparency, 987 x 101 RGBA rows. */
std::vector<std::uint8_t> renderWordmark (juce::Typeface::Ptr bold);
} // namespace artgen
