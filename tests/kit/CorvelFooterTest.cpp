/*
 * Tests for the footer's engage key and LED meter. EngageKey is checked for its caption and disc
 * layout, a 42-unit hit square around the disc, its fill colour in each state and its ring.
 * LedMeter's static helpers map dB to lit LEDs, readout text and repaint rectangles. A placed
 * meter is then checked for its level ballistics, its handling of unusable input, its layout, its
 * painted colours and the exact areas each push repaints. RepaintRecorder captures those areas
 * without a display.
 */
#include "kit/EngageKey.h"
#include "kit/LedMeter.h"
#include "kit/Palette.h"
#include "tests/kit/CorvelTestSupport.h"

#include <cmath>

namespace
{
using corvel::LedMeter;
using corvel::test::pixel;
using corvel::test::sameColour;

class CorvelFooter : public ::testing::Test
{
protected:
    // Each test gets freshly loaded fonts and the shared palette.
    const corvel::Fonts fonts = corvel::test::loadFonts();
    const corvel::Palette& p = corvel::palette();
};

//==============================================================================
TEST_F (CorvelFooter, EngageKeyLayouts)
{
    struct Case
    {
        int width;
        int height;
    };
    // At a width of 40 the caption width w − 50 would be negative, so it is clamped to 0.
    for (const auto c : {Case{160, 60}, Case{121, 41}, Case{40, 40}})
    {
        corvel::EngageKey key (fonts);
        key.setBounds (300, 500, c.width, c.height);
        const auto w = (float) c.width, h = (float) c.height;
        const auto layout = key.layout();

        ASSERT_EQ (layout.texts.size(), 1u);
        const auto& caption = layout.texts[0];
        EXPECT_EQ (caption.text, "ENGAGE");
        EXPECT_EQ (caption.font, fonts.get (true, 11.0f, 0.16f));
        EXPECT_EQ (caption.area, (juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (0.0f, w - 50.0f), h)));
        EXPECT_EQ (caption.justification, juce::Justification (juce::Justification::centredRight));
        EXPECT_EQ (caption.colour, p.text);
        EXPECT_FALSE (caption.flag);

        // The 34-unit disc sits 2 units from the right edge, centred vertically: at 160 by 60 it
        // spans x 124 to 158 and y 13 to 47, with its centre at (141, 30).
        const auto disc = juce::Rectangle<float> (w - 36.0f, h / 2.0f - 17.0f, 34.0f, 34.0f);
        EXPECT_EQ (layout.shapes, (std::vector<corvel::Shape>{{disc, true}}));
        EXPECT_EQ (disc.getCentre(), juce::Point<float> (w - 19.0f, h / 2.0f));
        EXPECT_EQ (key.layout(), layout);
        // The layout is read before and after painting to show that painting leaves no state
        // behind.
        corvel::test::snapshot (key, 2.0f);
        EXPECT_EQ (key.layout(), layout); // painting changes nothing a layout reads
    }
}

TEST_F (CorvelFooter, EngageKeyReactsOnlyAroundTheDisc)
{
    corvel::EngageKey key (fonts);
    key.setBounds (0, 0, 160, 60); // the 42-unit square: x 120 … 161, y 9 … 50

    struct Case
    {
        int x;
        int y;
        bool hit;
    };
    // The square reaches 21 units each side of (141, 30): columns 120 to 161 and rows 9 to 50 hit,
    // while the next column or row outside each edge misses.
    const Case cases[]{
        {141, 30, true}, {120, 9, true},   {161, 50, true}, {119, 30, false}, {162, 30, false},
        {141, 8, false}, {141, 51, false}, {60, 30, false}, {0, 0, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (key.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;

    // An odd height centres on a half unit: y 8.5 … 50.5 takes rows 9 to 50.
    key.setSize (160, 59);
    EXPECT_FALSE (key.hitTest (141, 8));
    EXPECT_TRUE (key.hitTest (141, 9));
    EXPECT_TRUE (key.hitTest (141, 50));
    EXPECT_FALSE (key.hitTest (141, 51));
}

TEST_F (CorvelFooter, EngageKeyFillsPerState)
{
    struct Case
    {
        bool engaged;
        juce::Button::ButtonState state;
        juce::Colour fill;
        juce::Colour ink;
    };
    // When engaged, only the down state darkens the fill, by 0.15; when off, both over and down
    // use the raised colour.
    const Case cases[]{
        {true, juce::Button::buttonNormal, p.text, p.onAccent},
        {true, juce::Button::buttonOver, p.text, p.onAccent},
        {true, juce::Button::buttonDown, p.text.darker (0.15f), p.onAccent},
        {false, juce::Button::buttonNormal, p.well, p.textDim},
        {false, juce::Button::buttonOver, p.raised, p.textDim},
        {false, juce::Button::buttonDown, p.raised, p.textDim}, // pressing an off key does not darken it
    };

    for (const auto& c : cases)
    {
        corvel::EngageKey key (fonts);
        key.setBounds (0, 0, 160, 60);
        key.engaged = c.engaged;
        key.setState (c.state);

        // Disc from (124, 13), centre (141, 30); the power stem runs from y 22.5 to 29.5 at x 141.
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = corvel::test::snapshot (key, scale);
            // (129, 30) lies inside the disc, left of its centre, away from the ring and the stem.
            EXPECT_TRUE (sameColour (pixel (image, 129.0f, 30.0f, scale), c.fill))
                << c.engaged << " " << (int) c.state << " @" << scale;
        }

        const auto two = corvel::test::snapshot (key, 2.0f);
        // At scale 2, device (282, 52) and (281, 52) fall on the stem at design x 141, y 26, which
        // is drawn in the ink colour.
        EXPECT_TRUE (sameColour (two.getPixelAt (282, 52), c.ink, 3)) << c.engaged << " " << (int) c.state;
        EXPECT_TRUE (sameColour (two.getPixelAt (281, 52), c.ink, 3)) << c.engaged << " " << (int) c.state;
    }
}

TEST_F (CorvelFooter, OffEngageKeyHasABrightenedRing)
{
    corvel::EngageKey key (fonts);
    key.setBounds (0, 0, 160, 60);
    key.engaged = false;

    // The ring's square starts half a unit in from the disc's corner (124, 13):
    // at scale 2 its leftmost stroke covers device column 249 about row 60.
    const auto image = corvel::test::snapshot (key, 2.0f);
    // Just inside the ring at column 251 is the off fill, so the ring is only a thin stroke.
    EXPECT_TRUE (sameColour (image.getPixelAt (249, 60), p.line.brighter (0.3f), 6));
    EXPECT_TRUE (sameColour (image.getPixelAt (251, 60), p.well, 2));

    key.engaged = true;
    // When engaged, the ring matches the text-coloured fill.
    EXPECT_TRUE (sameColour (corvel::test::snapshot (key, 2.0f).getPixelAt (249, 60), p.text, 2));
}

TEST_F (CorvelFooter, EngageKeyDefaults)
{
    corvel::EngageKey key (fonts);
    // A new key is engaged, has no right-click handler and does not take keyboard focus.
    EXPECT_TRUE (key.engaged);
    EXPECT_EQ (key.onRightClick, nullptr);
    EXPECT_EQ (key.getName(), "Engage");
    EXPECT_EQ (key.getTitle(), "Engage");
    EXPECT_FALSE (key.getWantsKeyboardFocus());
}

//==============================================================================
TEST (CorvelLedMeter, LitCounts)
{
    struct Case
    {
        float db;
        int lit;
    };
    // The cases match 16 LEDs at 3 dB each from −48 dB, rounded half to even and limited to 0–16:
    // −26 gives 22/3 ≈ 7.33, so 7, and −1.5 gives 15.5, so 16.
    const Case cases[]{
        {-100.0f, 0}, {-48.0f, 0}, {-46.5f, 0}, // 0.5 rounds to even
        {-45.0f, 1},  {-43.5f, 2},              // 1.5 rounds to even
        {-26.0f, 7},  {-24.0f, 8}, {-1.6f, 15}, {-1.5f, 16}, {0.0f, 16}, {6.0f, 16},
    };

    for (const auto& c : cases)
        EXPECT_EQ (LedMeter::litCount (c.db), c.lit) << c.db;
}

TEST (CorvelLedMeter, ReadoutTexts)
{
    struct Case
    {
        float db;
        const char* text;
    };
    // At −48.5 dB and below the readout says "-INF DB"; above that it shows one decimal.
    const Case cases[]{
        {-100.0f, "-INF DB"}, {-48.5f, "-INF DB"}, {-48.4f, "-48.4 DB"},
        {-6.0f, "-6.0 DB"},   {0.0f, "0.0 DB"},    {3.5f, "3.5 DB"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (LedMeter::readoutText (c.db), c.text) << c.db;
}

TEST (CorvelLedMeter, RepaintAreas)
{
    struct Case
    {
        int row;
        float height;
        int before;
        int after;
        juce::Rectangle<int> area;
    };
    // The first two cases show that the span does not depend on the direction of the change; 0 →
    // 16 and 16 → 0 give the same area.
    const Case cases[]{
        {0, 40.0f, 0, 16, {11, 12, 105, 6}}, // x 11 … 116, rows 12 … 18 about c0 = 15
        {0, 40.0f, 16, 0, {11, 12, 105, 6}},
        {1, 40.0f, 7, 5, {44, 21, 13, 6}}, // LEDs 5 and 6: x 44 … ceil (56.6)
        {1, 40.0f, 0, 1, {11, 21, 6, 6}},
        {0, 41.0f, 15, 16, {110, 12, 6, 7}}, // c0 = 15.5: rows 12 … 19; x 110 … 116
    };

    for (const auto& c : cases)
        EXPECT_EQ (LedMeter::ledSpanArea (c.row, c.height, c.before, c.after), c.area)
            << c.row << " " << c.before << " → " << c.after;
}

class CorvelMeter : public CorvelFooter
{
protected:
    // The meter is 130 by 40, which every row centre and area below assumes.
    CorvelMeter() { meter.setBounds (10, 500, 130, 40); }

    LedMeter meter{fonts, "IN"};
};

TEST_F (CorvelMeter, StartsSilent)
{
    // Both channels and the readout start at the −100 dB floor.
    EXPECT_EQ (meter.levelL, -100.0f);
    EXPECT_EQ (meter.levelR, -100.0f);
    EXPECT_EQ (meter.readout, -100.0f);
    EXPECT_EQ (meter.layout().texts[1].text, "-INF DB");
    auto clicks = true, childClicks = true;
    // The meter takes no clicks, for itself or for any children, and it is opaque, so nothing
    // behind it needs repainting.
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    EXPECT_TRUE (meter.isOpaque());
}

TEST_F (CorvelMeter, LevelsRiseAtOnceAndFallAt26DbPerSecond)
{
    struct Push
    {
        float left;
        float right;
        float seconds;
        float levelL;
        float levelR;
    };
    // Each push rises at once to the new peak in dB and otherwise falls 26 dB per second, never
    // below its target. In push 5 the left channel falls 0.25 × 26 = 6.5 dB to −6.5, and the right
    // channel's −1.0 does not count as full scale, since that row keeps falling. In push 6 the
    // left channel would fall to −26 but stops at its −20 target. In push 8, a peak of 2.0 gives
    // +6.02 dB.
    const std::vector<Push> pushes{
        {1.0f, 0.5f, 0.05f, 0.0f, 20.0f * std::log10 (0.5f)},
        {0.0f, 0.0f, 0.5f, -13.0f, 20.0f * std::log10 (0.5f) - 13.0f},
        {0.0f, 0.0f, 0.0f, -13.0f, 20.0f * std::log10 (0.5f) - 13.0f}, // no time: no fall
        {1.0f, 0.0f, 0.0f, 0.0f, 20.0f * std::log10 (0.5f) - 13.0f},   // but rises
        {0.1f, -1.0f, 0.25f, -6.5f, 20.0f * std::log10 (0.5f) - 19.5f},
        {0.1f, 0.0f, 1.0f, -20.0f, 20.0f * std::log10 (0.5f) - 45.5f}, // left stops at its target
        {0.0f, 0.0f, 10.0f, -100.0f, -100.0f},
        {2.0f, 0.0f, 0.1f, 20.0f * std::log10 (2.0f), -100.0f}, // above full scale
    };

    for (size_t i = 0; i < pushes.size(); ++i)
    {
        const auto& push = pushes[i];
        meter.push (push.left, push.right, push.seconds);
        EXPECT_NEAR (meter.levelL, push.levelL, 0.01f) << "push " << i;
        EXPECT_NEAR (meter.levelR, push.levelR, 0.01f) << "push " << i;
        // The readout always follows the louder channel.
        EXPECT_EQ (meter.readout, juce::jmax (meter.levelL, meter.levelR)) << "push " << i;
    }

    EXPECT_EQ (meter.layout().texts[1].text, "6.0 DB");
}

TEST_F (CorvelMeter, OneSecondOfSilenceAfterFullScaleLeavesSevenLeds)
{
    meter.push (1.0f, 1.0f, 0.0f);
    EXPECT_EQ (LedMeter::litCount (meter.levelL), 16);
    EXPECT_EQ (meter.layout().texts[1].text, "0.0 DB");

    // The steps add up to exactly 1 second, so both channels fall 26 dB from 0 to −26, which
    // lights 7 LEDs.
    for (const auto seconds : {0.1f, 0.25f, 0.05f, 0.3f, 0.3f})
        meter.push (0.0f, 0.0f, seconds);

    EXPECT_NEAR (meter.levelL, -26.0f, 1.0e-3f);
    EXPECT_NEAR (meter.levelR, -26.0f, 1.0e-3f);
    EXPECT_EQ (LedMeter::litCount (meter.levelL), 7);
}

TEST_F (CorvelMeter, UnusableInputNeverHoldsTheMeter)
{
    meter.push (1.0f, 1.0f, 0.0f);

    // An infinite or NaN peak reads as silence; a negative time as none.
    meter.push (std::numeric_limits<float>::infinity(), std::nanf (""), 1.0f);
    EXPECT_NEAR (meter.levelL, -26.0f, 1.0e-3f);
    EXPECT_NEAR (meter.levelR, -26.0f, 1.0e-3f);

    // A negative time gives no fall at all and leaves no NaN in the readout.
    meter.push (0.0f, 0.0f, -5.0f);
    EXPECT_NEAR (meter.levelL, -26.0f, 1.0e-3f);
    EXPECT_FALSE (std::isnan (meter.readout));
}

TEST_F (CorvelMeter, Layout)
{
    meter.label = "out";
    // A left peak of 0.5 is about −6.02 dB, which the readout shows as "-6.0 DB".
    meter.push (0.5f, 0.25f, 0.0f);
    const auto layout = meter.layout();

    struct Expected
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> area;
        int justification;
        juce::Colour colour;
        bool flag;
    };
    const Expected expected[]{
        {"out",
         fonts.get (true, 11.0f, 0.16f),
         {0.0f, 2.0f, 130.0f, 14.0f},
         juce::Justification::centred,
         p.text,
         true},
        {"-6.0 DB",
         fonts.get (false, 10.0f, 0.1f),
         {0.0f, 25.0f, 130.0f, 13.0f},
         juce::Justification::centred,
         p.textDim,
         true},
        {"L",
         fonts.get (true, 7.5f, 0.0f),
         {0.0f, 10.0f, 8.0f, 10.0f},
         juce::Justification::centredLeft,
         p.textDim,
         false},
        {"R",
         fonts.get (true, 7.5f, 0.0f),
         {0.0f, 19.0f, 8.0f, 10.0f},
         juce::Justification::centredLeft,
         p.textDim,
         false},
    };

    ASSERT_EQ (layout.texts.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        EXPECT_EQ (layout.texts[i], (corvel::TextItem{e.text, e.font, e.area, e.justification, e.colour, e.flag}))
            << "text " << i << ": " << layout.texts[i].text;
    }

    // The LED area is a single unfilled shape starting at (11.5, 12.5), 104 by 14.
    EXPECT_EQ (layout.shapes, (std::vector<corvel::Shape>{{{11.5f, 12.5f, 104.0f, 14.0f}, false}}));
    // The readout's repaint area is its text box in whole pixels.
    EXPECT_EQ (meter.readoutRepaintArea(), juce::Rectangle<int> (0, 25, 130, 13));

    // Repeatable, and painting changes nothing a layout reads.
    EXPECT_EQ (meter.layout(), layout);
    corvel::test::snapshot (meter, 2.0f);
    EXPECT_EQ (meter.layout(), layout);
}

TEST_F (CorvelMeter, PaintsLitLedsWithTheSixteenthInAccent)
{
    // An unlit LED is the bars colour with the text colour laid over it at 22% alpha.
    const auto unlit = p.bars.overlaidWith (p.text.withAlpha (0.22f));
    // LED n has its centre at x 14 + 6.6 n, and rowCentre gives each row's y for a height of 40.
    const auto ledColour = [this] (const juce::Image& image, int row, int led, float scale)
    { return pixel (image, 14.0f + 6.6f * (float) led, LedMeter::rowCentre (row, 40.0f), scale); };

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto silent = corvel::test::snapshot (meter, scale);
        EXPECT_TRUE (sameColour (ledColour (silent, 0, 0, scale), unlit, 3));
        EXPECT_TRUE (sameColour (ledColour (silent, 1, 15, scale), unlit, 3));
        // (120, 15) lies between LEDs, so it shows only the bars colour.
        EXPECT_TRUE (sameColour (pixel (silent, 120.0f, 15.0f, scale), p.bars));
    }

    // At 0 dB the left row lights all 16 LEDs, and the last of them uses the accent colour.
    meter.push (1.0f, 0.01f, 0.0f); // left 0 dB, right −40 dB: 3 LEDs (2.67 rounded)

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = corvel::test::snapshot (meter, scale);
        EXPECT_TRUE (sameColour (ledColour (image, 0, 0, scale), p.text, 3)) << scale;
        EXPECT_TRUE (sameColour (ledColour (image, 0, 14, scale), p.text, 3)) << scale;
        EXPECT_TRUE (sameColour (ledColour (image, 0, 15, scale), p.accent, 3)) << scale;
        EXPECT_TRUE (sameColour (ledColour (image, 1, 2, scale), p.text, 3)) << scale;
        EXPECT_TRUE (sameColour (ledColour (image, 1, 3, scale), unlit, 3)) << scale;
        EXPECT_TRUE (sameColour (ledColour (image, 1, 15, scale), unlit, 3)) << scale;
    }
}

/** Notes the areas a component asks to repaint, without a display. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // A repaint of everything is recorded as a huge rectangle, so it cannot be mistaken for a
        // partial area.
        areas.push_back ({0, 0, 1 << 20, 1 << 20});
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;
};

TEST_F (CorvelMeter, PushRepaintsOnlyWhatChanged)
{
    auto* recorder = new RepaintRecorder();
    meter.setCachedComponentImage (recorder); // the meter owns it
    // JUCE only passes repaints on for a visible component, so without this the recorder would
    // receive nothing.
    meter.setVisible (true);

    struct Push
    {
        float left;
        float right;
        float seconds;
        std::vector<juce::Rectangle<int>> repainted;
    };
    // Each push lists the areas in the order the meter asks for them: row 0, then row 1, then the
    // readout.
    const Push pushes[]{
        // Left row 0 → 16 LEDs and the readout.
        {1.0f, 0.0f, 0.0f, {LedMeter::ledSpanArea (0, 40.0f, 0, 16), {0, 25, 130, 13}}},
        // Right row 0 → 14 while the readout stays "0.0 DB".
        {1.0f, 0.5f, 0.0f, {LedMeter::ledSpanArea (1, 40.0f, 0, 14)}},
        // Nothing changes.
        {1.0f, 0.5f, 0.0f, {}},
        // The readout alone ("-0.5 DB", still 16 LEDs).
        {0.9f, 0.5f, 0.02f, {{0, 25, 130, 13}}},
        // Both rows fall a little: left 16 → 15, right 14 → 13, readout too.
        {0.0f,
         0.0f,
         0.1f,
         {LedMeter::ledSpanArea (0, 40.0f, 16, 15), LedMeter::ledSpanArea (1, 40.0f, 14, 13), {0, 25, 130, 13}}},
    };

    for (size_t i = 0; i < std::size (pushes); ++i)
    {
        // The areas are cleared before each push, so every comparison covers one push only.
        recorder->areas.clear();
        meter.push (pushes[i].left, pushes[i].right, pushes[i].seconds);
        EXPECT_EQ (recorder->areas, pushes[i].repainted) << "push " << i;
    }
}
} // namespace
