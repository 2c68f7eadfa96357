/*
 * Turns font file data into the kit's regular and bold typefaces, then builds sized fonts from
 * them. A null typeface falls back to JUCE's default font of the same height and weight.
 */
#include "kit/Fonts.h"

namespace corvel
{
namespace
{
juce::Typeface::Ptr typefaceFrom (const void* data, size_t size)
{
    // Null data or a zero size gives a null typeface, which get then treats as missing.
    if (data == nullptr || size == 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, size);
}
} // namespace

juce::Font Fonts::get (bool isBold, float height, float tracking) const
{
    const auto& typeface = isBold ? bold : regular;

    const auto font = typeface != nullptr ? juce::Font (typeface).withHeight (height)
                                          : juce::Font (height, isBold ? juce::Font::bold : juce::Font::plain);

    // A NaN tracking counts as set, like any other non-zero value.
    if (tracking != 0.0f)
        return font.withExtraKerningFactor (tracking);

    return font;
}

Fonts Fonts::fromMemory (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize)
{
    Fonts fonts;
    fonts.regular = typefaceFrom (regularData, regularSize);
    fonts.bold = typefaceFrom (boldData, boldSize);
    return fonts;
}
} // namespace corvel
