#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace corvelkit
{
/** One placed text of a kit control, in the control's own coordinates. */
struct TextItem
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Justification justification{juce::Justification::centred};
    juce::Colour colour;
    bool shadow = false;
    juce::Colour shadowColour{juce::Colours::black.withAlpha (0.42f)};

    /** Draws the text on one line into its area without ellipsis, first five
        times in the shadow colour around it when the shadow flag is set. */
    void draw (juce::Graphics& g) const;

    bool operator== (const TextItem&) const = default;
};

/** Everything a kit control places, computed fresh from its state. Shapes
    record areas for inspection only; painters never draw them. */
struct Layout
{
    std::vector<TextItem> texts;
    std::vector<juce::Rectangle<float>> shapes;

    bool operator== (const Layout&) const = default;
};
} // namespace corvelkit
