#pragma once

#include "kit/Fonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvel::test
{
/** DM Sans from the source tree's resources, or a null typeface when a file is missing. */
inline Fonts loadFonts()
{
    const auto dir = juce::File (NMBL_RESOURCES_DIR);
    juce::MemoryBlock regular, bold;
    dir.getChildFile ("DMSans-Regular.ttf").loadFileAsData (regular);
    dir.getChildFile ("DMSans-Bold.ttf").loadFileAsData (bold);
    return Fonts::fromMemory (regular.getData(), regular.getSize(), bold.getData(), bold.getSize());
}

inline juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** Colours compared channel by channel within a tolerance, alpha included. */
inline ::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) &&
        (expected.getAlpha() == 0 ||
         (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
          close (actual.getBlue(), expected.getBlue()))))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

/** The pixel at (x, y) of an image, or of its (x·scale, y·scale) pixel when
    the coordinates are given in design units. */
inline juce::Colour pixel (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

/** The bounds of all pixels whose alpha exceeds the threshold. */
inline juce::Rectangle<int> inkedBounds (const juce::Image& image, int alphaThreshold = 8)
{
    juce::Rectangle<int> bounds;
    auto found = false;

    for (auto y = 0; y < image.getHeight(); ++y)
        for (auto x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
            {
                const auto cell = juce::Rectangle<int> (x, y, 1, 1);
                bounds = found ? bounds.getUnion (cell) : cell;
                found = true;
            }

    return bounds;
}
} // namespace corvel::test
