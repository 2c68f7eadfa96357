/*
 * Tests for SceneArt, which loads embedded pictures at 1x and 2x, hands out a picture for any
 * pixel scale through imageFor with a one-entry rescale cache, builds sprites whose alpha is a
 * mask's red channel, falls back to a gradient when the scene picture is missing, and crops
 * regions of its own render. fullRender draws the whole 960 by 600 design surface, shades
 * included, at a pixel scale, so the crop and shading tests can compare against a single reference
 * image. lightAt and maxChannelDifference come from the shared art test support.
 */
#include "editor/SceneArt.h"
#include "tests/editor/ArtTestSupport.h"

#include <gtest/gtest.h>

using nmbl::test::lightAt;
using nmbl::test::maxChannelDifference;

namespace
{
// The shades used when an editor-like render is wanted; the test at 425 shows the one at (168,
// 332) leaving about 0.55 of the unshaded green there, and that none of them reaches (480, 190).
const std::vector<SceneArt::Shade> kEditorShades{
    {{168.0f, 332.0f}, 150.0f},
    {{792.0f, 332.0f}, 150.0f},
    {{168.0f, 484.0f}, 80.0f},
    {{792.0f, 484.0f}, 80.0f},
};

// The whole design surface's scene and shades at a pixel scale.
juce::Image fullRender (SceneArt& art, float scale)
{
    // The image is the design size times the scale, rounded: at scale 2 it is 1920 by 1200. It is
    // cleared on creation, so any pixel that nothing draws stays black, which the header and crop
    // tests rely on.
    juce::Image image (juce::Image::RGB, juce::roundToInt (960 * scale), juce::roundToInt (600 * scale), true);
    juce::Graphics g (image);
    // With the scale set as a transform, the art draws in design units and the transform maps them
    // to device pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    art.draw (g, {});
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // juce::Image equality compares the shared pixel data, not the pixel values, so this reports
    // whether imageFor handed back the very same cached buffer; the validity check keeps two null
    // images from counting as the same.
    return a.isValid() && a == b; // one shared pixel buffer
}
} // namespace

TEST (SceneArt, LoadsEveryPictureAtBothScales)
{
    SceneArt art;
    // The scene is 960 by 504 at 1x and exactly twice that at 2x, and it is placed at design y 40,
    // so it covers y 40 to 544 and leaves the rows above it alone.
    EXPECT_EQ (art.scene.image1x.getBounds(), juce::Rectangle<int> (0, 0, 960, 504));
    EXPECT_EQ (art.scene.image2x.getBounds(), juce::Rectangle<int> (0, 0, 1920, 1008));
    EXPECT_EQ (art.scene.rect, juce::Rectangle<float> (0, 40, 960, 504));
    EXPECT_EQ (art.glow.image1x.getBounds(), juce::Rectangle<int> (0, 0, 220, 164));
    EXPECT_EQ (art.glow.image2x.getBounds(), juce::Rectangle<int> (0, 0, 440, 328));
    // Only the glow needs an alpha channel, and a freshly made SceneArt has no shades until its
    // owner sets them.
    EXPECT_EQ (art.glow.rect, juce::Rectangle<float> (370, 366, 220, 164));
    EXPECT_TRUE (art.glow.image1x.hasAlphaChannel());
    EXPECT_TRUE (art.shades.empty());

    // Every rise sprite has the same size and the same place, so they can take turns in the same
    // spot.
    for (const auto& rise : art.rise)
    {
        EXPECT_EQ (rise.image1x.getBounds(), juce::Rectangle<int> (0, 0, 160, 216));
        EXPECT_EQ (rise.image2x.getBounds(), juce::Rectangle<int> (0, 0, 320, 432));
        EXPECT_EQ (rise.rect, juce::Rectangle<float> (400, 150, 160, 216));
    }

    // An unknown file or scale tag gives an invalid image rather than a failure.
    EXPECT_FALSE (SceneArt::image ("scene@3x.jpg").isValid());
    EXPECT_FALSE (SceneArt::sprite ("glow", "3x").isValid());
}

TEST (SceneArt, ExactScalesUseTheirPictureAndOthersOneCachedRescale)
{
    SceneArt art;
    auto& glow = art.glow;

    // Drawing at a pixel scale of 1.0005 uses the 1x picture as it is.
    {
        // The target is the glow's 220 by 164 at scale 1.0005, rounded up to 221 by 165, so the
        // whole sprite lands inside it.
        juce::Image target (juce::Image::RGB, 221, 165, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (1.0005f));
        glow.draw (g, {370.0f, 366.0f}, 1.0f);
        // A near-exact scale must not fill the rescale cache.
        EXPECT_FALSE (glow.cache.isValid());
        EXPECT_GT (lightAt (target, 110, 95), 500);
    }

    // Scales within a small tolerance of 1 or 2 get a reference to the stored picture itself, with
    // no copy and no rescale.
    EXPECT_EQ (&glow.imageFor (1.0005f), &glow.image1x);
    EXPECT_EQ (&glow.imageFor (1.9995f), &glow.image2x);
    EXPECT_FALSE (glow.cache.isValid());

    // 1.5 times 220 by 164 gives 330 by 246, and the check below shows it is rescaled from the 2x
    // picture at high quality, not enlarged from the 1x one.
    const auto at15 = glow.imageFor (1.5f);
    EXPECT_EQ (at15.getBounds(), juce::Rectangle<int> (0, 0, 330, 246));
    EXPECT_FLOAT_EQ (glow.cacheScale, 1.5f);
    EXPECT_EQ (maxChannelDifference (at15, glow.image2x.rescaled (330, 246, juce::Graphics::highResamplingQuality)), 0);

    // 1.5004 is close enough to the cached 1.5 to reuse the same buffer.
    EXPECT_TRUE (sameImage (glow.imageFor (1.5004f), at15));

    // A second scale replaces the single cached rescale: 1.25 gives 275 by 205, again made from
    // the 2x picture.
    const auto at125 = glow.imageFor (1.25f);
    EXPECT_FALSE (sameImage (at125, at15));
    EXPECT_EQ (at125.getBounds(), juce::Rectangle<int> (0, 0, 275, 205));
    EXPECT_EQ (maxChannelDifference (at125, glow.image2x.rescaled (275, 205, juce::Graphics::highResamplingQuality)),
               0);

    // Below 1 the source is the 1x picture: 0.75 gives 165 by 123.
    const auto at075 = glow.imageFor (0.75f);
    EXPECT_EQ (at075.getBounds(), juce::Rectangle<int> (0, 0, 165, 123));
    EXPECT_EQ (maxChannelDifference (at075, glow.image1x.rescaled (165, 123, juce::Graphics::highResamplingQuality)),
               0);

    // One rescale only: going back makes it again.
    EXPECT_FALSE (sameImage (glow.imageFor (1.5f), at15));

    // With only a 1x picture, 2x comes from a rescale of it.
    glow.image2x = {};
    // With the 2x picture cleared, scale 2 is still served, at 440 by 328, by rescaling the 1x
    // picture.
    EXPECT_EQ (glow.imageFor (2.0f).getBounds(), juce::Rectangle<int> (0, 0, 440, 328));
}

TEST (SceneArt, SpriteAlphaComesFromTheMaskAndSizesMustMatch)
{
    juce::Image colour (juce::Image::RGB, 3, 1, true);
    colour.setPixelAt (0, 0, juce::Colour (0xffff2040));
    colour.setPixelAt (1, 0, juce::Colour (0xff20ff40));
    colour.setPixelAt (2, 0, juce::Colour (0xff2040ff));

    juce::Image mask (juce::Image::RGB, 3, 1, true);
    mask.setPixelAt (0, 0, juce::Colour (0xff000000));
    mask.setPixelAt (1, 0, juce::Colour (0xff808080));
    mask.setPixelAt (2, 0, juce::Colour (0xffffffff));

    // The alpha comes from the mask's red channel: 0x00 gives 0, 0x80 gives 128 and 0xff gives
    // 255, while the colour's own channels pass through unchanged.
    const auto sprite = SceneArt::joinSprite (colour, mask);
    ASSERT_TRUE (sprite.isValid());
    ASSERT_TRUE (sprite.hasAlphaChannel());
    EXPECT_EQ (sprite.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (sprite.getPixelAt (1, 0).getAlpha(), 128);
    EXPECT_EQ (sprite.getPixelAt (2, 0), juce::Colour (0xff2040ff));

    // A mask pixel of red 128 gives alpha 128 whatever its other channels.
    mask.setPixelAt (1, 0, juce::Colour (0xff800000));
    EXPECT_EQ (SceneArt::joinSprite (colour, mask).getPixelAt (1, 0).getAlpha(), 128);

    // A size mismatch, or either input being null, gives an invalid sprite rather than a partly
    // masked one.
    EXPECT_FALSE (SceneArt::joinSprite (colour, juce::Image (juce::Image::RGB, 2, 1, true)).isValid());
    EXPECT_FALSE (SceneArt::joinSprite ({}, mask).isValid());
    EXPECT_FALSE (SceneArt::joinSprite (colour, {}).isValid());
}

TEST (SceneArt, EmbeddedSpriteIsTransparentWhereItsMaskIsBlack)
{
    const auto sprite = SceneArt::sprite ("glow", "1x");
    const auto mask = SceneArt::image ("glow-alpha@1x.png");
    ASSERT_TRUE (sprite.isValid());

    // Every third pixel in both directions is checked; 220 by 164 gives well over a thousand
    // samples, and the count check keeps an empty mask from passing without anything having been
    // tested.
    auto checked = 0;
    for (int y = 0; y < mask.getHeight(); y += 3)
        for (int x = 0; x < mask.getWidth(); x += 3)
        {
            EXPECT_EQ (sprite.getPixelAt (x, y).getAlpha(), mask.getPixelAt (x, y).getRed());
            ++checked;
        }

    EXPECT_GT (checked, 1000);
    EXPECT_EQ (sprite.getPixelAt (0, 0).getAlpha(), 0);
    // The corner is fully transparent, while the middle of the glow is nearly opaque.
    EXPECT_GT (sprite.getPixelAt (110, 95).getAlpha(), 200);
}

TEST (SceneArt, WithoutTheSceneAGradientTakesItsPlaceUnderTheShades)
{
    SceneArt art;
    art.scene.image1x = {};
    art.scene.image2x = {};

    const auto plain = fullRender (art, 1.0f);
    const auto centre = plain.getPixelAt (480, 190);
    // The expected centre colour is 0xff9fe6ff with its brightness scaled by 0.42 and its
    // saturation by 0.85, allowing two steps per channel.
    const auto expected = juce::Colour (0xff9fe6ff).withMultipliedBrightness (0.42f).withMultipliedSaturation (0.85f);
    EXPECT_NEAR (centre.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (centre.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (centre.getBlue(), expected.getBlue(), 2);
    // The gradient is brightest near the middle: at (480, 190) it is more than 100 units of
    // lightAt above the lower-left corner.
    EXPECT_GT (lightAt (plain, 480, 190), lightAt (plain, 40, 540) + 100);
    EXPECT_EQ (plain.getPixelAt (480, 20), juce::Colour (0xff000000)); // the header is not the scene's

    art.shades = kEditorShades;
    const auto shaded = fullRender (art, 1.0f);
    // Only the pixels under a shade change; the middle is identical to the unshaded render.
    EXPECT_NEAR (shaded.getPixelAt (168, 332).getGreen(), plain.getPixelAt (168, 332).getGreen() * 0.55, 2);
    EXPECT_EQ (shaded.getPixelAt (480, 190), centre); // no shade reaches the middle
}

TEST (SceneArt, CropEqualsThatRegionOfTheFullRender)
{
    SceneArt art;
    art.shades = kEditorShades;
    const auto full = fullRender (art, 2.0f);

    // A design rectangle of 64 by 64 at scale 2 becomes a 128 by 128 RGB image, equal within two
    // steps to the full render at (272, 904), which is twice (136, 452).
    const auto bloom = art.crop ({136, 452, 64, 64}, 2.0f);
    EXPECT_EQ (bloom.getFormat(), juce::Image::RGB);
    EXPECT_EQ (bloom.getBounds(), juce::Rectangle<int> (0, 0, 128, 128));
    EXPECT_LE (maxChannelDifference (bloom, full.getClippedImage ({272, 904, 128, 128})), 2);

    // The same holds for a larger region: (93, 243, 150, 150) doubles to (186, 486, 300, 300).
    const auto shimmer = art.crop ({93, 243, 150, 150}, 2.0f);
    EXPECT_LE (maxChannelDifference (shimmer, full.getClippedImage ({186, 486, 300, 300})), 2);

    // The shades are in it: the same crop without them is brighter.
    SceneArt bare;
    // An unshaded SceneArt gives a brighter centre for the same crop, which shows that the crop
    // applies the shades.
    EXPECT_GT (lightAt (bare.crop ({136, 452, 64, 64}, 2.0f), 64, 64), lightAt (bloom, 64, 64));
}

TEST (SceneArt, CropStartsBlackWhereTheSceneDoesNotReach)
{
    SceneArt art;
    // Rows above design y 40 belong to the header bar: nothing draws them.
    for (const auto scale : {1.0f, 2.0f, 1.5f})
    {
        // The region from design y 0 to 36 lies wholly above the scene's top at y 40, so it must
        // be black at each of the three scales, including the non-exact 1.5.
        const auto picture = art.crop ({400, 0, 64, 36}, scale);
        for (int y = 0; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
                ASSERT_EQ (picture.getPixelAt (x, y), juce::Colour (0xff000000)) << x << ", " << y;
    }

    // An empty rectangle still gives a 1 by 1 image rather than a zero-sized one.
    EXPECT_EQ (art.crop ({0, 0, 0, 0}, 2.0f).getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
}

TEST (SceneArt, SpritesFadeOutBeforeTheirEdges)
{
    // A sprite that still has light at its border ends in a visible line over the scene.
    for (const auto* name : {"glow", "rise-0", "rise-1", "rise-2", "rise-3", "rise-4", "rise-5"})
    {
        for (const auto* tag : {"1x", "2x"})
        {
            SCOPED_TRACE (juce::String (name) + "@" + tag);
            const auto sprite = SceneArt::sprite (name, tag);
            ASSERT_TRUE (sprite.isValid());

            // The highest alpha along all four borders is collected; anything above 2 would show
            // as a hard line where the sprite ends.
            const auto right = sprite.getWidth() - 1, bottom = sprite.getHeight() - 1;
            auto edge = 0;
            for (int x = 0; x <= right; ++x)
                edge = std::max (
                    {edge, (int) sprite.getPixelAt (x, 0).getAlpha(), (int) sprite.getPixelAt (x, bottom).getAlpha()});
            for (int y = 0; y <= bottom; ++y)
                edge = std::max (
                    {edge, (int) sprite.getPixelAt (0, y).getAlpha(), (int) sprite.getPixelAt (right, y).getAlpha()});

            EXPECT_LE (edge, 2);
        }
    }
}
