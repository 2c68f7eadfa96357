#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace corvel
{
/** The kit's two typefaces (DM Sans Regular and Bold) and its font factory.
    Copies share the reference-counted typefaces. */
struct Fonts
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;

    /** A kit font: the bold or regular typeface at this height, with the
        tracking as extra kerning (a fraction of the height). A missing
        typeface falls back to JUCE's default font of that height and weight. */
    juce::Font get (bool isBold, float height, float tracking) const;

    /** Builds the typefaces from font file data; missing or empty data leaves
        that typeface null. */
    static Fonts fromMemory (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize);
};
} // namespace corvel
