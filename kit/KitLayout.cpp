#include "kit/KitLayout.h"

namespace corvelkit
{
void TextItem::draw (juce::Graphics& g) const
{
    g.setFont (font);

    if (shadow)
    {
        // A soft halo: four one-unit offsets plus a deeper drop below.
        static constexpr float offsets[][2]{{0.0f, 1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.6f}};

        g.setColour (shadowColour);

        for (const auto& offset : offsets)
            g.drawText (text, area.translated (offset[0], offset[1]), justification, false);
    }

    g.setColour (colour);
    g.drawText (text, area, justification, false);
}
} // namespace corvelkit
