#include "kit/KitFonts.h"

#include "kit/Fonts.h"

namespace corvelkit
{
juce::Font KitFonts::get (bool isBold, float height, float tracking) const
{
    // The same faces and fallback rules as the chrome layer's fonts.
    return corvel::Fonts { regular, bold }.get (isBold, height, tracking);
}
} // namespace corvelkit
