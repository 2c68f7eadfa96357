/*
 * Pins the kit's shared palette, its font lookup and the Draw painters with GoogleTest. Pure
 * helpers (keyInk, accentOnWhite, keyRadius, snapToPixels, keyFace, captionFont, iconPath) are
 * checked against tables of cases whose expected numbers are worked out in the table itself.
 * Painting routines are rendered into images by test::paintInto at a chosen device scale, and
 * single pixels are compared with near. Expected colours are composed with over from the same
 * alphas the assertions name. Fonts come from test::loadKitFonts. A test that needs the embedded
 * faces skips when they are absent; the others also run with an empty KitFonts.
 */
#include "kit/KitDraw.h"
#include "kit/KitInks.h"
#include "tests/kit/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvelkit;
using corvelkit::test::at;
using corvelkit::test::near;
using corvelkit::test::over;
using corvelkit::test::paintInto;

namespace
{
// Cases pair a bright and a dark accent so that every rule branching on accent brightness is
// reached from both sides.
const juce::Colour cyan{0xff9fe6ff};   // the editor's accent: bright
const juce::Colour indigo{0xff3050a0}; // a dark accent
const juce::Colour white = juce::Colours::white;

// Only hover, press and disabled are set; any other State member keeps its default.
State makeState (bool over, bool down, bool disabled)
{
    State s;
    s.over = over;
    s.down = down;
    s.disabled = disabled;
    return s;
}
} // namespace

//==============================================================================
TEST (KitInks, EightColoursInOrderFromOneSharedInstance)
{
    // Taking the address of two separate calls proves inks() hands out one shared object rather
    // than a fresh palette each time.
    const auto& ink = inks();
    EXPECT_EQ (&ink, &inks());

    // Member pointers let one loop walk every colour in declaration order, so a swapped or renamed
    // field fails with its index.
    const juce::Colour Inks::*members[]{&Inks::text,    &Inks::textDim, &Inks::disabled, &Inks::well,
                                        &Inks::surface, &Inks::edge,    &Inks::glaze,    &Inks::onLight};
    // One ARGB value per entry of members, in the same order.
    const juce::uint32 expected[]{0xfff4f4f5, 0xffa7a9b0, 0xff6c6e76, 0xff0c0d0f,
                                  0xff1b1c20, 0xff2a2c31, 0x24ffffff, 0xff0b0b0d};

    for (size_t i = 0; i < std::size (members); ++i)
        EXPECT_EQ ((ink.*members[i]).getARGB(), expected[i]) << "ink " << i;

    // Together with the loop, this guarantees the eight checked members are all that Inks holds,
    // so a new colour cannot slip in unchecked.
    static_assert (sizeof (Inks) == 8 * sizeof (juce::Colour));
}

// A default-constructed KitFonts has no typefaces, so get must build a stock font of the asked
// height and weight and apply tracking as the extra kerning factor.
TEST (KitFonts, MissingFacesFallBackToTheDefaultFontOfThatWeight)
{
    const KitFonts none;

    const auto bold = none.get (true, 12.0f, 0.06f);
    // Font equality covers height, style and kerning together, so the fallback may add nothing
    // beyond those three.
    EXPECT_EQ (bold, juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (0.06f));
    EXPECT_TRUE (bold.isBold());

    const auto plain = none.get (false, 10.0f, 0.0f);
    EXPECT_EQ (plain, juce::Font (10.0f, juce::Font::plain));
    // Zero tracking must leave the kerning factor at exactly zero, not at a near value.
    EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);

    // NaN is not zero: it is applied like any other tracking.
    EXPECT_TRUE (std::isnan (none.get (false, 10.0f, std::numeric_limits<float>::quiet_NaN()).getExtraKerningFactor()));
}

TEST (KitFonts, EmbeddedFacesAreUsedAtTheAskedHeight)
{
    // Unlike the fallback test, this one needs real faces loaded from the source tree.
    const auto fonts = test::loadKitFonts();

    if (fonts.regular == nullptr || fonts.bold == nullptr)
        GTEST_SKIP() << "DM Sans files are not in the source tree";

    // The typeface pointer must be the loaded bold face itself, not a bold variant synthesised
    // from the regular one.
    const auto bold = fonts.get (true, 14.0f, 0.18f);
    EXPECT_EQ (bold.getTypefacePtr(), fonts.bold);
    EXPECT_FLOAT_EQ (bold.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (bold.getExtraKerningFactor(), 0.18f);
    EXPECT_EQ (fonts.get (false, 9.0f, 0.0f).getTypefacePtr(), fonts.regular);
    EXPECT_EQ (bold.getTypefaceName(), "DM Sans");
}

//==============================================================================
TEST (KitDraw, KeyInkByFinishStateAndAccent)
{
    // darkInk and pearlOff are literal colours that keyInk must return for certain finishes.
    const auto& ink = inks();
    const juce::Colour darkInk{0xff15171b};
    const juce::Colour pearlOff{0xff24262c};

    // finish is a plain int so the table can also hold values outside the enum.
    struct Case
    {
        int finish;
        bool on, over, disabled;
        juce::Colour accent;
        juce::Colour expected;
    };

    // Disabled wins over everything: finish 4 gives pearlOff at 0.45 alpha whether on or off, and
    // other finishes give ink.disabled. When on, finish 5 uses accentOnWhite. Finish 4 uses
    // darkInk on bright cyan and white on indigo, and finishes 3 and 1 also give white on indigo.
    // Finish 1 on cyan and finish 0 even on indigo give onLight. Finish 2, and out-of-range 7,
    // give the accent a quarter of the way to white. When off, hover gives full text, except
    // finish 4 gives pearlOff. Resting text is 0.92 alpha for finishes 5 and 3 and 0.86 for 1, 0
    // and -3.
    const Case cases[]{
        {4, true, false, true, cyan, pearlOff.withAlpha (0.45f)},
        {4, false, false, true, cyan, pearlOff.withAlpha (0.45f)},
        {0, true, false, true, cyan, ink.disabled},
        {5, false, true, true, cyan, ink.disabled},
        {5, true, false, false, cyan, Draw::accentOnWhite (cyan)},
        {5, false, true, false, cyan, ink.text},
        {5, false, false, false, cyan, ink.text.withAlpha (0.92f)},
        {4, true, false, false, cyan, darkInk},
        {4, true, false, false, indigo, white},
        {4, false, true, false, cyan, pearlOff},
        {3, true, false, false, indigo, white},
        {3, false, false, false, cyan, ink.text.withAlpha (0.92f)},
        {1, true, false, false, cyan, ink.onLight},
        {1, true, false, false, indigo, white},
        {1, false, false, false, cyan, ink.text.withAlpha (0.86f)},
        {1, false, true, false, cyan, ink.text},
        {0, true, false, false, indigo, ink.onLight},
        {0, false, false, false, cyan, ink.text.withAlpha (0.86f)},
        {2, true, false, false, indigo, indigo.interpolatedWith (white, 0.25f)},
        {2, false, true, false, cyan, ink.text},
        {7, true, false, false, indigo, indigo.interpolatedWith (white, 0.25f)},
        {-3, false, false, false, cyan, ink.text.withAlpha (0.86f)},
    };

    // The cast lets out-of-range ints reach keyInk. Press is always false, so only hover and
    // disabled vary with on.
    for (const auto& c : cases)
        EXPECT_EQ (Draw::keyInk (static_cast<Finish> (c.finish), c.on, makeState (c.over, false, c.disabled), c.accent),
                   c.expected)
            << "finish " << c.finish << " on " << c.on << " over " << c.over << " disabled " << c.disabled;
}

// Each step is darker(0.25): indigo needs none, cyan two and white three. The last check bounds
// the brightest input's result at 0.55 perceived brightness.
TEST (KitDraw, AccentOnWhiteDarkensUntilItReads)
{
    EXPECT_EQ (Draw::accentOnWhite (indigo), indigo);
    EXPECT_EQ (Draw::accentOnWhite (cyan), cyan.darker (0.25f).darker (0.25f));
    EXPECT_EQ (Draw::accentOnWhite (white), white.darker (0.25f).darker (0.25f).darker (0.25f));
    EXPECT_LE (Draw::accentOnWhite (white).getPerceivedBrightness(), 0.55f);
}

// Worked ratios: finishes 3 and 5 give 0.3 of the height (20→6, 10→3) and finish 1 gives half
// (26→13). Finish 0 gives 0.22 (20→4.4) but stops at 5 for 40. Finish 2 gives 0.28 (20→5.6) but
// stops at 6 for 30. Finish 6 matches finish 2.
TEST (KitDraw, KeyRadiusByFinish)
{
    struct Case
    {
        int finish;
        float height, radius;
    };
    const Case cases[]{
        {3, 20.0f, 6.0f}, {4, 26.0f, 7.0f}, {5, 10.0f, 3.0f}, {1, 26.0f, 13.0f}, {0, 20.0f, 4.4f},
        {0, 40.0f, 5.0f}, {2, 20.0f, 5.6f}, {2, 30.0f, 6.0f}, {6, 20.0f, 5.6f},
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Draw::keyRadius (static_cast<Finish> (c.finish), c.height), c.radius)
            << c.finish << " " << c.height;
}

// Edges are rounded in device pixels, not the width. At scale 1.5, x 10.3→15.45→15→10 and right
// 50.7→76.05→76, so the width is (76−15)/1.5 = 122/3. At scale 2, x 0.5 is already a whole device
// pixel and stays. At scale 1, y −0.5 goes to −1. A scale of 0.1 acts as 0.25: x 1.1→0.275→0 and
// right 4.1→1.025→1, giving width 4.
TEST (KitDraw, SnapToPixelsRoundsHalvesAwayFromZero)
{
    using R = juce::Rectangle<float>;

    struct Case
    {
        R area;
        float scale;
        R expected;
    };
    const Case cases[]{
        {{0.5f, 1.0f, 87.0f, 26.0f}, 1.0f, {1.0f, 1.0f, 87.0f, 26.0f}},
        {{0.5f, 1.0f, 87.0f, 26.0f}, 2.0f, {0.5f, 1.0f, 87.0f, 26.0f}},
        {{2.5f, -0.5f, 10.4f, 9.6f}, 1.0f, {3.0f, -1.0f, 10.0f, 10.0f}},
        {{10.3f, 5.3f, 40.4f, 20.4f}, 1.5f, {10.0f, 16.0f / 3.0f, 122.0f / 3.0f, 62.0f / 3.0f}},
        {{1.1f, 1.1f, 3.0f, 3.0f}, 0.1f, {0.0f, 0.0f, 4.0f, 4.0f}}, // scale floored at 0.25
    };

    for (const auto& c : cases)
    {
        const auto snapped = Draw::snapToPixels (c.area, c.scale);
        EXPECT_FLOAT_EQ (snapped.getX(), c.expected.getX());
        EXPECT_FLOAT_EQ (snapped.getY(), c.expected.getY());
        EXPECT_FLOAT_EQ (snapped.getWidth(), c.expected.getWidth());
        EXPECT_FLOAT_EQ (snapped.getHeight(), c.expected.getHeight());
    }
}

TEST (KitDraw, KeyFacePlacesLampIconAndCaption)
{
    using R = juce::Rectangle<float>;

    // name labels the case through SCOPED_TRACE.
    struct Case
    {
        const char* name;
        R area;
        bool text;
        Icon icon;
        bool lamp;
        KeyFace expected;
    };

    // Arguments follow KeyFace's member order, so the aggregate initialiser stays readable in the
    // table.
    const auto face = [] (bool lamp, juce::Point<float> lampCentre, float lampDiameter, bool icon, R iconBox,
                          bool caption, R captionArea, float size)
    { return KeyFace{lamp, lampCentre, lampDiameter, icon, iconBox, caption, captionArea, size}; };

    // For the 26-high freeze key, 6.5, 23.4, 5.72, 9.1 and 10.92 are 0.25, 0.9, 0.22, 0.35 and
    // 0.42 of the height. The lamp is centred in the zone from 0.25h to 0.9h, and the caption
    // starts where that zone ends. The 50-high case repeats the ratios: 12.5, 45 and 11. Caption
    // size is bounded: 0.42 × 20 = 8.4 rises to 9, and 0.42 × 40 = 16.8 and 0.42 × 30 = 12.6 fall
    // to 12. An icon alone gets a 12.4 box (0.62 × 20), centred on the key, not in the lamp zone.
    const Case cases[]{
        {"freeze key: lamp and caption",
         {0.5f, 1.0f, 87.0f, 26.0f},
         true,
         Icon::none,
         true,
         face (true, {0.5f + 6.5f + (23.4f - 6.5f) / 2.0f, 14.0f}, 5.72f, false, {}, true,
               {23.9f, 1.0f, 87.0f - 23.4f - 9.1f, 26.0f}, 10.92f)},
        {"caption only, small size floored",
         {0.0f, 0.0f, 60.0f, 20.0f},
         true,
         Icon::none,
         false,
         face (false, {}, 0.0f, false, {}, true, {0.0f, 0.0f, 60.0f, 20.0f}, 9.0f)},
        {"caption only, large size capped",
         {0.0f, 0.0f, 60.0f, 40.0f},
         true,
         Icon::none,
         false,
         face (false, {}, 0.0f, false, {}, true, {0.0f, 0.0f, 60.0f, 40.0f}, 12.0f)},
        {"no text and no icon draws no caption",
         {0.0f, 0.0f, 60.0f, 20.0f},
         false,
         Icon::none,
         false,
         face (false, {}, 0.0f, false, {}, false, {0.0f, 0.0f, 60.0f, 20.0f}, 9.0f)},
        {"icon alone ignores the lamp zone",
         {0.0f, 0.0f, 80.0f, 20.0f},
         false,
         Icon::power,
         true,
         face (true, {5.0f + 6.5f, 10.0f}, 4.4f, true, R (12.4f, 12.4f).withCentre ({40.0f, 10.0f}), false, {}, 0.0f)},
        {"tall key stacks icon over caption",
         {10.0f, 20.0f, 60.0f, 50.0f},
         true,
         Icon::snowflake,
         true,
         face (true, {10.0f + 12.5f + (45.0f - 12.5f) / 2.0f, 45.0f}, 11.0f, true,
               R (17.0f, 17.0f).withCentre ({40.0f, 39.0f}), true, {10.0f, 49.0f, 60.0f, 16.0f}, 10.5f)},
        {"short key puts the icon left of the caption",
         {0.0f, 0.0f, 100.0f, 30.0f},
         true,
         Icon::triangle,
         false,
         face (false, {}, 0.0f, true, R (12.6f, 12.6f).withCentre ({13.5f + 3.6f, 15.0f}), true,
               {27.0f, 0.0f, 73.0f, 30.0f}, 12.0f)},
    };

    // Geometry is compared only for parts the case expects, so positions of absent parts are left
    // free.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = Draw::keyFace (c.area, c.text, c.icon, c.lamp);
        EXPECT_EQ (got.hasLamp, c.expected.hasLamp);
        EXPECT_EQ (got.hasIcon, c.expected.hasIcon);
        EXPECT_EQ (got.hasCaption, c.expected.hasCaption);

        if (c.expected.hasLamp)
        {
            EXPECT_NEAR (got.lampCentre.x, c.expected.lampCentre.x, 1.0e-4f);
            EXPECT_NEAR (got.lampCentre.y, c.expected.lampCentre.y, 1.0e-4f);
            EXPECT_NEAR (got.lampDiameter, c.expected.lampDiameter, 1.0e-4f);
        }

        // A tolerance of 1e-4 absorbs float error from the ratio arithmetic in the expected
        // values.
        const auto nearRect = [] (R a, R b)
        {
            return std::abs (a.getX() - b.getX()) < 1.0e-4f && std::abs (a.getY() - b.getY()) < 1.0e-4f &&
                   std::abs (a.getWidth() - b.getWidth()) < 1.0e-4f &&
                   std::abs (a.getHeight() - b.getHeight()) < 1.0e-4f;
        };

        if (c.expected.hasIcon)
        {
            EXPECT_TRUE (nearRect (got.iconBox, c.expected.iconBox)) << got.iconBox.toString();
        }

        if (c.expected.hasCaption)
        {
            EXPECT_TRUE (nearRect (got.captionArea, c.expected.captionArea)) << got.captionArea.toString();
            EXPECT_NEAR (got.captionSize, c.expected.captionSize, 1.0e-4f);
        }
    }
}

TEST (KitDraw, CaptionFontShrinksToFitButNotBelowSeventyTwoPercent)
{
    // Running over loaded and fallback fonts shows the shrink rule holds for either typeface
    // source.
    for (const auto& fonts : {test::loadKitFonts(), KitFonts{}})
    {
        const auto natural = fonts.get (true, 12.0f, 0.14f);
        EXPECT_EQ (Draw::captionFont (fonts, "OK", 100.0f, 12.0f), natural);

        const juce::String wide ("OCTAVE SHIMMER");
        // Widths come from the natural font, so the expected ratio does not depend on which faces
        // loaded.
        const auto width = natural.getStringWidthFloat (wide);
        // The 8 added units are the caption's horizontal margin, which leaves exactly 0.9 of the
        // needed width for text.
        const auto area = width * 0.9f + 8.0f; // a tenth too narrow
        const auto shrunk = Draw::captionFont (fonts, wide, area, 12.0f);
        // Height scales with the width shortfall (12 → 10.8), and tracking drops from 0.14 to 0.1
        // while weight and face are kept.
        EXPECT_NEAR (shrunk.getHeight(), 12.0f * 0.9f, 1.0e-4f);
        EXPECT_FLOAT_EQ (shrunk.getExtraKerningFactor(), 0.1f);
        EXPECT_EQ (shrunk.isBold(), natural.isBold());
        EXPECT_EQ (shrunk.getTypefacePtr(), natural.getTypefacePtr());

        // Far too narrow: the floor holds and the text may overflow.
        const auto floored = Draw::captionFont (fonts, wide, 20.0f, 12.0f);
        // 0.72 × 12 = 8.64 is the smallest height captionFont returns; tracking is still 0.1
        // there.
        EXPECT_NEAR (floored.getHeight(), 12.0f * 0.72f, 1.0e-4f);
        EXPECT_FLOAT_EQ (floored.getExtraKerningFactor(), 0.1f);

        // An area narrower than the margin leaves an empty text alone.
        EXPECT_EQ (Draw::captionFont (fonts, {}, 4.0f, 12.0f), natural);
    }
}

//==============================================================================
TEST (KitIcons, NoneAndUnknownValuesAreEmpty)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 20.0f, 20.0f};

    // Zero, negative and values past the last icon all map to an empty path.
    for (const auto value : {0, 15, 99, -1})
        EXPECT_TRUE (iconPath (static_cast<Icon> (value), area).isEmpty()) << value;
}

TEST (KitIcons, EveryIconStaysInsideItsSquareAroundTheCentre)
{
    // The square tested below, 10..50 by 30..70, is the largest one centred in this area, so icons
    // scale with the shorter side.
    const juce::Rectangle<float> area{10.0f, 20.0f, 40.0f, 60.0f}; // m = 40 around (30, 50)

    // Values 1 to 14 are exactly the non-empty icons, per the previous test.
    for (int value = 1; value <= 14; ++value)
    {
        const auto path = iconPath (static_cast<Icon> (value), area);
        ASSERT_FALSE (path.isEmpty()) << value;

        const auto bounds = path.getBounds();
        EXPECT_TRUE (juce::Rectangle<float> (10.0f, 30.0f, 40.0f, 40.0f).contains (bounds))
            << value << " " << bounds.toString();
    }
}

TEST (KitIcons, ShapesCoverTheirCharacteristicPoints)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 100.0f, 100.0f}; // m = 100, centre (50, 50)

    struct Case
    {
        Icon icon;
        juce::Point<float> inside, outside;
    };
    // Probe pairs bracket each shape's size at m = 100. The square's half side lies between 23 and
    // 26, the large square's between 29 and 32, and the dot's radius between 17 and 20.
    const Case cases[]{
        {Icon::triangle, {50.0f, 50.0f}, {75.0f, 30.0f}},
        {Icon::square, {73.0f, 50.0f}, {76.0f, 50.0f}},
        {Icon::arrowDown, {50.0f, 31.0f}, {60.0f, 25.0f}},
        {Icon::cross, {50.0f, 50.0f}, {50.0f, 30.0f}}, // the crossing stays filled
        {Icon::grip, {60.0f, 70.0f}, {50.0f, 50.0f}},
        {Icon::power, {50.0f, 30.0f}, {57.0f, 28.0f}},     // stroke in the arc's gap
        {Icon::snowflake, {50.0f, 16.0f}, {50.0f, 10.0f}}, // spoke end at radius 36
        {Icon::squareLarge, {79.0f, 50.0f}, {82.0f, 50.0f}},
        {Icon::chevron, {50.0f, 60.0f}, {50.0f, 45.0f}},
        {Icon::dot, {67.0f, 50.0f}, {70.0f, 50.0f}},
        {Icon::sine, {34.5f, 20.0f}, {34.5f, 80.0f}}, // the first half period rises
        {Icon::triangleWave, {50.0f, 20.0f}, {50.0f, 80.0f}},
        {Icon::squareWave, {19.0f, 50.0f}, {35.0f, 50.0f}},
        {Icon::ramp, {50.0f, 50.0f}, {70.0f, 30.0f}},
    };

    for (const auto& c : cases)
    {
        const auto path = iconPath (c.icon, area);
        EXPECT_TRUE (path.contains (c.inside)) << static_cast<int> (c.icon);
        EXPECT_FALSE (path.contains (c.outside)) << static_cast<int> (c.icon);
    }
}

//==============================================================================
TEST (KitDrawKeyBody, EdgesLandOnWholeDevicePixels)
{
    // The smoke body has no shadow: its outline shows exactly where the body sits.
    const juce::Rectangle<float> area{10.3f, 5.3f, 40.4f, 20.4f};
    // A whole pixel means the outline fully covers the edge pixel, so anti-aliasing cannot blur
    // the expected colour.
    const auto edge =
        over (juce::Colours::black.withAlpha (0.45f), white.withAlpha (0.22f)); // a whole pixel of outline

    // At scale 1, x 10.3 snaps to 10 and right 50.7 to 51, so pixel 9 must be empty and pixels 10
    // and 50 outlined.
    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = paintInto (
            64, 32, scale, [&] (juce::Graphics& g) { Draw::keyBody (g, Finish::smoke, area, false, {}, cyan); });

        const auto snapped = Draw::snapToPixels (area, scale);
        const auto left = juce::roundToInt (snapped.getX() * scale);
        const auto right = juce::roundToInt (snapped.getRight() * scale);
        // The body's vertical centre keeps the sampled row clear of the rounded corners.
        const auto row = juce::roundToInt (snapped.getCentreY() * scale);

        EXPECT_EQ (image.getPixelAt (left - 1, row).getAlpha(), 0) << scale;
        EXPECT_TRUE (near (image.getPixelAt (left, row), edge)) << scale;
        EXPECT_TRUE (near (image.getPixelAt (right - 1, row), edge)) << scale;
        EXPECT_EQ (image.getPixelAt (right, row).getAlpha(), 0) << scale;
    }
}

TEST (KitDrawKeyBody, PressedBodySitsHalfAUnitLower)
{
    // At scale 2 the top edge y 4 is device row 8, and half a unit is one device row.
    const juce::Rectangle<float> area{4.0f, 4.0f, 40.0f, 20.0f};
    const auto paint = [&] (bool down)
    {
        return paintInto (48, 32, 2.0f,
                          [&] (juce::Graphics& g)
                          { Draw::keyBody (g, Finish::smoke, area, false, makeState (false, down, false), cyan); });
    };

    const auto up = paint (false);
    const auto pressed = paint (true);

    // Column 48 is x 24, mid-body; the pressed image must be the up image shifted down one device
    // row at both top and bottom.
    EXPECT_GT (up.getPixelAt (48, 8).getAlpha(), 100);
    EXPECT_EQ (pressed.getPixelAt (48, 8).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (48, 9), up.getPixelAt (48, 8));
    EXPECT_EQ (pressed.getPixelAt (48, 48), up.getPixelAt (48, 47));
}

TEST (KitDrawButton, PressedKeyMovesItsBodyButNotItsIconOrCaption)
{
    // Smoke bodies are a flat fill inside their outline, so only the body's
    // edges can change when it moves; the dot and caption must stay put.
    const juce::Rectangle<float> area{0.0f, 0.0f, 120.0f, 30.0f};
    const auto fonts = test::loadKitFonts();
    // Hover is on so the pressed and released images differ only by the press.
    const auto paint = [&] (bool down)
    {
        return paintInto (120, 36, 2.0f,
                          [&] (juce::Graphics& g) {
                              Draw::button (g, fonts, Finish::smoke, area, "Hold", false,
                                            makeState (true, down, false), cyan, Icon::dot, false);
                          });
    };

    const auto up = paint (false);
    const auto pressed = paint (true);
    const auto face = Draw::keyFace (area, true, Icon::dot, false);
    // Clear of the body's rounded outline, which moves with it.
    const auto inner = face.iconBox.getUnion (face.captionArea).reduced (0.0f, 7.0f).withRight (112.0f);

    // Requiring some near-white ink stops an empty window from passing the comparison trivially.
    ASSERT_GT (test::countNear (up.getClippedImage ((inner * 2.0f).toNearestInt()), white, 40), 10);
    EXPECT_TRUE (test::samePixels (up.getClippedImage ((inner * 2.0f).toNearestInt()),
                                   pressed.getClippedImage ((inner * 2.0f).toNearestInt())));
    EXPECT_FALSE (test::samePixels (up, pressed)); // the body did move
}

TEST (KitDrawKeyBody, PearlFillsFollowTheirGradients)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 60.0f, 30.0f};
    // paintInto samples pixel 15 at its centre, so the gradient is read at 15.5 of the 30-unit
    // height.
    const auto row = 15.5f; // the pixel row 15 is sampled at its centre
    const auto mid = row / 30.0f;

    struct Case
    {
        bool on, over;
        juce::Colour top, bottom;
    };
    // Off and resting, off and hovered, and on, each with its own gradient; when on, the accent
    // runs from brighter(0.15) to darker(0.12).
    const Case cases[]{
        {false, false, juce::Colour (0xfffbfbfc), juce::Colour (0xffdfe2e7)},
        {false, true, juce::Colour (0xffffffff), juce::Colour (0xffe9ebef)},
        {true, false, cyan.brighter (0.15f), cyan.darker (0.12f)},
    };

    for (const auto& c : cases)
    {
        const auto image =
            paintInto (64, 40, 1.0f,
                       [&] (juce::Graphics& g)
                       { Draw::keyBody (g, Finish::pearl, area, c.on, makeState (c.over, false, false), cyan); });
        const auto expected = juce::ColourGradient::vertical (c.top, 0.0f, c.bottom, 30.0f).getColourAtPosition (mid);
        EXPECT_TRUE (near (image.getPixelAt (30, 15), expected)) << "on " << c.on << " over " << c.over;
    }
}

TEST (KitDrawKeyBody, DisabledLayersKeepFortyFivePercentOfTheirAlpha)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 60.0f, 30.0f};
    const auto image =
        paintInto (64, 40, 1.0f,
                   [&] (juce::Graphics& g)
                   { Draw::keyBody (g, Finish::smoke, area, false, makeState (false, false, true), cyan); });

    // Smoke: black at 0.45, times 0.45.
    EXPECT_TRUE (near (image.getPixelAt (30, 15), juce::Colours::black.withAlpha (0.45f * 0.45f)));

    // Pearl puts a 0.35 black shadow under a gradient body, and each layer keeps 0.45 of its alpha
    // when disabled.
    const auto pearl =
        paintInto (64, 40, 1.0f,
                   [&] (juce::Graphics& g)
                   { Draw::keyBody (g, Finish::pearl, area, false, makeState (false, false, true), cyan); });
    const auto shadow = juce::Colours::black.withAlpha (0.35f * 0.45f);
    // The same row-centre sampling as in the gradient test applies: 15.5 of 30.
    const auto body = juce::ColourGradient::vertical (juce::Colour (0xfffbfbfc), 0.0f, juce::Colour (0xffdfe2e7), 30.0f)
                          .getColourAtPosition (15.5 / 30.0)
                          .withMultipliedAlpha (0.45f);
    EXPECT_TRUE (near (pearl.getPixelAt (30, 15), over (shadow, body)));
}

TEST (KitDrawButton, FinishesAboveFiveDrawLikeSmoke)
{
    const juce::Rectangle<float> area{0.5f, 1.0f, 87.0f, 26.0f};
    const auto fonts = test::loadKitFonts();
    const auto paint = [&] (int finish, bool on)
    {
        return paintInto (
            88, 28, 1.0f,
            [&] (juce::Graphics& g)
            { Draw::button (g, fonts, static_cast<Finish> (finish), area, "Freeze", on, {}, cyan, Icon::none, true); });
    };

    // Finishes 6, 42 and −1 must paint pixel for pixel like finish 2, both off and on.
    for (const auto on : {false, true})
        for (const auto finish : {6, 42, -1})
            EXPECT_TRUE (test::samePixels (paint (finish, on), paint (2, on))) << finish << " on " << on;

    // A finish that does differ proves samePixels can fail here.
    EXPECT_FALSE (test::samePixels (paint (4, true), paint (2, true)));
}

TEST (KitDrawButton, LampLightsOnlyWhileOnAndEnabled)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 88.0f, 28.0f};
    const auto face = Draw::keyFace (area, false, Icon::none, true);
    const auto c = face.lampCentre;
    // 0.8 diameters from the centre lies beyond the dot's half-diameter radius but inside its
    // glow.
    const auto haloX = c.x + 0.8f * face.lampDiameter; // inside the halo, outside the dot

    const auto paint = [&] (bool on, bool disabled, bool lamp)
    {
        return paintInto (88, 28, 1.0f,
                          [&] (juce::Graphics& g) {
                              // Empty fonts and caption leave only body and lamp in the image.
                              Draw::button (g, {}, Finish::pearl, area, {}, on, makeState (false, false, disabled),
                                            cyan, Icon::none, lamp);
                          });
    };

    const auto lit = paint (true, false, true);
    const auto bare = paint (true, false, false);
    // A lit lamp's dot is a fixed colour, whatever body lies under it.
    EXPECT_TRUE (near (at (lit, c.x, c.y), juce::Colour (0xff15171b)));
    EXPECT_TRUE (near (at (lit, haloX, c.y), over (at (bare, haloX, c.y), cyan.withAlpha (0.35f))));

    const auto off = paint (false, false, true);
    // An unlit lamp is 0.22 black laid over whatever body is there.
    EXPECT_TRUE (near (at (off, c.x, c.y),
                       over (at (paint (false, false, false), c.x, c.y), juce::Colours::black.withAlpha (0.22f))));

    // Disabled but on: a lit body, no halo and the dark off dot.
    const auto disabled = paint (true, true, true);
    const auto disabledBare = paint (true, true, false);
    EXPECT_EQ (at (disabled, haloX, c.y), at (disabledBare, haloX, c.y));
    EXPECT_TRUE (
        near (at (disabled, c.x, c.y), over (at (disabledBare, c.x, c.y), juce::Colours::black.withAlpha (0.22f))));
}

TEST (KitDrawText, ALineBreakDrawsTwoLinesAroundTheCentre)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 80.0f, 40.0f};
    const auto fonts = test::loadKitFonts();

    // Counts rows that hold at least one pixel with alpha above 40; the break stops a row from
    // being counted twice.
    const auto rowsWithInk = [] (const juce::Image& image, int from, int to)
    {
        auto rows = 0;

        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                {
                    ++rows;
                    break;
                }

        return rows;
    };

    // Both images use the same 12-unit size in an 80 by 40 area centred on row 20.
    const auto two =
        paintInto (80, 40, 1.0f, [&] (juce::Graphics& g) { Draw::text (g, fonts, "ab\ncd", area, white, 12.0f); });
    const auto one =
        paintInto (80, 40, 1.0f, [&] (juce::Graphics& g) { Draw::text (g, fonts, "ab", area, white, 12.0f); });

    // Two lines leave the centre row free; lines sit within 2 + 0.92·12 of it.
    EXPECT_GT (rowsWithInk (two, 7, 20), 4);
    EXPECT_GT (rowsWithInk (two, 20, 34), 4);
    EXPECT_EQ (rowsWithInk (two, 0, 7) + rowsWithInk (two, 34, 40), 0);
    // One line keeps inside rows 12..27 and inks both rows 19 and 20 around the centre.
    EXPECT_EQ (rowsWithInk (one, 0, 12) + rowsWithInk (one, 28, 40), 0);
    EXPECT_EQ (rowsWithInk (one, 19, 21), 2); // one line straddles the centre
}
