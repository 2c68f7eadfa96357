#pragma once

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitStyle.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace corvelkit
{
/** Where the parts of a key go inside its area. */
struct KeyFace
{
    bool hasLamp = false;
    juce::Point<float> lampCentre;
    float lampDiameter = 0.0f;

    bool hasIcon = false;
    juce::Rectangle<float> iconBox;

    bool hasCaption = false;
    juce::Rectangle<float> captionArea;
    float captionSize = 0.0f;

    bool operator== (const KeyFace&) const = default;
};

/** The kit's stateless painters for keys and selectors. Coordinates are
    design units on whatever transform the caller has set. */
struct Draw
{
    /** A whole key: body, lamp, icon and caption. */
    static void button (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> area,
                        const juce::String& text, bool on, const State& state, juce::Colour accent, Icon icon,
                        bool lamp);

    /** The key body alone, snapped to device pixels. */
    static void keyBody (juce::Graphics& g, Finish finish, juce::Rectangle<float> area, bool on, const State& state,
                         juce::Colour accent);

    /** The colour of a key's caption and icon. */
    static juce::Colour keyInk (Finish finish, bool on, const State& state, juce::Colour accent);

    /** An upper-case caption centred in its area, shrunk to fit, split at a line break. */
    static void text (juce::Graphics& g, const KitFonts& fonts, const juce::String& text, juce::Rectangle<float> area,
                      juce::Colour colour, float size);

    /** The translucent glass body; alpha multiplies every layer. */
    static void glassBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, bool on, const State& state,
                           juce::Colour accent, float alpha);

    /** The light pearl body; alpha multiplies every layer. */
    static void pearlBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, bool on, const State& state,
                           juce::Colour accent, float alpha);

    /** The colour darkened until it reads on a white body. */
    static juce::Colour accentOnWhite (juce::Colour colour);

    /** A one-of-many selector: body, segment backgrounds and contents. */
    static void segmented (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> area,
                           const juce::StringArray& labels, int selected, int hovered, const State& state,
                           juce::Colour accent, const std::vector<Icon>& icons);

    //==============================================================================
    // The pure parts of the painters, for layouts that must match them.

    /** Corner radius of a key body of this height. */
    static float keyRadius (Finish finish, float height);

    /** Corner radius of a selector body of this height. */
    static float segmentedRadius (Finish finish, float height);

    /** The physical pixel scale of the context, floored at 0.25. */
    static float pixelScale (juce::Graphics& g);

    /** The area with each of x, y, width and height rounded to device pixels,
        halves away from zero. */
    static juce::Rectangle<float> snapToPixels (juce::Rectangle<float> area, float scale);

    /** The font a one-line caption is drawn with in an area this wide. */
    static juce::Font captionFont (const KitFonts& fonts, const juce::String& upperText, float width, float size);

    /** Where a key places its lamp, icon and caption. */
    static KeyFace keyFace (juce::Rectangle<float> area, bool hasText, Icon icon, bool lamp);
};
} // namespace corvelkit
