#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvelkit
{
/** The regular and bold typefaces of the kit controls. The editor fills it
    from its own fonts; every kit control keeps a pointer to it. */
struct KitFonts
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;

    /** The chosen face at this height, or JUCE's default font of that height
        and weight when the face is missing; tracking is applied as extra
        kerning (a fraction of the height) only when it is not 0. */
    juce::Font get (bool isBold, float height, float tracking) const;
};
} // namespace corvelkit
