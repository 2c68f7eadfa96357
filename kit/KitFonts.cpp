#include "kit/KitFonts.h"

namespace corvelkit
{
juce::Font KitFonts::get (bool isBold, float height, float tracking) const
{
    const auto& typeface = isBold ? bold : regular;

    const auto font = typeface != nullptr ? juce::Font (typeface).withHeight (height)
                                          : juce::Font (height, isBold ? juce::Font::bold : juce::Font::plain);

    // A NaN tracking counts as set, like any other non-zero value.
    if (tracking != 0.0f)
        return font.withExtraKerningFactor (tracking);

    return font;
}
} // namespace corvelkit
