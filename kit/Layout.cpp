/*
 * Measures and draws placed texts. ink lays the text out as glyph outlines for layout inspection,
 * the two drawPlain overloads draw it on one line without an ellipsis, and drawFitted draws into
 * roundedArea's whole-unit box.
 */
#include "kit/Layout.h"

namespace corvel
{
juce::Rectangle<float> TextItem::ink() const
{
    juce::GlyphArrangement glyphs;
    // The line is laid out at the origin and cut at the area's width with no ellipsis;
    // justifyGlyphs then moves the kept glyphs into the area, so the bounds match where drawPlain
    // would place them.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);

    juce::Path outlines;
    glyphs.createPath (outlines);
    // These are the bounds of the outline shapes, not of the font's line box, so an empty text
    // gives an empty rectangle.
    return outlines.getBounds();
}

void drawPlain (juce::Graphics& g, const TextItem& item)
{
    drawPlain (g, item, item.colour);
}

void drawPlain (juce::Graphics& g, const TextItem& item, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (item.font);
    g.drawText (item.text, item.area, item.justification, false);
}

void drawFitted (juce::Graphics& g, const TextItem& item)
{
    constexpr auto kMinimumHorizontalScale = 0.8f;

    g.setColour (item.colour);
    g.setFont (item.font);
    // One line only: the text may shrink horizontally to 0.8 of its width before it is cut.
    g.drawFittedText (item.text, roundedArea (item.area), item.justification, 1, kMinimumHorizontalScale);
}

juce::Rectangle<int> roundedArea (juce::Rectangle<float> area)
{
    return {juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
            juce::roundToInt (area.getHeight())};
}
} // namespace corvel
