/*
 * Loads the editor's pictures from the embedded resources and draws them on the design surface.
 * Each picture is a Scaled that keeps a 1x and a 2x image plus one cached rescale, chosen per
 * paint from the context's physical pixel scale. Sprites are joined from a colour JPEG and a
 * greyscale PNG mask into one ARGB image. The scene draws first, or a radial gradient when its
 * images are missing, then the shades on top. The crop renders that same stack into an opaque
 * image for a design-unit area.
 */
#include "editor/SceneArt.h"

#include "kit/Palette.h"

#include <BinaryData.h>

#include <cstring>

namespace
{
const juce::Rectangle<float> kSceneRect{0.0f, 40.0f, 960.0f, 504.0f};
const juce::Rectangle<float> kGlowRect{370.0f, 366.0f, 220.0f, 164.0f};
const juce::Rectangle<float> kRiseRect{400.0f, 150.0f, 160.0f, 216.0f};

// An empty image the size of the source, cleared at creation, to receive the joined pixels.
juce::Image blankLike (const juce::Image& source, juce::Image::PixelFormat format)
{
    return juce::Image (format, source.getWidth(), source.getHeight(), true);
}
} // namespace

SceneArt::SceneArt()
{
    scene.image1x = image ("scene@1x.jpg");
    scene.image2x = image ("scene@2x.jpg");
    scene.rect = kSceneRect;

    glow.image1x = sprite ("glow", "1x");
    glow.image2x = sprite ("glow", "2x");
    glow.rect = kGlowRect;

    // Names run rise-0, rise-1 and so on up to the array's size, and every rise frame shares the
    // same rectangle.
    for (size_t i = 0; i < rise.size(); ++i)
    {
        const auto name = "rise-" + juce::String ((int) i);
        rise[i].image1x = sprite (name, "1x");
        rise[i].image2x = sprite (name, "2x");
        rise[i].rect = kRiseRect;
    }
}

juce::Image SceneArt::image (const juce::String& fileName)
{
    // Searches the embedded list by original file name and takes the first match; a name not
    // found, or a resource with no data, gives a null image.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName == BinaryData::originalFilenames[i])
        {
            auto size = 0;
            if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size))
                return juce::ImageCache::getFromMemory (data, size);

            return {};
        }
    }

    return {};
}

juce::Image SceneArt::sprite (const juce::String& name, const juce::String& tag)
{
    return joinSprite (image (name + "@" + tag + ".jpg"), image (name + "-alpha@" + tag + ".png"));
}

juce::Image SceneArt::joinSprite (const juce::Image& colour, const juce::Image& alpha)
{
    // Colour and mask must both have decoded and match exactly in size, so every pixel read below
    // lies inside both images.
    if (!colour.isValid() || !alpha.isValid() || colour.getBounds() != alpha.getBounds())
        return {};

    auto joined = blankLike (colour, juce::Image::ARGB);
    const juce::Image::BitmapData source (colour, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData mask (alpha, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (joined, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < joined.getHeight(); ++y)
    {
        for (int x = 0; x < joined.getWidth(); ++x)
        {
            const auto m = mask.getPixelColour (x, y);
            // The mask's red channel becomes the alpha, so a white mask pixel gives full opacity
            // and black gives none.
            const auto a = m.getBrightness() > 0.0f ? m.getRed() : (juce::uint8) 0;
            target.setPixelColour (x, y, source.getPixelColour (x, y).withAlpha (a));
        }
    }

    return joined;
}

juce::Image& SceneArt::Scaled::imageFor (float scale)
{
    // The stored 1x or 2x image is used directly only when the scale matches it within the
    // tolerance, so a scale of 1.0004 still draws the 1x image.
    if (image1x.isValid() && std::abs (scale - 1.0f) < kScaleTolerance)
        return image1x;

    if (image2x.isValid() && std::abs (scale - 2.0f) < kScaleTolerance)
        return image2x;

    if (cache.isValid() && std::abs (scale - cacheScale) <= kScaleTolerance)
        return cache;

    // A stale or missing cache is rebuilt from the 2x image above scale 1 and otherwise from 1x,
    // falling back to whichever is valid. The target size comes from the design rectangle rather
    // than the source: the scene's 960 by 504 units at scale 1.5 gives 1440 by 756 pixels, with
    // each side at least 1.
    const auto& source = (scale > 1.0f && image2x.isValid()) ? image2x : (image1x.isValid() ? image1x : image2x);
    if (!source.isValid())
        return cache;

    const auto width = juce::jmax (1, juce::roundToInt (rect.getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt (rect.getHeight() * scale));
    cache = source.rescaled (width, height, juce::Graphics::highResamplingQuality);
    cacheScale = scale;
    return cache;
}

void SceneArt::Scaled::draw (juce::Graphics& g, juce::Point<float> origin, float opacity)
{
    if (opacity <= 0.0f || !(image1x.isValid() || image2x.isValid()))
        return;

    // The scale is held to at least the minimum, so a tiny or zero reported scale cannot demand a
    // near-empty rescale.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), kMinPixelScale);
    const auto& picture = imageFor (scale);
    // For the 2x scene, 1920 pixels over 960 units gives 2. When this matches the device scale,
    // pixels land one to one and low resampling is enough; otherwise medium resampling smooths the
    // mismatch.
    const auto pixelsPerUnit = (float) picture.getWidth() / rect.getWidth();

    g.setImageResamplingQuality (std::abs (pixelsPerUnit - scale) < kScaleTolerance
                                     ? juce::Graphics::lowResamplingQuality
                                     : juce::Graphics::mediumResamplingQuality);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    // Shrinks the picture from pixels back to design units, then places it at its rectangle
    // shifted by the origin.
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pixelsPerUnit)
                                         .translated (rect.getX() - origin.x, rect.getY() - origin.y));
    // Opacity is reset so that whatever the context draws next is not faded.
    g.setOpacity (1.0f);
}

void SceneArt::draw (juce::Graphics& g, juce::Point<float> origin)
{
    if (scene.image1x.isValid() || scene.image2x.isValid())
    {
        scene.draw (g, origin, 1.0f);
    }
    else
    {
        const auto centre = juce::Point<float> (480.0f, 190.0f) - origin;
        const auto rim = juce::Point<float> (-40.0f, 544.0f) - origin;
        const auto inner = corvel::palette().accent.withMultipliedBrightness (0.42f).withMultipliedSaturation (0.85f);
        g.setGradientFill (juce::ColourGradient (inner, centre, juce::Colour (0xff07060a), rim, true));
        g.fillRect (kSceneRect - origin);
    }

    // Each shade is a radial darkening: 45% black at the centre, 25% at six tenths of the radius,
    // and clear at the rim.
    for (const auto& shade : shades)
    {
        const auto centre = shade.centre - origin;
        juce::ColourGradient gradient (juce::Colours::black.withAlpha (0.45f), centre,
                                       juce::Colours::black.withAlpha (0.0f), centre.translated (shade.radius, 0.0f),
                                       true);
        gradient.addColour (0.6, juce::Colours::black.withAlpha (0.25f));
        g.setGradientFill (gradient);
        g.fillEllipse (centre.x - shade.radius, centre.y - shade.radius, 2.0f * shade.radius, 2.0f * shade.radius);
    }
}

// The output is area times scale in pixels, at least 1 per side; a 100 by 40 area at scale 2 gives
// 200 by 80. The transform and the area's position as origin put the area's top-left corner at
// pixel 0, 0.
juce::Image SceneArt::crop (juce::Rectangle<int> area, float scale)
{
    // Cleared, so that anything the scene does not cover is black, not stale memory.
    juce::Image picture (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale)),
                         juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g, area.getPosition().toFloat());
    return picture;
}
