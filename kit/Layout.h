#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace corvel
{
/** One placed text of a control, in the control's own coordinates. */
struct TextItem
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Justification justification{juce::Justification::centred};
    juce::Colour colour;
    bool flag = false; // reported by the layout inspection; no painter reads it

    /** Bounds of the glyph outlines as laid out on one line into the area,
        glyphs that do not fit the width dropped. Only inspection needs it. */
    juce::Rectangle<float> ink() const;

    bool operator== (const TextItem&) const = default;
};

/** One placed shape: the rectangle itself, or the ellipse inscribed in it. */
struct Shape
{
    juce::Rectangle<float> area;
    bool round = false;

    bool operator== (const Shape&) const = default;
};

/** Everything a control places, computed fresh from its bounds and state.
    Shapes record areas for inspection only; painters never draw them. */
struct Layout
{
    std::vector<TextItem> texts;
    std::vector<Shape> shapes;

    bool operator== (const Layout&) const = default;
};

/** Draws the text on one line into its area, no ellipsis, in its own colour. */
void drawPlain (juce::Graphics& g, const TextItem& item);

/** Draws the text like drawPlain, in the given colour in place of its own. */
void drawPlain (juce::Graphics& g, const TextItem& item, juce::Colour colour);

/** Draws the text on one line into its area rounded to whole units, squeezed
    down to 0.8 of its width before it is cut. */
void drawFitted (juce::Graphics& g, const TextItem& item);

/** The area with its left, top, width and height each rounded to a whole unit. */
juce::Rectangle<int> roundedArea (juce::Rectangle<float> area);
} // namespace corvel
