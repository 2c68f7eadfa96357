/*
 * Tests the three animated editor views (glow sprite, rise column and logo), each painted
 * offscreen at a chosen pixel scale over the shared scene art. The fixture places the views at
 * fixed bounds that match their 1x picture sizes and gives the art fixed shades. Tests set a
 * view's step, and for the rise its frame, then paint. They compare the result against crops of
 * the scene, against the views' cached frame images, or against light measured with the art test
 * helpers. Other tests check when those caches are rebuilt, how out-of-range steps and frames are
 * clamped, and the logo's layout numbers, and save composed pictures for people to look at.
 */
#include "editor/MotionViews.h"
#include "tests/editor/ArtTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using nmbl::test::keepForGallery;
using nmbl::test::lightAt;
using nmbl::test::maxChannelDifference;
using nmbl::test::paintAt;

namespace
{
// Looks both font faces up in the embedded table by their resource names and hands the raw bytes
// and sizes to Fonts::fromMemory.
corvel::Fonts embeddedFonts()
{
    auto regularSize = 0, boldSize = 0;
    const auto* regular = BinaryData::getNamedResource ("DMSansRegular_ttf", regularSize);
    const auto* bold = BinaryData::getNamedResource ("DMSansBold_ttf", boldSize);
    return corvel::Fonts::fromMemory (regular, (size_t) regularSize, bold, (size_t) boldSize);
}

struct Views : ::testing::Test
{
    Views()
    {
        // Fixed shades on the art, so every test paints over the same scene.
        art.shades = {{{168.0f, 332.0f}, 150.0f},
                      {{792.0f, 332.0f}, 150.0f},
                      {{168.0f, 484.0f}, 80.0f},
                      {{792.0f, 484.0f}, 80.0f}};
        // The glow and rise bounds equal their 1x sprite sizes, 220 × 164 and 160 × 216, so at
        // scale 2 a frame has the 2x picture size.
        glow.setBounds (370, 366, 220, 164);
        rise.setBounds (400, 150, 160, 216);
        logo.setBounds (280, 44, 400, 104);
    }

    SceneArt art;
    corvel::Fonts fonts = embeddedFonts();
    motion::SpriteView glow{art};
    motion::RiseView rise{art};
    // Members are built in declaration order, so art and fonts exist before the views that are
    // constructed from them.
    motion::LogoView logo{art, fonts, "Shimmer reverb effect"};
};

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // juce::Image equality compares the shared pixel data, not the pixels, so this asks whether a
    // cache slot still holds the very same image. The validity check keeps two empty images from
    // counting as the same.
    return a.isValid() && a == b;
}
} // namespace

TEST_F (Views, ViewsAreOpaqueAndLetClicksThrough)
{
    for (juce::Component* view : {(juce::Component*) &glow, (juce::Component*) &rise, (juce::Component*) &logo})
    {
        // Every view must be opaque and must not take clicks for itself or its children, so mouse
        // events pass to what lies beneath.
        EXPECT_TRUE (view->isOpaque());
        bool self = true, children = true;
        view->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }
}

TEST_F (Views, GlowFrameAtPixelScaleTwoIsTheSceneWithTheGlowOverIt)
{
    glow.step = 0;
    const auto dark = paintAt (glow, 2.0f);
    ASSERT_TRUE (glow.frames[0].isValid());
    EXPECT_EQ (glow.frames[0].getBounds(), juce::Rectangle<int> (0, 0, 440, 328));
    // At step 0 the cached frame is exactly the scene crop under the view at the same scale, and
    // the painted image is exactly that frame.
    EXPECT_EQ (maxChannelDifference (glow.frames[0], art.crop (glow.getBounds(), 2.0f)), 0);
    EXPECT_EQ (maxChannelDifference (dark, glow.frames[0]), 0);

    // Brighter with every step at the core of the glow.
    auto previous = lightAt (dark, 220, 190);
    for (int step = 1; step <= 8; ++step)
    {
        glow.step = step;
        const auto lit = paintAt (glow, 2.0f);
        // Pixel (220, 190) of the 2x image is view point (110, 95), in the middle of the 220 × 164
        // glow; light there must rise strictly at each step up to 8.
        EXPECT_GT (lightAt (lit, 220, 190), previous) << step;
        previous = lightAt (lit, 220, 190);
    }

    EXPECT_FALSE (art.glow.cache.isValid()); // the 2x picture as it is, no rescale

    keepForGallery (paintAt (glow, 2.0f), "glow-step-8");
}

TEST_F (Views, OutOfRangeStepsUseTheEndSlots)
{
    // Step 12 is drawn from slot 8 and step -1 from slot 0, so they paint the same as step 8 and
    // the plain scene.
    glow.step = 12;
    paintAt (glow, 1.0f);
    EXPECT_TRUE (glow.frames[8].isValid());

    glow.step = 8;
    const auto full = paintAt (glow, 1.0f);
    glow.step = 12;
    EXPECT_EQ (maxChannelDifference (paintAt (glow, 1.0f), full), 0);

    glow.step = -1;
    const auto none = paintAt (glow, 1.0f);
    EXPECT_TRUE (glow.frames[0].isValid());
    EXPECT_EQ (maxChannelDifference (none, art.crop (glow.getBounds(), 1.0f)), 0);
}

TEST_F (Views, FramesStartBlackWhereTheSceneDoesNotReach)
{
    // Over the header bar nothing of the scene draws: the frame must not show stale memory.
    for (const auto scale : {1.0f, 1.5f, 2.0f})
    {
        // Both views sit on the top edge, where the scene does not draw. Red is filled first so
        // that any pixel the paint leaves untouched fails the black check, also at 1.5, where the
        // target is 96 × 54.
        glow.setBounds (400, 0, 64, 36);
        rise.setBounds (300, 0, 64, 36);
        for (juce::Component* view : {(juce::Component*) &glow, (juce::Component*) &rise})
        {
            juce::Image target (juce::Image::RGB, juce::roundToInt (64 * scale), juce::roundToInt (36 * scale), false);
            target.clear (target.getBounds(), juce::Colours::red);
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            view->paint (g);

            for (int y = 0; y < target.getHeight(); ++y)
                for (int x = 0; x < target.getWidth(); ++x)
                    ASSERT_EQ (target.getPixelAt (x, y), juce::Colour (0xff000000)) << scale << ": " << x << ", " << y;
        }
    }
}

TEST_F (Views, FramesAreReusedUntilTheScaleOrBoundsChange)
{
    glow.step = 4;
    paintAt (glow, 2.0f);
    const auto first = glow.frames[4];
    EXPECT_FLOAT_EQ (glow.cacheScale, 2.0f);

    // A scale change of 0.0005 keeps the cached frame, while one of 0.002 rebuilds it and records
    // the new scale, so the tolerance lies between the two.
    paintAt (glow, 2.0005f);
    EXPECT_TRUE (sameImage (glow.frames[4], first));

    paintAt (glow, 2.002f);
    EXPECT_FALSE (sameImage (glow.frames[4], first));
    EXPECT_FLOAT_EQ (glow.cacheScale, 2.002f);

    const auto atNewScale = glow.frames[4];
    // A one-pixel move rebuilds the frame and records the new bounds.
    glow.setTopLeftPosition (371, 366);
    paintAt (glow, 2.002f);
    EXPECT_FALSE (sameImage (glow.frames[4], atNewScale));
    EXPECT_EQ (glow.cachedBounds, juce::Rectangle<int> (371, 366, 220, 164));

    // Below 0.25 the frames are made at 0.25.
    paintAt (glow, 0.1f);
    EXPECT_FLOAT_EQ (glow.cacheScale, 0.25f);
    // At 0.25 the frame is 220 × 0.25 = 55 by 164 × 0.25 = 41 pixels.
    EXPECT_EQ (glow.frames[4].getBounds(), juce::Rectangle<int> (0, 0, 55, 41));
}

TEST_F (Views, EveryRiseStepShowsItsOwnBrightness)
{
    rise.frame = 3;
    rise.step = 0;
    const auto scene = paintAt (rise, 1.0f);
    // With frame 3 set, step 0 still paints only the scene crop.
    EXPECT_EQ (maxChannelDifference (scene, art.crop (rise.getBounds(), 1.0f)), 0);

    // Total light over the column climbs with each step: steps 1 to 5 are not lost.
    auto total = [] (const juce::Image& image)
    {
        juce::int64 sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += lightAt (image, x, y);
        return sum;
    };

    auto previous = total (scene);
    for (int step = 1; step <= 6; ++step)
    {
        rise.step = step;
        const auto now = total (paintAt (rise, 1.0f));
        EXPECT_GT (now, previous) << step;
        previous = now;
    }

    // Step 6, frame 5: rise sprite 5 at full opacity over the scene.
    rise.step = 6;
    rise.frame = 5;
    const auto shown = paintAt (rise, 2.0f);
    // The expected image is built separately: the scene crop at scale 2, then sprite 5 drawn at
    // the view's position with opacity 1.
    auto expected = art.crop (rise.getBounds(), 2.0f);
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        art.rise[5].draw (g, rise.getPosition().toFloat(), 1.0f);
    }
    EXPECT_EQ (maxChannelDifference (shown, expected), 0);
    keepForGallery (shown, "rise-step-6-frame-5");

    // Step 0 shows only the scene whichever frame is set.
    for (int frame = 0; frame < 6; ++frame)
    {
        rise.step = 0;
        rise.frame = frame;
        EXPECT_EQ (maxChannelDifference (paintAt (rise, 1.0f), scene), 0) << frame;
    }
}

TEST_F (Views, RiseFrameOutsideItsRangeStaysInsideTheCache)
{
    rise.step = 6;
    // At step 6, frames -7 and -1 must paint as frame 0, and frames 6 and 99 as frame 5.
    for (const auto frame : {-7, -1, 6, 99})
    {
        rise.frame = frame;
        const auto shown = paintAt (rise, 1.0f);
        rise.frame = frame < 0 ? 0 : 5;
        EXPECT_EQ (maxChannelDifference (shown, paintAt (rise, 1.0f)), 0) << frame;
    }
}

TEST_F (Views, RiseCacheFollowsScaleAndBounds)
{
    rise.step = 2;
    rise.frame = 1;
    paintAt (rise, 1.0f);
    // The rise cache is indexed by frame first, then by step.
    const auto first = rise.frames[1][2];
    ASSERT_TRUE (first.isValid());

    paintAt (rise, 1.0004f);
    // A 0.0004 change in scale reuses the frame, but the one-pixel move below rebuilds it.
    EXPECT_TRUE (sameImage (rise.frames[1][2], first));

    rise.setTopLeftPosition (400, 151);
    paintAt (rise, 1.0004f);
    EXPECT_FALSE (sameImage (rise.frames[1][2], first));
}

TEST_F (Views, MissingSpritesLeaveTheSceneAndMissingSceneTheGradient)
{
    // With both resolutions of every sprite emptied, the glow at step 8 and the rise at step 6
    // paint exactly the scene crop.
    for (auto& picture : art.rise)
        picture.image1x = picture.image2x = {};
    art.glow.image1x = art.glow.image2x = {};

    glow.step = 8;
    EXPECT_EQ (maxChannelDifference (paintAt (glow, 1.0f), art.crop (glow.getBounds(), 1.0f)), 0);
    rise.step = 6;
    EXPECT_EQ (maxChannelDifference (paintAt (rise, 1.0f), art.crop (rise.getBounds(), 1.0f)), 0);

    // Without the scene the frames start from the gradient; the sprites still draw.
    SceneArt bare;
    // A second art object without scene pictures. Its crop is the gradient, and the step 0 glow
    // frame matches it. At step 8, light at the glow's centre (110, 95) must gain more than 200.
    bare.scene.image1x = bare.scene.image2x = {};
    motion::SpriteView gradientGlow (bare);
    gradientGlow.setBounds (370, 366, 220, 164);
    const auto sceneOnly = paintAt (gradientGlow, 1.0f);
    EXPECT_EQ (maxChannelDifference (sceneOnly, bare.crop (gradientGlow.getBounds(), 1.0f)), 0);
    gradientGlow.step = 8;
    EXPECT_GT (lightAt (paintAt (gradientGlow, 1.0f), 110, 95), lightAt (sceneOnly, 110, 95) + 200);
}

TEST_F (Views, LogoGlowOpacityRisesWithTheStep)
{
    // Opacity is linear in the step: 0.527 plus 0.02325 per step, so step 4 gives 0.62 and step 8
    // gives 0.527 + 0.186 = 0.713.
    EXPECT_NEAR (motion::LogoView::glowOpacity (0), 0.527f, 1.0e-6f);
    EXPECT_NEAR (motion::LogoView::glowOpacity (8), 0.713f, 1.0e-6f);
    for (int step = 1; step <= 8; ++step)
        EXPECT_NEAR (motion::LogoView::glowOpacity (step) - motion::LogoView::glowOpacity (step - 1), 0.02325f,
                     1.0e-6f);

    logo.step = 0;
    const auto dim = paintAt (logo, 2.0f);
    logo.step = 8;
    const auto bright = paintAt (logo, 2.0f);
    keepForGallery (bright, "logo-step-8");
    keepForGallery (dim, "logo-step-0");

    // Where the glow shows beside the letters it brightens; where the letters
    // cover it, nothing changes.
    auto brighter = 0, unchanged = 0;
    // The layers are made at the paint scale, so the letter layer's alpha can be read at the same
    // pixel coordinates as the 2x images.
    const juce::Image::BitmapData letters (logo.letterLayer, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < dim.getHeight(); ++y)
        for (int x = 0; x < dim.getWidth(); ++x)
        {
            const auto alpha = letters.getPixelColour (x, y).getAlpha();
            // Fully covered pixels must not change with the step, and fully clear ones must
            // brighten; partly covered edge pixels are left out of both counts.
            if (alpha == 255)
                unchanged += lightAt (bright, x, y) == lightAt (dim, x, y) ? 1 : 0;
            else if (alpha == 0 && lightAt (bright, x, y) > lightAt (dim, x, y))
                ++brighter;
        }

    EXPECT_GT (brighter, 1000);
    EXPECT_GT (unchanged, 1000);
}

TEST_F (Views, LogoFrameIsTheBackgroundTheGlowAtItsStepsOpacityAndTheLetters)
{
    // Out-of-range steps share the end slots, so they compose like the end steps.
    for (const auto& [step, opacity] :
         std::vector<std::pair<int, float>>{{-3, 0.527f}, {12, 0.713f}, {0, 0.527f}, {8, 0.713f}, {4, 0.62f}})
    {
        SCOPED_TRACE (step);
        logo.step = step;
        const auto shown = paintAt (logo, 2.0f);

        // The expected frame is composed by hand from the cached layers: the background, the glow
        // at the step's opacity, then the letters at full opacity.
        auto expected = logo.background.createCopy();
        {
            juce::Graphics g (expected);
            g.setOpacity (opacity);
            g.drawImageAt (logo.glowLayer, 0, 0);
            g.setOpacity (1.0f);
            g.drawImageAt (logo.letterLayer, 0, 0);
        }

        // Above the subtitle, which starts at view y 82.
        const juce::Rectangle<int> title (0, 0, 800, 160);
        // 800 × 160 pixels at scale 2 is the top 80 view units. A difference of one channel level
        // is allowed.
        EXPECT_LE (maxChannelDifference (shown.getClippedImage (title), expected.getClippedImage (title)), 1);
    }
}

TEST_F (Views, LogoLayersFollowTheScaleButNotThePosition)
{
    paintAt (logo, 1.0f);
    EXPECT_EQ (logo.background.getBounds(), juce::Rectangle<int> (0, 0, 400, 104));
    EXPECT_EQ (logo.glowLayer.getBounds(), logo.background.getBounds());
    EXPECT_EQ (logo.letterLayer.getBounds(), logo.background.getBounds());
    // The copies share pixel data, so they identify the cached layer and frame for the later
    // sameImage checks.
    const auto background = logo.background;
    const auto frame = logo.frames[0];

    paintAt (logo, 1.0009f);
    EXPECT_TRUE (sameImage (logo.background, background));

    // Unlike the glow and rise, moving the logo keeps both its background and frame 0.
    logo.setTopLeftPosition (281, 44);
    paintAt (logo, 1.0f);
    EXPECT_TRUE (sameImage (logo.background, background));
    EXPECT_TRUE (sameImage (logo.frames[0], frame));

    // At 1.5 the layers are rebuilt at 400 × 1.5 = 600 by 104 × 1.5 = 156, and frame 0 is either
    // empty or a new image.
    paintAt (logo, 1.5f);
    EXPECT_FALSE (sameImage (logo.background, background));
    EXPECT_EQ (logo.background.getBounds(), juce::Rectangle<int> (0, 0, 600, 156));
    EXPECT_FALSE (logo.frames[0].isValid() && sameImage (logo.frames[0], frame));
}

TEST_F (Views, LogoLayoutPlacesTheSubtitleAndTheOutline)
{
    const auto layout = logo.layout();
    ASSERT_EQ (layout.texts.size(), 1u);
    const auto& text = layout.texts[0];
    // The subtitle is laid out upper-cased, and its area leaves 20 units on each side of the
    // 400-wide view: 20 + 360 + 20.
    EXPECT_EQ (text.text, "SHIMMER REVERB EFFECT");
    EXPECT_EQ (text.area, juce::Rectangle<float> (20, 82, 360, 16));
    EXPECT_EQ (text.justification, juce::Justification (juce::Justification::centred));
    EXPECT_EQ (text.colour, juce::Colour (0xff9fe6ff));
    EXPECT_TRUE (text.flag);
    EXPECT_EQ (text.font, fonts.get (true, 12.0f, 0.18f));

    ASSERT_EQ (layout.shapes.size(), 1u);
    const auto shape = layout.shapes[0].area;
    EXPECT_FALSE (layout.shapes[0].round);
    // Rules from logo x 14.47 to 346.26, star top at 3.09, letters down to about 60; m = (20, 8).
    EXPECT_NEAR (shape.getX(), 14.47f + 20.0f - 1.5f, 0.01f);
    EXPECT_NEAR (shape.getRight(), 346.26f + 20.0f + 1.5f, 0.01f);
    EXPECT_NEAR (shape.getY(), 3.09f + 8.0f - 1.5f, 0.01f);
    EXPECT_NEAR (shape.getBottom(), 60.0f + 8.0f + 1.5f, 0.6f);
    // A second call gives an equal layout.
    EXPECT_EQ (logo.layout(), layout);
}

TEST_F (Views, TitleOutlineSpansItsPlace)
{
    const auto bounds = logo.letters.getBounds();
    EXPECT_NEAR (bounds.getX(), 56.0f, 1.0f);
    EXPECT_NEAR (bounds.getRight(), 304.0f, 1.0f);
    EXPECT_NEAR (bounds.getY(), 21.0f, 1.0f);
    EXPECT_NEAR (bounds.getBottom(), 60.0f, 1.0f);
    // The letters span about 56 to 304, so their centre is (56 + 304) / 2 = 180, and 180 plus 300
    // comes to 480.
    EXPECT_NEAR (bounds.getCentreX() + 300.0f, 480.0f, 1.0f);
    // With non-zero winding, overlapping parts of the letter outlines fill rather than cut holes
    // where they cross.
    EXPECT_TRUE (logo.letters.isUsingNonZeroWinding());
    EXPECT_EQ (logo.star.getBounds().getCentre().roundToInt(), juce::Point<int> (142, 14));
}

// A picture of the middle of the editor as the views compose it, for people.
TEST_F (Views, GalleryOfTheComposedArtwork)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        // A 960 × 600 surface in editor units: the art first, then black bars over the top 40 and
        // bottom 56 units, then each view painted with the origin moved to its position.
        juce::Image surface (juce::Image::RGB, juce::roundToInt (960 * scale), juce::roundToInt (600 * scale), true);
        juce::Graphics g (surface);
        g.addTransform (juce::AffineTransform::scale (scale));
        art.draw (g, {});
        g.setColour (juce::Colours::black);
        g.fillRect (0, 0, 960, 40);
        g.fillRect (0, 544, 960, 56);

        glow.step = 6;
        rise.step = 5;
        rise.frame = 2;
        logo.step = 4;
        for (juce::Component* view : {(juce::Component*) &logo, (juce::Component*) &glow, (juce::Component*) &rise})
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (view->getPosition());
            view->paint (g);
        }

        const auto wordmark = SceneArt::image ("tollmere-wordmark-white.png");
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The wordmark is drawn 10 units high with its width kept in proportion: 987 × 10 / 101 ≈
        // 97.7.
        g.drawImage (wordmark,
                     {24.0f, 8.0f, (float) wordmark.getWidth() * 10.0f / (float) wordmark.getHeight(), 10.0f});

        keepForGallery (surface, "editor-artwork@" + juce::String ((int) scale) + "x");
        if (scale == 2.0f)
        {
            // At 2x, two detail crops are saved as well.
            keepForGallery (surface.getClippedImage ({0, 80, 960, 600}), "editor-artwork@2x-detail-left");
            keepForGallery (surface.getClippedImage ({480, 200, 960, 900}), "editor-artwork@2x-detail-centre");
        }
        // Editor point (480, 460) lies inside the glow's bounds, and its light must exceed 300.
        EXPECT_GT (lightAt (surface, juce::roundToInt (480 * scale), juce::roundToInt (460 * scale)), 300);
    }
}

TEST (Wordmark, IsWhiteLetteringOnTransparency)
{
    const auto wordmark = SceneArt::image ("tollmere-wordmark-white.png");
    ASSERT_EQ (wordmark.getBounds(), juce::Rectangle<int> (0, 0, 987, 101));
    ASSERT_TRUE (wordmark.hasAlphaChannel());

    auto inked = 0;
    for (int y = 0; y < wordmark.getHeight(); ++y)
        for (int x = 0; x < wordmark.getWidth(); ++x)
        {
            const auto p = wordmark.getPixelAt (x, y);
            if (p.getAlpha() == 255)
            {
                // Every fully opaque pixel must be pure white.
                EXPECT_EQ (p, juce::Colours::white);
                ++inked;
            }
        }

    // Ink from edge to edge, but not a filled box.
    EXPECT_GT (inked, 987 * 101 / 5);
    // Of 987 × 101 = 99687 pixels, the inked count must lie above 19937 and below 74765.
    EXPECT_LT (inked, 987 * 101 * 3 / 4);
    // The two end pixels of the middle row must not both be fully opaque.
    EXPECT_EQ (wordmark.getPixelAt (0, 50).getAlpha() + wordmark.getPixelAt (986, 50).getAlpha() < 255 * 2, true);

    // A 20-unit black margin on each side: 987 + 40 = 1027 by 101 + 40 = 141.
    juce::Image onDark (juce::Image::RGB, 1027, 141, true);
    juce::Graphics g (onDark);
    g.fillAll (juce::Colour (0xff000000));
    g.drawImageAt (wordmark, 20, 20);
    keepForGallery (onDark, "wordmark");
}
