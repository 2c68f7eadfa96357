/*
 * Tests the knob in three layers. KnobGeometry::make turns a finish, a diameter and a size into
 * radii and stroke widths. knobLayout is a pure function that places the label, value, detail and
 * end captions as TextItems, plus the knob's square shape. KnobPainter draws the arc, pointer, cap
 * and rings from image layers cached per scale. The Knob slider ties these together with rotary
 * dragging, a popup-menu press path and a round hit area. Layout tests run twice, once with the
 * kit fonts and once with default fonts.
 */
#include "kit/KitInks.h"
#include "kit/Knob.h"
#include "tests/kit/KitTestSupport.h"

#include <gtest/gtest.h>

using namespace corvelkit;
using corvelkit::test::at;
using corvelkit::test::near;
using corvelkit::test::paintInto;

namespace
{
const juce::Colour cyan{0xff9fe6ff};
const juce::Colour white = juce::Colours::white;
const auto pi = juce::MathConstants<float>::pi;

// State is aggregate-initialised in the field order over, down, disabled, focus, armed, and every
// makeState call below relies on that order.
State makeState (bool over, bool down, bool disabled, bool focus = false, bool armed = false)
{
    return {over, down, disabled, focus, armed};
}

// Theta is measured clockwise from straight up, so 2π (or 0) is the top and 1.5π is the left. The
// rotary sweep runs from 1.25π to 2.75π.
juce::Point<float> polar (juce::Point<float> c, float rho, float theta)
{
    return {c.x + rho * std::sin (theta), c.y - rho * std::cos (theta)};
}
} // namespace

//==============================================================================
TEST (KitKnobGeometry, RadiiAndWidthsBySizeAndFinish)
{
    struct Case
    {
        int finish;
        float diameter;
        KnobSize size;
        KnobGeometry expected;
    };

    // diameter, arcRadius, trackWidth, arcWidth, glowWidth, capRadius, pointerFrom, pointerTo,
    // pointerWidth, dotRadius, shadowSize, windowRadius
    const Case cases[]{
        {4,
         150.0f,
         KnobSize::large,
         {150.0f, 70.3125f, 3.75f, 3.75f, 7.5f, 60.9375f, 0.72f, 0.91f, 2.8125f, 0.0f, 15.0f, 0.0f}},
        {4, 64.0f, KnobSize::medium, {64.0f, 29.8f, 2.0f, 2.0f, 4.0f, 25.024f, 0.72f, 0.91f, 1.5f, 0.0f, 6.4f, 0.0f}},
        {4, 22.0f, KnobSize::small, {22.0f, 9.5f, 2.0f, 2.0f, 0.0f, 6.5f, 0.72f, 0.91f, 1.5f, 0.0f, 3.0f, 0.0f}},
        {0, 160.0f, KnobSize::large, {160.0f, 74.5f, 7.0f, 3.0f, 7.8f, 62.0f, 0.5f, 0.88f, 3.0f, 0.0f, 10.0f, 0.0f}},
        {0, 22.0f, KnobSize::small, {22.0f, 8.75f, 3.5f, 1.5f, 0.0f, 5.0f, 0.5f, 0.88f, 1.5f, 0.0f, 2.0f, 0.0f}},
        {1,
         100.0f,
         KnobSize::medium,
         {100.0f, 44.29375f, 5.1625f, 5.1625f, 12.39f, 35.8125f, 0.0f, 0.0f, 0.0f, 3.0975f, 10.0f, 0.0f}},
        {2, 22.0f, KnobSize::small, {22.0f, 9.5f, 1.0f, 1.5f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f}},
        {2, 160.0f, KnobSize::large, {160.0f, 74.0f, 1.4f, 2.6f, 7.8f, 68.0f, 0.0f, 0.0f, 0.0f, 5.5f, 0.0f, 0.0f}},
        {3, 160.0f, KnobSize::large, {160.0f, 75.4f, 3.2f, 3.2f, 7.68f, 66.8f, 0.74f, 0.93f, 2.6f, 0.0f, 12.0f, 0.0f}},
        {5, 160.0f, KnobSize::large, {160.0f, 72.3f, 3.4f, 3.4f, 0.0f, 78.0f, 0.0f, 0.0f, 2.4f, 0.0f, 14.0f, 54.6f}},
        {5, 22.0f, KnobSize::small, {22.0f, 8.2f, 1.6f, 1.6f, 0.0f, 10.5f, 0.0f, 0.0f, 1.5f, 0.0f, 3.0f, 5.775f}},
        {6, 150.0f, KnobSize::large, {150.0f}},
    };

    for (const auto& c : cases)
    {
        // Finishes are given by number so that case 6, past those with listed radii, can be
        // checked too. Its expected geometry keeps only the diameter and leaves every other field
        // zero.
        const auto g = KnobGeometry::make (static_cast<Finish> (c.finish), c.diameter, c.size);
        const auto& e = c.expected;
        const float got[]{g.diameter,    g.arcRadius, g.trackWidth,   g.arcWidth,  g.glowWidth,  g.capRadius,
                          g.pointerFrom, g.pointerTo, g.pointerWidth, g.dotRadius, g.shadowSize, g.windowRadius};
        const float want[]{e.diameter,    e.arcRadius, e.trackWidth,   e.arcWidth,  e.glowWidth,  e.capRadius,
                           e.pointerFrom, e.pointerTo, e.pointerWidth, e.dotRadius, e.shadowSize, e.windowRadius};

        // Fields are compared one by one in the order given by the comment above the cases, so a
        // failure names the field index.
        for (size_t i = 0; i < std::size (got); ++i)
            EXPECT_NEAR (got[i], want[i], 1.0e-4f)
                << "finish " << c.finish << " diameter " << c.diameter << " field " << i;
    }
}

TEST (KitKnobBounds, HoldTheKnobAndItsTexts)
{
    struct Case
    {
        KnobSize size;
        juce::Point<float> centre;
        float diameter;
        juce::Rectangle<int> expected;
    };
    // A large knob centred at (100, 100) with diameter 150 gets bounds 230 wide starting at (-15,
    // -3). Its centre therefore lies at (115, 103) inside them, the point the layout tests use as
    // knobCentre.
    const Case cases[]{
        {KnobSize::small, {100.0f, 50.0f}, 22.0f, {35, 38, 138, 24}},
        {KnobSize::medium, {200.5f, 100.25f}, 64.0f, {128, 45, 145, 110}},
        {KnobSize::large, {100.0f, 100.0f}, 150.0f, {-15, -3, 230, 224}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Knob::boundsFor (c.size, c.centre, c.diameter), c.expected) << c.expected.toString();
}

//==============================================================================
namespace
{
struct KnobLayoutCase : ::testing::TestWithParam<bool> // with DM Sans, or with JUCE's default fonts
{
    // True loads the kit's fonts and false uses a default KitFonts, so every layout expectation
    // must hold for both typefaces.
    KitFonts fonts = GetParam() ? test::loadKitFonts() : KitFonts{};

    void expectItem (const TextItem& item, const juce::String& text, bool bold, float size, float tracking,
                     juce::Rectangle<float> area, juce::Justification justification, juce::Colour colour, bool shadow,
                     juce::Colour shadowColour = juce::Colours::black.withAlpha (0.42f))
    {
        SCOPED_TRACE (text.toStdString());
        EXPECT_EQ (item.text, text);
        // Typeface and boldness are compared with what fonts.get returns for the same request, so
        // the check works whichever font set the parameter chose.
        EXPECT_EQ (item.font.getTypefacePtr(), fonts.get (bold, size, tracking).getTypefacePtr());
        EXPECT_EQ (item.font.isBold(), fonts.get (bold, size, tracking).isBold());
        EXPECT_NEAR (item.font.getHeight(), size, 1.0e-4f);
        EXPECT_NEAR (item.font.getExtraKerningFactor(), tracking, 1.0e-6f);
        EXPECT_NEAR (item.area.getX(), area.getX(), 1.0e-3f);
        EXPECT_NEAR (item.area.getY(), area.getY(), 1.0e-3f);
        EXPECT_NEAR (item.area.getWidth(), area.getWidth(), 1.0e-3f);
        EXPECT_NEAR (item.area.getHeight(), area.getHeight(), 1.0e-3f);
        EXPECT_EQ (item.justification, justification);
        EXPECT_EQ (item.colour, colour);
        EXPECT_EQ (item.shadow, shadow);
        EXPECT_EQ (item.shadowColour, shadowColour);
    }
};

// This is the centre of a large knob inside its own bounds, as the bounds case for (100, 100)
// shows.
const juce::Point<float> knobCentre{115.0f, 103.0f};
const auto centred = juce::Justification::centred;
} // namespace

TEST_P (KnobLayoutCase, LargePearlPutsTheNumberOnTheCapAndTheSignBelowIt)
{
    // These tests use KnobTexts in this order: label, value, detail, min caption, max caption.
    const KnobTexts texts{"Shimmer", "40 %", "Halo", {}, {}};
    const juce::Colour insideInk{0xff1d1f24};
    const auto layout =
        knobLayout (fonts, Finish::pearl, KnobSize::large, knobCentre, 150.0f, texts, {}, cyan, insideInk);

    ASSERT_EQ (layout.texts.size(), 4u);
    // R is the cap radius and F = 0.4 R = 24.375 is the number's height. The number's box
    // therefore starts at 103 - 0.75 × 24.375 ≈ 84.72.
    const auto R = 60.9375f;
    const auto F = 0.4f * R;
    const auto light = white.withAlpha (0.35f);

    expectItem (layout.texts[0], "SHIMMER", true, 12.5f, 0.18f, {0.0f, 2.0f, 230.0f, 16.5f}, centred, inks().text,
                true);
    // "40 %" splits at its space. The number sits on the cap in the inside ink with a light
    // shadow, and the suffix goes 0.45 F below the centre at three quarters alpha.
    expectItem (layout.texts[1], "40", true, F, 0.0f, {115.0f - 0.9f * R, 103.0f - 0.75f * F, 1.8f * R, 1.2f * F},
                centred, insideInk, true, light);
    expectItem (layout.texts[2], "%", true, 10.0f, 0.16f, {115.0f - 0.8f * R, 103.0f + 0.45f * F, 1.6f * R, 12.0f},
                centred, insideInk.withAlpha (0.75f), true, light);
    // Label and detail boxes span the full 230-pixel width of the bounds. The detail's y of 184
    // puts it below the knob's square, which runs from 28 to 178.
    expectItem (layout.texts[3], "HALO", false, 10.5f, 0.14f, {0.0f, 184.0f, 230.0f, 14.0f}, centred, inks().textDim,
                true);

    ASSERT_EQ (layout.shapes.size(), 1u);
    // The one shape is the knob's square, placed at the centre minus half the diameter: 115 - 75 =
    // 40 and 103 - 75 = 28.
    EXPECT_EQ (layout.shapes[0], juce::Rectangle<float> (40.0f, 28.0f, 150.0f, 150.0f));

    // Pure: the same call gives the same layout.
    EXPECT_EQ (layout,
               knobLayout (fonts, Finish::pearl, KnobSize::large, knobCentre, 150.0f, texts, {}, cyan, insideInk));
}

TEST_P (KnobLayoutCase, ValueInkFollowsPressAndDisable)
{
    const KnobTexts texts{"Size", "60 %", {}, {}, {}};
    const juce::Colour darkInside{0xff1d1f24};
    // With no detail text, the layout holds exactly the label at index 0 and the value at index 1,
    // and the returned pair reads those two.
    const auto valueColour = [&] (Finish finish, const State& state, juce::Colour inside)
    {
        const auto layout = knobLayout (fonts, finish, KnobSize::large, knobCentre, 150.0f, texts, state, cyan, inside);
        return std::pair{layout.texts[0].colour, layout.texts[1].colour};
    };

    struct Case
    {
        const char* name;
        Finish finish;
        State state;
        juce::Colour inside, label, value;
    };
    // A pressed pearl knob darkens the accent because the value sits on a light cap, while glass,
    // smoke and graphite brighten it toward white. Disabled greys both texts. A transparent inside
    // ink makes glass fall back to the normal text ink.
    const Case cases[]{
        {"pearl pressed: light cap, dark accent", Finish::pearl, makeState (true, true, false), darkInside, inks().text,
         cyan.darker (0.45f)},
        {"pearl disabled", Finish::pearl, makeState (false, false, true), darkInside, inks().disabled, inks().disabled},
        {"glass pressed on a dark window", Finish::glass, makeState (false, true, false), inks().text, inks().text,
         cyan.interpolatedWith (white, 0.35f)},
        {"glass with no inside ink uses the value ink",
         Finish::glass,
         {},
         juce::Colours::transparentBlack,
         inks().text,
         inks().text},
        {"smoke ignores the inside ink", Finish::smoke, makeState (false, true, false), darkInside, inks().text,
         cyan.interpolatedWith (white, 0.35f)},
        {"graphite outside value, pressed", Finish::graphite, makeState (false, true, false), darkInside, inks().text,
         cyan.interpolatedWith (white, 0.35f)},
    };

    for (const auto& c : cases)
    {
        const auto [label, value] = valueColour (c.finish, c.state, c.inside);
        EXPECT_EQ (label, c.label) << c.name;
        EXPECT_EQ (value, c.value) << c.name;
    }
}

TEST_P (KnobLayoutCase, GraphiteAndFlatPutTheValueUnderTheKnob)
{
    const KnobTexts texts{"Tone", "8.0 kHz", "Bright", {}, {}};
    const juce::Point<float> c{100.0f, 80.0f};
    // Flat medium knob at (100, 80) with diameter 64. The label box ends at 42, six pixels above
    // the knob top at 48. The value starts at 114, two pixels below the knob bottom at 112, and
    // the detail follows at 114 + 15.5.
    const auto layout = knobLayout (fonts, Finish::flat, KnobSize::medium, c, 64.0f, texts, {}, cyan, inks().text);

    ASSERT_EQ (layout.texts.size(), 3u);
    expectItem (layout.texts[0], "TONE", true, 11.0f, 0.18f, {28.0f, 27.0f, 144.0f, 15.0f}, centred, inks().text, true);
    expectItem (layout.texts[1], "8.0 KHZ", true, 12.5f, 0.04f, {28.0f, 114.0f, 144.0f, 15.5f}, centred, inks().text,
                true);
    expectItem (layout.texts[2], "BRIGHT", false, 9.5f, 0.14f, {28.0f, 128.5f, 144.0f, 12.0f}, centred, inks().textDim,
                true);
}

TEST_P (KnobLayoutCase, SmallKnobsPlaceLabelLeftAndValueRight)
{
    const KnobTexts texts{"Mix", "40 %", "ignored", "DRY", "WET"};
    const juce::Point<float> c{60.0f, 20.0f};
    const auto layout =
        knobLayout (fonts, Finish::pearl, KnobSize::small, c, 22.0f, texts, makeState (false, false, true), cyan, {});

    ASSERT_EQ (layout.texts.size(), 2u);
    // The label's box ends at 43 and the value's starts at 77. That leaves six pixels on either
    // side of the 22-pixel knob, which spans 49 to 71 around x = 60.
    expectItem (layout.texts[0], "MIX", true, 10.5f, 0.16f, {-3.0f, 13.0f, 46.0f, 14.0f},
                juce::Justification::centredRight, inks().textDim, false);
    expectItem (layout.texts[1], "40 %", false, 10.5f, 0.06f, {77.0f, 13.0f, 52.0f, 14.0f},
                juce::Justification::centredLeft, inks().disabled, false);
    ASSERT_EQ (layout.shapes.size(), 1u);
    EXPECT_EQ (layout.shapes[0], juce::Rectangle<float> (49.0f, 9.0f, 22.0f, 22.0f));
}

TEST_P (KnobLayoutCase, EndCaptionsEmptyTextsAndUnsplitValues)
{
    const juce::Point<float> c{100.0f, 100.0f};
    const auto r = 32.0f;

    // Only the max caption: one caption item, right of the knob.
    const auto oneCaption =
        knobLayout (fonts, Finish::smoke, KnobSize::medium, c, 64.0f, {{}, "OFF", {}, {}, "2 s"}, {}, cyan, {});
    ASSERT_EQ (oneCaption.texts.size(), 2u);
    // With r = 32, the caption starts at 100 + 22.4 + 6 = 128.4. Its 12-pixel box is centred on
    // 100 + 0.86 × 32 ≈ 127.5, below and to the right of the knob.
    expectItem (oneCaption.texts[1], "2 S", false, 8.5f, 0.1f,
                {100.0f + 0.7f * r + 6.0f, 100.0f + 0.86f * r - 6.0f, 56.0f, 12.0f}, juce::Justification::centredLeft,
                inks().textDim, true);

    // Smoke: R = 0.96 r, F = 0.24 d, no shadow inside; a value without a space has no suffix.
    const auto R = 0.96f * r;
    const auto F = 0.24f * 64.0f;
    expectItem (oneCaption.texts[0], "OFF", true, F, 0.0f, {100.0f - 0.9f * R, 100.0f - 0.6f * F, 1.8f * R, 1.2f * F},
                centred, inks().text, false);

    const auto both =
        knobLayout (fonts, Finish::smoke, KnobSize::large, c, 150.0f, {{}, {}, {}, "Low", "High"}, {}, cyan, {});
    ASSERT_EQ (both.texts.size(), 2u);
    // The min caption mirrors the max one. On the large knob r = 75, so 0.7 r = 52.5, and the
    // 56-wide box plus its 6-pixel gap put its left edge at 100 - 52.5 - 62 = -14.5,
    // right-justified toward the knob.
    expectItem (both.texts[0], "LOW", false, 9.5f, 0.1f, {100.0f - 52.5f - 62.0f, 100.0f + 64.5f - 6.0f, 56.0f, 12.0f},
                juce::Justification::centredRight, inks().textDim, true);

    // Empty texts produce no text items, but the knob's shape is still laid out.
    const auto empty = knobLayout (fonts, Finish::pearl, KnobSize::large, c, 150.0f, {}, {}, cyan, {});
    EXPECT_TRUE (empty.texts.empty());
    EXPECT_EQ (empty.shapes.size(), 1u);
}

TEST_P (KnobLayoutCase, ATooWideValueShrinksToNoLessThanFiftyFivePercent)
{
    const juce::Point<float> c{100.0f, 100.0f};
    const auto geometry = KnobGeometry::make (Finish::pearl, 64.0f, KnobSize::medium);
    const auto R = geometry.capRadius;
    const auto F = 0.56f * R;
    // The number may be at most 1.4 R wide. For example, with F = 14 and a limit of 35, a value 70
    // wide gives a ratio of 0.5. The floor lifts that to 0.55, so the height becomes 7.7.
    const auto limit = 1.4f * R;

    for (const juce::String value : {"1234", "123456789012", "88"})
    {
        const auto layout = knobLayout (fonts, Finish::pearl, KnobSize::medium, c, 64.0f,
                                        {{}, value + " dB", {}, {}, {}}, {}, cyan, juce::Colour (0xff1d1f24));
        const auto width = fonts.get (true, F, 0.0f).getStringWidthFloat (value);
        // This is the same rule as the layout's: shrink by limit / width, but never below 0.55 F.
        // Short values such as "88" keep F.
        const auto expected = width > limit ? F * juce::jmax (limit / width, 0.55f) : F;
        ASSERT_EQ (layout.texts.size(), 2u);
        EXPECT_NEAR (layout.texts[0].font.getHeight(), expected, 1.0e-4f) << value;
        // The number's box and the suffix below it both move with the shrunk height, so their y
        // positions follow expected, not F.
        EXPECT_NEAR (layout.texts[0].area.getY(), 100.0f - 0.75f * expected, 1.0e-3f) << value;
        EXPECT_NEAR (layout.texts[1].area.getY(), 100.0f + 0.45f * expected, 1.0e-3f) << value;
    }

    const auto longest =
        knobLayout (fonts, Finish::pearl, KnobSize::medium, c, 64.0f, {{}, "123456789012", {}, {}, {}}, {}, cyan, {});
    // A value with no space has no suffix. This twelve-digit one is wide enough to hit the 0.55
    // floor with either font set.
    EXPECT_NEAR (longest.texts[0].font.getHeight(), 0.55f * F, 1.0e-4f);
}

// Test names get the suffixes DMSans and DefaultFonts instead of true and false.
INSTANTIATE_TEST_SUITE_P (Fonts, KnobLayoutCase, ::testing::Values (true, false),
                          [] (const auto& param) { return param.param ? "DMSans" : "DefaultFonts"; });

//==============================================================================
namespace
{
struct KitKnobPainter : ::testing::Test
{
    KnobPainter painter{Finish::pearl, KnobSize::large, cyan};
    const juce::Point<float> c{120.0f, 120.0f};
    // These are the radii the painter is expected to use for this finish at the 150 diameter that
    // paint() draws.
    const float arcRadius = 70.3125f;
    const float capRadius = 60.9375f;

    juce::Image paint (float scale, float proportion, const State& state = {},
                       juce::Point<float> centre = {120.0f, 120.0f})
    {
        // paint() always draws diameter 150 on a 240 by 240 image. The centre can be moved to test
        // pixel snapping.
        return paintInto (240, 240, scale,
                          [&] (juce::Graphics& g) { painter.draw (g, centre, 150.0f, proportion, state); });
    }
};
} // namespace

TEST_F (KitKnobPainter, ArcCoversTheSweepUpToTheValue)
{
    const auto left = polar (c, arcRadius, 1.5f * pi);  // reached at a sixth of the range
    const auto top = polar (c, arcRadius, 2.0f * pi);   // at half
    const auto right = polar (c, arcRadius, 2.5f * pi); // at five sixths

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto empty = paint (scale, 0.0f);
        const auto full = paint (scale, 1.0f);
        // At 0.55 the arc passes the top, which is half the range, but stops short of the right
        // point at five sixths.
        const auto half = paint (scale, 0.55f);

        for (const auto p : {left, top, right})
        {
            // Negative checks use a wider tolerance of 20, so any pixel even loosely cyan fails
            // them.
            EXPECT_FALSE (near (at (empty, p.x, p.y, scale), cyan, 20)) << scale;
            EXPECT_TRUE (near (at (full, p.x, p.y, scale), cyan)) << scale;
        }

        EXPECT_TRUE (near (at (half, top.x, top.y, scale), cyan));
        EXPECT_FALSE (near (at (half, right.x, right.y, scale), cyan, 20));

        // Out-of-range proportions draw as the nearest end.
        EXPECT_TRUE (test::samePixels (paint (scale, -0.5f), empty));
        EXPECT_TRUE (test::samePixels (paint (scale, 1.7f), full));
    }
}

TEST_F (KitKnobPainter, PointerPointsAtTheValue)
{
    const auto pointerInk = juce::Colour (0xff23252b);

    for (const auto scale : {1.0f, 2.0f})
    {
        // At 0.8 of the cap radius, the pointer lies along 1.25π for the minimum and 2.75π for the
        // maximum, the two ends of the rotary sweep.
        const auto atStart = polar (c, 0.8f * capRadius, 1.25f * pi);
        const auto atEnd = polar (c, 0.8f * capRadius, 2.75f * pi);

        EXPECT_TRUE (near (at (paint (scale, 0.0f), atStart.x, atStart.y, scale), pointerInk, 6));
        EXPECT_FALSE (near (at (paint (scale, 0.0f), atEnd.x, atEnd.y, scale), pointerInk, 40));
        EXPECT_TRUE (near (at (paint (scale, 1.0f), atEnd.x, atEnd.y, scale), pointerInk, 6));
    }
}

TEST_F (KitKnobPainter, DisabledKnobFadesItsLayersAndDropsGlowAndHover)
{
    const auto disabled = paint (2.0f, 1.0f, makeState (false, false, true));
    const auto top = polar (c, arcRadius, 2.0f * pi);

    EXPECT_TRUE (near (at (disabled, top.x, top.y, 2.0f), inks().disabled));
    // The point (100, 140) lies inside the cap. A disabled knob draws the cap at 0.45 alpha, about
    // 115 of 255.
    EXPECT_NEAR (at (disabled, 100.0f, 140.0f, 2.0f).getAlpha(), 0.45f * 255.0f, 3.0f); // the pearl cap

    // No glow beside the arc: the same pixel as with no arc at all.
    const auto beside = polar (c, arcRadius + 3.0f, 2.0f * pi);
    EXPECT_EQ (at (disabled, beside.x, beside.y, 2.0f),
               at (paint (2.0f, 0.0f, makeState (false, false, true)), beside.x, beside.y, 2.0f));
    EXPECT_NE (at (paint (2.0f, 1.0f), beside.x, beside.y, 2.0f), at (paint (2.0f, 0.0f), beside.x, beside.y, 2.0f));

    // Hover changes nothing on a disabled knob.
    EXPECT_TRUE (test::samePixels (paint (2.0f, 0.3f, makeState (true, false, true)),
                                   paint (2.0f, 0.3f, makeState (false, false, true))));
    EXPECT_FALSE (test::samePixels (paint (2.0f, 0.3f, makeState (true, false, false)), paint (2.0f, 0.3f)));
}

TEST_F (KitKnobPainter, ArmedRingOutshinesTheFocusRing)
{
    // The ring sits 2.5 pixels outside the outer edge of the 3.75-wide track, at 1.875 + 70.3125 +
    // 2.5 = 74.6875 from the centre.
    const auto ringRadius = 3.75f / 2.0f + arcRadius + 2.5f;
    const auto ring = polar (c, ringRadius, 2.0f * pi);
    const auto plain = paint (2.0f, 0.0f);
    const auto armed = paint (2.0f, 0.0f, makeState (false, false, false, false, true));
    const auto focused = paint (2.0f, 0.0f, makeState (false, false, false, true, false));
    const auto both = paint (2.0f, 0.0f, makeState (false, false, false, true, true));

    EXPECT_TRUE (near (at (armed, ring.x, ring.y, 2.0f), juce::Colour (0xffffb020)));
    // When armed and focused together, the pixel equals the armed-only one, so the armed ring
    // decides what shows there.
    EXPECT_EQ (at (both, ring.x, ring.y, 2.0f), at (armed, ring.x, ring.y, 2.0f));

    // Disabled knobs still show both rings.
    const auto disabledArmed = paint (2.0f, 0.0f, makeState (false, false, true, true, true));
    EXPECT_TRUE (near (at (disabledArmed, ring.x, ring.y, 2.0f), juce::Colour (0xffffb020)));

    const auto focusPixel = at (focused, ring.x, ring.y, 2.0f);
    EXPECT_NE (focusPixel, at (plain, ring.x, ring.y, 2.0f));
    // Unlike the plain image at the same point, the focus ring leans blue and is mostly opaque.
    EXPECT_GT (focusPixel.getBlue(), focusPixel.getRed());
    EXPECT_GT (focusPixel.getAlpha(), 100);
}

TEST_F (KitKnobPainter, CachedLayersAreRebuiltOnlyWhenTheScaleChanges)
{
    // The first draw at scale 1 builds the base layer, 188 logical pixels wide.
    paint (1.0f, 0.5f);
    ASSERT_TRUE (painter.base.isValid());
    EXPECT_EQ (painter.base.getWidth(), 188);
    const auto* first = painter.base.getPixelData();

    paint (1.0f, 0.7f, makeState (true, false, false));
    // Changing the value and hover at the same scale must reuse the same pixel buffer.
    EXPECT_EQ (painter.base.getPixelData(), first);

    paint (2.0f, 0.7f);
    EXPECT_EQ (painter.base.getWidth(), 376);
    // baseSize stays in logical pixels, while the image doubles to 376 device pixels at scale 2.
    EXPECT_FLOAT_EQ (painter.baseSize, 188.0f);
    const auto* second = painter.base.getPixelData();
    EXPECT_NE (second, first);

    paint (2.0f, 0.1f);
    EXPECT_EQ (painter.base.getPixelData(), second);

    // Zeroing cachedScale forces a rebuild on the next draw, which then records the scale again.
    painter.cachedScale = 0.0f; // the owner's new backdrop
    paint (2.0f, 0.1f);
    EXPECT_NE (painter.base.getPixelData(), second);
    EXPECT_FLOAT_EQ (painter.cachedScale, 2.0f);
    EXPECT_FALSE (painter.sheen.isValid()); // only graphite keeps a separate sheen
}

TEST_F (KitKnobPainter, TinyScalesAndSizesStayAboveTheirFloors)
{
    paintInto (10, 10, 0.1f, [&] (juce::Graphics& g) { painter.draw (g, {5.0f, 5.0f}, 0.0f, 0.5f, {}); });
    // A 0.1 scale is raised to the 0.25 floor, and a zero diameter still gives a 4-pixel base
    // image.
    EXPECT_FLOAT_EQ (painter.cachedScale, 0.25f);
    EXPECT_EQ (painter.base.getWidth(), 4);

    KnobPainter graphite{Finish::graphite, KnobSize::small, cyan};
    paintInto (30, 30, 1.0f, [&] (juce::Graphics& g) { graphite.draw (g, {15.0f, 15.0f}, 22.0f, 0.5f, {}); });
    EXPECT_TRUE (graphite.sheen.isValid());
    // Graphite's sheen image is the cap's diameter plus 4, rounded up.
    EXPECT_FLOAT_EQ (graphite.sheenSize,
                     std::ceil (2.0f * KnobGeometry::make (Finish::graphite, 22.0f, KnobSize::small).capRadius + 4.0f));
}

TEST_F (KitKnobPainter, KnobImagesSnapToDevicePixels)
{
    // Offsets under half a device pixel round to the same grid and give identical images. At scale
    // 2, a 0.5 logical shift is a whole device pixel, so the picture moves.
    EXPECT_TRUE (test::samePixels (paint (1.0f, 0.4f, {}, {120.3f, 119.8f}), paint (1.0f, 0.4f)));
    EXPECT_TRUE (test::samePixels (paint (2.0f, 0.4f, {}, {120.2f, 119.9f}), paint (2.0f, 0.4f)));
    EXPECT_FALSE (test::samePixels (paint (2.0f, 0.4f, {}, {120.5f, 120.0f}), paint (2.0f, 0.4f)));
}

TEST_F (KitKnobPainter, GlassWindowsTakeTheirInkFromTheBackdrop)
{
    KnobPainter glass{Finish::glass, KnobSize::large, cyan};
    const auto draw = [&glass] {
        return paintInto (240, 240, 1.0f,
                          [&] (juce::Graphics& g) {
                              glass.draw (g, {120.0f, 120.0f}, 160.0f, 0.0f, {});
                          });
    };

    // With no backdrop, the glass knob builds no frost and its window is dark, so the inside ink
    // stays the normal text ink.
    const auto dark = draw();
    EXPECT_FALSE (glass.frost.isValid());
    EXPECT_EQ (glass.insideInk(), inks().text);
    EXPECT_LT (at (dark, 120.0f, 120.0f).getPerceivedBrightness(), 0.45f);

    // A near-white backdrop, with cachedScale cleared so the next draw rebuilds, makes the frost
    // light and switches the inside ink to a dark one.
    glass.backdrop = juce::Image (juce::Image::RGB, 320, 320, false);
    glass.backdrop.clear (glass.backdrop.getBounds(), juce::Colour (0xfff0f0f0));
    glass.cachedScale = 0.0f;

    const auto light = draw();
    EXPECT_TRUE (glass.frost.isValid());
    EXPECT_TRUE (glass.frostIsLight);
    EXPECT_EQ (glass.insideInk(), juce::Colour (0xff15171b));
    EXPECT_GT (at (light, 120.0f, 120.0f).getPerceivedBrightness(), 0.7f);

    // Glass-pearl without a backdrop: a dark window with the light ink.
    KnobPainter glassPearl{Finish::glassPearl, KnobSize::large, cyan};
    const auto window = paintInto (240, 240, 1.0f,
                                   [&] (juce::Graphics& g) {
                                       glassPearl.draw (g, {120.0f, 120.0f}, 160.0f, 0.0f, {});
                                   });
    EXPECT_EQ (glassPearl.insideInk(), inks().text);
    EXPECT_LT (at (window, 120.0f, 120.0f).getPerceivedBrightness(), 0.3f);
    EXPECT_GT (at (window, 120.0f, 120.0f - 66.0f).getPerceivedBrightness(), 0.7f); // the pearl ring

    // Pearl has no window: the backdrop is ignored.
    painter.backdrop = glass.backdrop;
    paint (1.0f, 0.0f);
    EXPECT_FALSE (painter.frost.isValid());
    EXPECT_EQ (painter.insideInk(), juce::Colour (0xff1d1f24));
}

TEST (KitKnobPainterFinishes, EveryFinishAndSizePaintsItsCap)
{
    for (int finish = 0; finish <= 5; ++finish)
        for (const auto size : {KnobSize::large, KnobSize::medium, KnobSize::small})
        {
            KnobPainter painter{static_cast<Finish> (finish), size, cyan};
            // Small knobs use 22 and the others 100. A point 0.3 of the radius below the centre
            // must be painted for every finish and size, and the top-left corner must stay
            // transparent.
            const auto diameter = size == KnobSize::small ? 22.0f : 100.0f;
            const auto image = paintInto (160, 160, 2.0f,
                                          [&] (juce::Graphics& g) {
                                              painter.draw (g, {80.0f, 80.0f}, diameter, 0.6f, {});
                                          });
            EXPECT_GT (at (image, 80.0f, 80.0f + 0.3f * diameter / 2.0f, 2.0f).getAlpha(), 60) << finish;
            EXPECT_EQ (at (image, 2.0f, 2.0f, 2.0f).getAlpha(), 0) << finish;
        }
}

TEST (KitKnobPainterFinishes, FlatCapHighlightFadesRadiallyFromUpperLeft)
{
    // Large flat knob of diameter 160: cap radius 60. The highlight is a radial
    // glow centred at (−0.35E, −0.45E) whose radius reaches (0.6E, 0.7E).
    KnobPainter painter{Finish::flat, KnobSize::large, cyan};
    const juce::Point<float> c{120.0f, 120.0f};
    const auto e = KnobGeometry::make (Finish::flat, 160.0f, KnobSize::large).capRadius;
    ASSERT_FLOAT_EQ (e, 60.0f);

    const auto image = paintInto (240, 240, 2.0f, [&] (juce::Graphics& g) { painter.draw (g, c, 160.0f, 0.0f, {}); });

    const juce::Point<float> glowCentre{c.x - 0.35f * e, c.y - 0.45f * e};
    const auto reach = glowCentre.getDistanceFrom ({c.x + 0.6f * e, c.y + 0.7f * e});
    // The glow's axis runs from its centre to the reach point, (0.95e, 1.15e), with length e ×
    // √2.225 ≈ 1.4916 e. Swapping the components and negating one gives the unit vector across it.
    const juce::Point<float> across{1.15f / 1.4916f, -0.95f / 1.4916f}; // square to the glow's axis

    for (const auto offset : {0.0f, 0.35f, 0.7f})
    {
        const auto p = glowCentre + across * (offset * e);
        // This is the centre of the device-pixel row at scale 2, where the cap's vertical gradient
        // is sampled.
        const auto pixelY = (std::floor (p.y * 2.0f) + 0.5f) / 2.0f;
        const auto cap = juce::ColourGradient::vertical (juce::Colour (0xff27282d), c.y - e, juce::Colour (0xff18191c),
                                                         c.y + e)
                             .getColourAtPosition ((pixelY - (c.y - e)) / (2.0f * e));
        // The glow's alpha falls linearly from 0.045 at its centre to zero at the reach distance.
        const auto glow = 0.045f * (1.0f - glowCentre.getDistanceFrom (p) / reach);
        EXPECT_TRUE (near (at (image, p.x, p.y, 2.0f), test::over (cap, white.withAlpha (glow)), 2)) << offset;
    }
}

//==============================================================================
namespace
{
struct KitKnob : ::testing::Test
{
    KitFonts fonts = test::loadKitFonts();
    Knob knob{fonts, Finish::pearl, KnobSize::large, "Shimmer", cyan};

    KitKnob()
    {
        // Diameter and centre are set directly, and the bounds come from boundsFor. The local
        // centre is therefore (200, 150) minus the bounds' top-left, which gives (115, 103).
        knob.diameter = 150.0f;
        knob.setBounds (Knob::boundsFor (KnobSize::large, {200.0f, 150.0f}, 150.0f));
        knob.centre = juce::Point<float> (200.0f, 150.0f) - knob.getPosition().toFloat();
        knob.setRange (0.0, 1.0);
        knob.setValue (0.4, juce::dontSendNotification);
        knob.setVisible (true);
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods, juce::Point<float> down,
                            bool dragged = false)
    {
        return test::mouseEvent (knob, p, mods, down, dragged);
    }
};
} // namespace

TEST_F (KitKnob, ConstructionSetsARotaryDragWithoutTextBox)
{
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.getRotaryParameters();
    // The start of 3.9269908 is 1.25π and the end of 8.639379 is 2.75π, the 1.5π sweep the painter
    // tests assume.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269908f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.639379f);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_EQ (knob.getName(), "Shimmer");
    EXPECT_EQ (knob.getTitle(), "Shimmer");
    EXPECT_EQ (knob.texts.label, "Shimmer");
    EXPECT_TRUE (knob.getWantsKeyboardFocus());
}

TEST_F (KitKnob, DraggingCoversTheRangeOverEachSizesDistanceAndStopsAtTheEnds)
{
    struct Case
    {
        KnobSize size;
        float pixels;
    };

    // Each size's distance is the drag that covers the whole range, so half of it moves the value
    // by 0.5.
    for (const auto& c : {Case{KnobSize::large, 260.0f}, Case{KnobSize::medium, 220.0f}, Case{KnobSize::small, 160.0f}})
    {
        Knob k{fonts, Finish::pearl, c.size, "Size", cyan};
        k.setBounds (0, 0, 200, 200);
        k.centre = {100.0f, 100.0f};
        k.setRange (0.0, 1.0);
        k.setValue (0.0, juce::dontSendNotification);

        const juce::Point<float> start{100.0f, 100.0f};
        const auto dragTo = [&] (juce::Point<float> p)
        { k.mouseDrag (test::mouseEvent (k, p, test::leftButton, start, true)); };

        k.mouseDown (test::mouseEvent (k, start, test::leftButton, start));
        dragTo ({100.0f, 100.0f - c.pixels / 2.0f}); // up: half the range
        EXPECT_NEAR (k.getValue(), 0.5, 1.0e-6);
        // Horizontal movement adds to vertical: a quarter of the distance right plus half of it up
        // gives 0.75.
        dragTo ({100.0f + c.pixels / 4.0f, 100.0f - c.pixels / 2.0f}); // right adds to up
        EXPECT_NEAR (k.getValue(), 0.75, 1.0e-6);
        dragTo ({100.0f, 100.0f - 3.0f * c.pixels}); // far beyond: stops at the maximum
        EXPECT_DOUBLE_EQ (k.getValue(), 1.0);
        dragTo ({100.0f, 100.0f + 3.0f * c.pixels});
        EXPECT_DOUBLE_EQ (k.getValue(), 0.0);
        k.mouseUp (test::mouseEvent (k, start, {}, start, true));
    }
}

TEST_F (KitKnob, PopupMenuClickOnlyCallsOnRightClick)
{
    // The right button, and a left click with Ctrl held on every platform.
    for (const auto& press : {test::rightButton, test::leftButton.withFlags (juce::ModifierKeys::ctrlModifier)})
    {
        SCOPED_TRACE (press.isRightButtonDown() ? "right button" : "Ctrl-click");
        knob.setValue (0.4, juce::dontSendNotification);
        auto calls = 0;
        knob.onRightClick = [&calls] { ++calls; };
        const auto c = knob.centre;

        // A popup press calls onRightClick at once and marks the gesture as swallowed, without
        // showing hover or press.
        knob.mouseDown (event (c, press, c));
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (knob.swallowing);
        EXPECT_FALSE (knob.state().over);
        EXPECT_FALSE (knob.state().down);

        // While the gesture is swallowed, a 120-pixel drag up leaves the value untouched, and the
        // release ends the gesture.
        knob.mouseDrag (event (c - juce::Point<float> (0.0f, 120.0f), press, c, true));
        EXPECT_DOUBLE_EQ (knob.getValue(), 0.4);
        knob.mouseUp (event (c - juce::Point<float> (0.0f, 120.0f), {}, c, true));
        EXPECT_DOUBLE_EQ (knob.getValue(), 0.4);
        EXPECT_FALSE (knob.swallowing);
        EXPECT_EQ (calls, 1);

        // A left press afterwards drags as usual.
        knob.mouseDown (event (c, test::leftButton, c));
        // On the 260-pixel range of a large knob, 26 pixels up adds 0.1, so 0.4 becomes 0.5.
        knob.mouseDrag (event (c - juce::Point<float> (0.0f, 26.0f), test::leftButton, c, true));
        knob.mouseUp (event (c - juce::Point<float> (0.0f, 26.0f), {}, c, true));
        EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-6);
        EXPECT_EQ (calls, 1);
    }
}

TEST_F (KitKnob, PopupMenuClickWithoutHandlerStillSwallowsTheGesture)
{
    const auto c = knob.centre;

    for (const auto& press : {test::rightButton, test::leftButton.withFlags (juce::ModifierKeys::ctrlModifier)})
    {
        // Without an onRightClick handler, the popup press is still swallowed, so the diagonal
        // drag moves nothing.
        knob.mouseDown (event (c, press, c));
        knob.mouseDrag (event (c + juce::Point<float> (90.0f, -90.0f), press, c, true));
        knob.mouseUp (event (c + juce::Point<float> (90.0f, -90.0f), {}, c, true));
        EXPECT_DOUBLE_EQ (knob.getValue(), 0.4);
    }
}

// JUCE sends no mouseDown for a press that closes an open menu, yet sends its
// drag and release, and a double-click when it is the second of two.
TEST_F (KitKnob, OnlyAPressTheSliderTookMovesItOrDoubleClicksIt)
{
    knob.setDoubleClickReturnValue (true, 0.4);
    const auto c = knob.centre;
    const auto up = c - juce::Point<float> (0.0f, 60.0f);
    const auto ctrlClick = test::leftButton.withFlags (juce::ModifierKeys::ctrlModifier);

    const auto leftDrag = [&]
    {
        knob.mouseDown (event (c, test::leftButton, c));
        knob.mouseDrag (event (up, test::leftButton, c, true));
        knob.mouseUp (event (up, {}, c, true));
    };

    for (const auto& press : {test::rightButton, ctrlClick, test::leftButton})
    {
        SCOPED_TRACE (press == test::rightButton ? "right button" : press == ctrlClick ? "Ctrl-click" : "left button");

        // A drag just before leaves the slider holding where that press began.
        knob.setValue (0.4, juce::dontSendNotification);
        leftDrag();
        const auto value = knob.getValue();
        // 60 pixels up on the 260-pixel range adds about 0.23, so the value sits near 0.63.
        ASSERT_GT (value, 0.5);

        // A press the knob never saw.
        knob.mouseDrag (event (c, press, up, true));
        knob.mouseUp (event (c, {}, up, true));
        knob.mouseDoubleClick (event (c, press, up, true));
        EXPECT_DOUBLE_EQ (knob.getValue(), value);

        // A popup-menu press that completes a double-click.
        if (press != test::leftButton)
        {
            knob.mouseDown (event (c, press, c));
            knob.mouseUp (event (c, {}, c));
            knob.mouseDoubleClick (event (c, press, c));
            EXPECT_DOUBLE_EQ (knob.getValue(), value);
        }
    }

    // A left double-click still brings the default back.
    leftDrag();
    knob.mouseDown (event (c, test::leftButton, c));
    knob.mouseUp (event (c, {}, c));
    knob.mouseDoubleClick (event (c, test::leftButton, c));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.4);
}

TEST_F (KitKnob, HitAreaIsADiscAroundTheCentre)
{
    const auto c = knob.centre.toInt();
    struct Case
    {
        juce::Point<int> p;
        bool hit;
    };
    // Both (79, 0) and (55, 55), about 77.8 away, hit, while (80, 0) and (56, 56), about 79.2
    // away, miss. The area is therefore round with its edge near 79 pixels rather than the
    // rectangular bounds, whose corners miss.
    const Case cases[]{
        {c, true},
        {c + juce::Point<int> (79, 0), true},
        {c + juce::Point<int> (80, 0), false},
        {c + juce::Point<int> (0, -79), true},
        {c + juce::Point<int> (55, 55), true},
        {c + juce::Point<int> (56, 56), false},
        {{0, 0}, false},
        {{knob.getWidth() - 1, knob.getHeight() - 1}, false},
    };

    for (const auto& h : cases)
        EXPECT_EQ (knob.hitTest (h.p.x, h.p.y), h.hit) << h.p.toString();
}

TEST_F (KitKnob, LayoutUsesTheTextFunctionsWhereSet)
{
    // A plain texts.value with no value function is upper-cased into the layout.
    knob.texts.value = "owner's";
    EXPECT_EQ (knob.layout().texts[1].text, "OWNER'S");

    knob.valueTextFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    knob.detailTextFunction = [] (double v) { return v > 0.3 ? "Halo" : "Plain hall"; };

    const auto layout = knob.layout();
    ASSERT_EQ (layout.texts.size(), 4u);
    // The value function's "40 %" splits into number and suffix, and the detail function picks
    // "Halo" for 0.4, which is upper-cased. texts.value itself stays unchanged.
    EXPECT_EQ (layout.texts[1].text, "40");
    EXPECT_EQ (layout.texts[2].text, "%");
    EXPECT_EQ (layout.texts[3].text, "HALO");
    EXPECT_EQ (knob.texts.value, "owner's");
    EXPECT_EQ (layout, knob.layout());
    EXPECT_EQ (layout.shapes[0], juce::Rectangle<float> (knob.centre.x - 75.0f, knob.centre.y - 75.0f, 150.0f, 150.0f));
}

TEST_F (KitKnob, PaintsThePainterAndItsTextsAtEveryScale)
{
    knob.valueTextFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    knob.setValue (1.0, juce::dontSendNotification);

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = test::snapshot (knob, scale);
        const auto top = polar (knob.centre, 70.3125f, 2.0f * pi);
        EXPECT_TRUE (near (at (image, top.x, top.y, scale), cyan)) << scale;
        EXPECT_GT (test::countNear (image, juce::Colour (0xff1d1f24), 12), 20) << scale; // the value on the cap
        EXPECT_GT (test::countNear (image, inks().text, 12), 20) << scale;               // the label
    }

    knob.armed = true;
    const auto armed = test::snapshot (knob, 2.0f);
    // At angle π the point lies straight below the centre, at the same ring radius as in the
    // painter's armed test.
    const auto ring = polar (knob.centre, 3.75f / 2.0f + 70.3125f + 2.5f, 1.0f * pi);
    EXPECT_TRUE (near (at (armed, ring.x, ring.y, 2.0f), juce::Colour (0xffffb020)));
}
