#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

namespace nmbl::test
{
/** Largest difference of any colour channel between two same-sized pictures. */
inline int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 256;

    auto worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            worst = std::max ({worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                               std::abs (p.getBlue() - q.getBlue())});
        }
    }

    return worst;
}

/** Sum of red, green and blue of one pixel. */
inline int lightAt (const juce::Image& image, int x, int y)
{
    const auto p = image.getPixelAt (x, y);
    return p.getRed() + p.getGreen() + p.getBlue();
}

/** Paints a component's `paint` into a new picture of its size at a pixel scale. */
template <typename View> juce::Image paintAt (View& view, float scale)
{
    juce::Image target (juce::Image::RGB, juce::roundToInt ((float) view.getWidth() * scale),
                        juce::roundToInt ((float) view.getHeight() * scale), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paint (g);
    return target;
}

/** Writes a picture for people to look at; failures do not matter to tests. */
inline void keepForGallery (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (NMBL_ART_GALLERY_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace nmbl::test
