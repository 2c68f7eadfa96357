#pragma once

#include "kit/KitFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace corvelkit::test
{
/** DM Sans from the source tree, or null typefaces where a file is missing. */
inline KitFonts loadKitFonts()
{
    const auto dir = juce::File (NMBL_RESOURCES_DIR);
    const auto load = [&dir] (const char* name) -> juce::Typeface::Ptr
    {
        juce::MemoryBlock data;

        if (!dir.getChildFile (name).loadFileAsData (data) || data.isEmpty())
            return {};

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };

    return {load ("DMSans-Regular.ttf"), load ("DMSans-Bold.ttf")};
}

/** Paints into a cleared ARGB image of w × h design units at the scale. */
template <typename Painter> juce::Image paintInto (int width, int height, float scale, Painter&& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

inline juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** The pixel under a design-unit point. */
inline juce::Colour at (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

/** Colours compared channel by channel within a tolerance, alpha included. */
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) &&
        (expected.getAlpha() == 0 ||
         (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
          close (actual.getBlue(), expected.getBlue()))))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

/** Source-over of a colour on an opaque or transparent background, as the
    renderer composes premultiplied pixels. */
inline juce::Colour over (juce::Colour background, juce::Colour top)
{
    return background.overlaidWith (top);
}

/** Whether two images hold the same pixels. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** How many pixels of the image are close to the colour. */
inline int countNear (const juce::Image& image, juce::Colour colour, int tolerance = 12)
{
    auto count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

/** A mouse event on the component at a local position. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            downPosition,
            now,
            1,
            dragged};
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};
} // namespace corvelkit::test
