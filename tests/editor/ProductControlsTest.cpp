// The editor's knob, foot key and interval selector: their inspection
// layouts, the small knob's own drawing, popup-menu clicks and the rule that
// makes a burst of wheel ticks one undo step.
#include "editor/ProductControls.h"
#include "kit/Palette.h"
#include "processor/PluginProcessor.h"
#include "tests/kit/KitTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvelkit;
using corvelkit::test::at;
using corvelkit::test::near;
using nmblkit::ChoiceKeys;
using nmblkit::FootKey;
using nmblkit::ShimmerKnob;

namespace
{
// The accent colour given to every control under test.
const juce::Colour cyan{0xff9fe6ff};
// The colours the tests expect for bright captions and for dimmed ones.
const juce::Colour textColour{0xfff4f4f4};
const juce::Colour dimColour{0xffa9abb0};

const KitFonts& kitFonts()
{
    // Loaded once and kept, so every call returns the same object; some tests compare the address
    // a control keeps against this one.
    static const auto fonts = corvelkit::test::loadKitFonts();
    return fonts;
}

// The editor's MIX knob: small, diameter 22, centred at (178, 572).
std::unique_ptr<ShimmerKnob> mixKnob()
{
    // Built as the editor's MIX knob: diameter 22 at (178, 572) gives bounds (147, 545, 62, 55),
    // as checked below.
    auto knob = std::make_unique<ShimmerKnob> (kitFonts(), Finish::pearl, KnobSize::small, "Mix", cyan,
                                               juce::Point<float> (178.0f, 572.0f), 22.0f);
    knob->setRange (0.0, 1.0);
    // Set without notification, so building the knob fires no listeners.
    knob->setValue (0.4, juce::dontSendNotification);
    // Shows the value as a percentage: 0.4 reads "40 %".
    knob->valueTextFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    return knob;
}

// A kit text item in orange with a bold 12-point font; the shadow flag is the one field the append
// test expects to change.
corvelkit::TextItem kitText (const juce::String& text, juce::Rectangle<float> area, bool shadow)
{
    corvelkit::TextItem item;
    item.text = text;
    item.font = kitFonts().get (true, 12.0f, 0.0f);
    item.area = area;
    item.justification = juce::Justification::centredLeft;
    item.colour = juce::Colours::orange;
    item.shadow = shadow;
    return item;
}

juce::String describe (juce::Rectangle<float> r)
{
    return r.toString();
}

void expectArea (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const juce::String& what)
{
    // Each edge is compared within 1e-4, since the areas come from float arithmetic such as 0.92 ×
    // 12.
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-4f) << what << ": " << describe (actual);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-4f) << what << ": " << describe (actual);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-4f) << what << ": " << describe (actual);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-4f) << what << ": " << describe (actual);
}

// The width Draw::text measures a one-line caption with.
float captionWidth (const juce::String& text, float size)
{
    // Measured bold, with 0.14 tracking, on the upper-cased text, since captions are shown
    // upper-cased.
    return kitFonts().get (true, size, 0.14f).getStringWidthFloat (text.toUpperCase());
}

// Every well-covered pixel in the band (the glyphs' cores, not the cap's
// faint shadow) has the colour; there are some.
::testing::AssertionResult inkIs (const juce::Image& image, juce::Rectangle<float> band, float scale,
                                  juce::Colour colour)
{
    // The band is scaled to image pixels, widened to whole pixels and clipped to the image, so a
    // band that overhangs the edge scans only the pixels that exist.
    const auto pixels = (band * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    auto count = 0;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
    {
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            // Pixels at alpha 96 or below are skipped: anti-aliased glyph edges and the faint
            // shadow.
            if (pixel.getAlpha() <= 96)
                continue;

            // The pixel is made opaque before the comparison so only its colour counts; the first
            // mismatch fails with its position and colour.
            if (!near (pixel.withAlpha (1.0f), colour, 6))
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " is " << pixel.toDisplayString (true);

            ++count;
        }
    }

    // Fewer than five qualifying pixels also fails, so an empty band cannot pass.
    if (count < 5)
        return ::testing::AssertionFailure() << "only " << count << " inked pixels";

    return ::testing::AssertionSuccess();
}
} // namespace

//==============================================================================
TEST (ProductKeyText, OneLineCaptionsShrinkToTheirAreaNoFurtherThanTheFloor)
{
    const auto text = juce::String ("Octave");
    // The caption's width at full size; each case's area width is set from it.
    const auto natural = captionWidth (text, 12.0f);
    ASSERT_GT (natural, 0.0f);

    struct Case
    {
        const char* what;
        float width;    // area width
        float size;     // expected font height
        float tracking; // expected extra kerning
    };

    // The available width is the area less 8. Where the caption measured at 12 does not fit, the
    // size scales by available over natural width, floored at 0.72, and tracking drops to 0.1: an
    // area of 8 + 0.9 × natural gives 12 × 0.9 = 10.8.
    const Case cases[]{
        {"room to spare", natural + 40.0f, 12.0f, 0.14f},
        {"exactly fits", natural + 8.0f, 12.0f, 0.14f},
        {"a little too wide", 8.0f + 0.9f * natural, 12.0f * 0.9f, 0.1f},
        // Measuring 100 in a 60-wide area: 12 × max (52 / 100, 0.72) = 8.64.
        {"far too wide", 8.0f + 0.52f * natural, 8.64f, 0.1f},
        {"no width at all", 0.0f, 8.64f, 0.1f},
    };

    for (const auto& c : cases)
    {
        corvel::Layout layout;
        const juce::Rectangle<float> area{10.0f, 20.0f, c.width, 28.0f};
        // keyText appends to the layout passed in and leaves its shapes alone.
        nmblkit::keyText (layout, kitFonts(), text, area, 12.0f);

        ASSERT_EQ (layout.texts.size(), 1u) << c.what;
        const auto& item = layout.texts.front();
        // The text is upper-cased and centred in the whole area, which is kept exactly as given.
        EXPECT_EQ (item.text, "OCTAVE") << c.what;
        EXPECT_NEAR (item.font.getHeight(), c.size, 1.0e-3f) << c.what;
        EXPECT_NEAR (item.font.getExtraKerningFactor(), c.tracking, 1.0e-6f) << c.what;
        EXPECT_TRUE (item.font.isBold()) << c.what;
        EXPECT_EQ (item.area, area) << c.what;
        EXPECT_EQ (item.justification, juce::Justification (juce::Justification::centred)) << c.what;
        EXPECT_EQ (item.colour, textColour) << c.what;
        EXPECT_TRUE (item.flag) << c.what;
        EXPECT_TRUE (layout.shapes.empty()) << c.what;
    }
}

TEST (ProductKeyText, LineBreaksSplitAboutTheVerticalCentre)
{
    struct Case
    {
        const char* text;
        std::vector<juce::String> lines;
        std::vector<juce::Rectangle<float>> areas;
        std::vector<float> sizes;
    };

    // 12 in a 28-high area: two lines at 11.04, each 13.04 high, meeting at y 14.
    const auto s1 = 0.92f * 12.0f;
    // Each line box is 2 taller than its font, and each split shrinks the font to 0.92 of the one
    // before.
    const auto h1 = 2.0f + s1;
    // Second split: 0.92 × 11.04 = 10.1568, so those boxes are 12.1568 high.
    const auto s2 = 0.92f * s1;
    const auto h2 = 2.0f + s2;

    // The first line's box ends at the centre, y 14, and the rest starts there; for "a\nb\nc" the
    // rest, "b\nc", splits again about 14 + h1 / 2, and "\n" gives two empty lines placed like any
    // other pair.
    const Case cases[]{
        {"Low\nshelf", {"LOW", "SHELF"}, {{0.0f, 14.0f - h1, 200.0f, h1}, {0.0f, 14.0f, 200.0f, h1}}, {s1, s1}},
        // The rest splits again inside its own box.
        {"a\nb\nc",
         {"A", "B", "C"},
         {{0.0f, 14.0f - h1, 200.0f, h1},
          {0.0f, 14.0f + h1 / 2.0f - h2, 200.0f, h2},
          {0.0f, 14.0f + h1 / 2.0f, 200.0f, h2}},
         {s1, s2, s2}},
        {"\n", {"", ""}, {{0.0f, 14.0f - h1, 200.0f, h1}, {0.0f, 14.0f, 200.0f, h1}}, {s1, s1}},
    };

    // Pins the derived numbers to the ones given in the comment above.
    EXPECT_NEAR (s1, 11.04f, 1.0e-5f);
    EXPECT_NEAR (h1, 13.04f, 1.0e-5f);

    for (const auto& c : cases)
    {
        corvel::Layout layout;
        nmblkit::keyText (layout, kitFonts(), c.text, {0.0f, 0.0f, 200.0f, 28.0f}, 12.0f);

        ASSERT_EQ (layout.texts.size(), c.lines.size()) << c.text;

        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            const auto& item = layout.texts[i];
            EXPECT_EQ (item.text, c.lines[i]) << c.text;
            expectArea (item.area, c.areas[i], c.text);
            EXPECT_NEAR (item.font.getHeight(), c.sizes[i], 1.0e-4f) << c.text;
            EXPECT_TRUE (item.flag);
        }
    }
}

TEST (ProductKeyText, AppendsAfterWhatIsAlreadyThere)
{
    corvel::Layout layout;
    // Fields in order: text, font, area, justification, colour, flag.
    layout.texts.push_back ({"before", {}, {}, juce::Justification::left, juce::Colours::red, false});
    layout.shapes.push_back ({{1.0f, 2.0f, 3.0f, 4.0f}, true});

    nmblkit::keyText (layout, kitFonts(), "after", {0.0f, 0.0f, 100.0f, 20.0f}, 10.0f);

    ASSERT_EQ (layout.texts.size(), 2u);
    EXPECT_EQ (layout.texts[0].text, "before");
    EXPECT_EQ (layout.texts[1].text, "AFTER");
    // keyText adds no shapes, so the one placed beforehand is all there is.
    EXPECT_EQ (layout.shapes.size(), 1u);
}

//==============================================================================
TEST (ProductAppend, KitTextsLoseTheirShadowAndShapesBecomeRound)
{
    struct Case
    {
        const char* what;
        corvel::Layout start;
        corvelkit::Layout kit;
    };

    // Two texts, one with a shadow and one without, and two shapes, so both conversions are
    // exercised.
    corvelkit::Layout twoOfEach;
    twoOfEach.texts = {kitText ("LABEL", {1.0f, 2.0f, 30.0f, 14.0f}, true),
                       kitText ("VALUE", {5.0f, 40.0f, 50.0f, 13.0f}, false)};
    twoOfEach.shapes = {{10.0f, 10.0f, 22.0f, 22.0f}, {0.0f, 0.0f, 4.0f, 8.0f}};

    corvel::Layout existing;
    existing.texts.push_back ({"KEEP", {}, {0.0f, 0.0f, 9.0f, 9.0f}, juce::Justification::right, textColour, true});
    existing.shapes.push_back ({{0.0f, 0.0f, 100.0f, 50.0f}, false});

    const Case cases[]{
        {"into an empty layout", {}, twoOfEach},
        {"after existing items", existing, twoOfEach},
        {"nothing to add", existing, {}},
    };

    for (const auto& c : cases)
    {
        // Works on a copy of the start, so the cases do not affect one another.
        auto out = c.start;
        nmblkit::append (out, c.kit);

        ASSERT_EQ (out.texts.size(), c.start.texts.size() + c.kit.texts.size()) << c.what;
        ASSERT_EQ (out.shapes.size(), c.start.shapes.size() + c.kit.shapes.size()) << c.what;

        for (size_t i = 0; i < c.start.texts.size(); ++i)
            EXPECT_EQ (out.texts[i], c.start.texts[i]) << c.what;

        for (size_t i = 0; i < c.start.shapes.size(); ++i)
            EXPECT_EQ (out.shapes[i], c.start.shapes[i]) << c.what;

        for (size_t i = 0; i < c.kit.texts.size(); ++i)
        {
            const auto& from = c.kit.texts[i];
            // The expected text keeps every field of the kit item but ends with false, whether or
            // not the kit item had a shadow.
            const corvel::TextItem expected{from.text, from.font, from.area, from.justification, from.colour, false};
            EXPECT_EQ (out.texts[c.start.texts.size() + i], expected) << c.what << " text " << i;
        }

        // Each kit rectangle becomes a shape marked true, which the test's name calls round.
        for (size_t i = 0; i < c.kit.shapes.size(); ++i)
            EXPECT_EQ (out.shapes[c.start.shapes.size() + i], (corvel::Shape{c.kit.shapes[i], true}))
                << c.what << " shape " << i;
    }
}

//==============================================================================
TEST (ProductShimmerKnob, PlacedFromItsCentreAndDiameter)
{
    struct Case
    {
        const char* what;
        KnobSize size;
        juce::Point<float> centre;
        float diameter;
        juce::Rectangle<int> bounds;
        juce::Point<float> localCentre;
    };

    // MIX: 178 − 31 = 147 and 572 − 27 = 545 give a 62 × 55 box with its centre at (31, 27)
    // locally. Fractional: 69.5 floors to 69 and the right edge 131.5 rounds up to 132, width 63;
    // 23.25 becomes 23 and the bottom 78.25 becomes 79, height 56; the local centre keeps the
    // dropped fractions, (31.5, 27.25). Large and medium take their expected bounds from
    // Knob::boundsFor, so they check agreement with the base knob rather than fixed numbers.
    const Case cases[]{
        {"MIX", KnobSize::small, {178.0f, 572.0f}, 22.0f, {147, 545, 62, 55}, {31.0f, 27.0f}},
        // Fractions round outwards: the left and top down, the right and bottom up.
        {"small, fractional", KnobSize::small, {100.5f, 50.25f}, 22.0f, {69, 23, 63, 56}, {31.5f, 27.25f}},
        {"large",
         KnobSize::large,
         {240.0f, 300.0f},
         150.0f,
         Knob::boundsFor (KnobSize::large, {240.0f, 300.0f}, 150.0f),
         juce::Point<float> (240.0f, 300.0f) -
             Knob::boundsFor (KnobSize::large, {240.0f, 300.0f}, 150.0f).getPosition().toFloat()},
        {"medium",
         KnobSize::medium,
         {330.5f, 420.0f},
         64.0f,
         Knob::boundsFor (KnobSize::medium, {330.5f, 420.0f}, 64.0f),
         juce::Point<float> (330.5f, 420.0f) -
             Knob::boundsFor (KnobSize::medium, {330.5f, 420.0f}, 64.0f).getPosition().toFloat()},
    };

    for (const auto& c : cases)
    {
        const ShimmerKnob knob (kitFonts(), Finish::pearl, c.size, "Label", cyan, c.centre, c.diameter);

        EXPECT_EQ (knob.getBounds(), c.bounds) << c.what;
        EXPECT_EQ (knob.centre, c.localCentre) << c.what;
        EXPECT_EQ (knob.diameter, c.diameter) << c.what;
        EXPECT_EQ (knob.knobSize, c.size) << c.what;
        EXPECT_EQ (knob.label, "Label") << c.what;
        EXPECT_EQ (knob.undoHistory, nullptr) << c.what;
        EXPECT_EQ (knob.getName(), "Label") << c.what;

        // The base Knob has its own diameter and centre fields, hidden by members of the same
        // names here; the cast reads the base's.
        const auto& base = static_cast<const Knob&> (knob);

        if (c.size == KnobSize::small)
        {
            // The base knob's own placement keeps its defaults: it plays no part.
            EXPECT_EQ (base.diameter, 160.0f) << c.what;
            EXPECT_EQ (base.centre, juce::Point<float>()) << c.what;
        }
        else
        {
            // Large and medium sizes carry the same placement in the base fields as well.
            EXPECT_EQ (base.diameter, c.diameter) << c.what;
            EXPECT_EQ (base.centre, c.localCentre) << c.what;
        }
    }
}

TEST (ProductShimmerKnob, SmallKitLayoutPlacesLabelValueAndCircle)
{
    struct Case
    {
        const char* what;
        bool enabled;
        bool withValueText;
        juce::String value;
        juce::Colour labelColour;
    };

    // The value text is dimmed in every case; only the label follows the enabled state. Without a
    // value-text function the value item is still present, with empty text.
    const Case cases[]{
        {"enabled", true, true, "40 %", textColour},
        {"disabled", false, true, "40 %", dimColour},
        {"no value text function", true, false, "", textColour},
    };

    for (const auto& c : cases)
    {
        auto knob = mixKnob();
        knob->setEnabled (c.enabled);

        if (!c.withValueText)
            knob->valueTextFunction = nullptr;

        const auto layout = knob->kitLayout();

        ASSERT_EQ (layout.texts.size(), 2u) << c.what;
        ASSERT_EQ (layout.shapes.size(), 1u) << c.what;

        const auto& label = layout.texts[0];
        EXPECT_EQ (label.text, "MIX") << c.what;
        EXPECT_EQ (label.font, kitFonts().get (true, 11.0f, 0.16f)) << c.what;
        // An 80-wide box centred on local x 31 starts at 31 − 40 = −9, overhanging the 62-wide
        // bounds on both sides.
        EXPECT_EQ (label.area, (juce::Rectangle<float> (-9.0f, 1.0f, 80.0f, 14.0f))) << c.what;
        EXPECT_EQ (label.justification, juce::Justification (juce::Justification::centred)) << c.what;
        EXPECT_EQ (label.colour, c.labelColour) << c.what;
        EXPECT_FALSE (label.shadow) << c.what;
        // The shadow colour is set to black at 0.42 even though the shadow is off.
        EXPECT_EQ (label.shadowColour, juce::Colours::black.withAlpha (0.42f)) << c.what;

        const auto& value = layout.texts[1];
        EXPECT_EQ (value.text, c.value) << c.what;
        EXPECT_EQ (value.font, kitFonts().get (false, 10.0f, 0.1f)) << c.what;
        EXPECT_EQ (value.area, (juce::Rectangle<float> (-9.0f, 41.0f, 80.0f, 13.0f))) << c.what;
        EXPECT_EQ (value.justification, juce::Justification (juce::Justification::centred)) << c.what;
        EXPECT_EQ (value.colour, dimColour) << c.what;
        EXPECT_FALSE (value.shadow) << c.what;

        // The circle is the 22 diameter about (31, 27): 31 − 11 = 20 and 27 − 11 = 16.
        EXPECT_EQ (layout.shapes[0], (juce::Rectangle<float> (20.0f, 16.0f, 22.0f, 22.0f))) << c.what;

        // The inspection sees the same, as plain texts and a round shape.
        corvel::Layout expected;
        // checkLayout must equal the kit layout passed through append.
        nmblkit::append (expected, layout);
        EXPECT_EQ (knob->checkLayout(), expected) << c.what;
    }
}

TEST (ProductShimmerKnob, ValueTextIsUpperCasedAndFollowsTheValue)
{
    auto knob = mixKnob();
    // The value text is taken from the function each time a layout is made, so changing the value
    // alone changes the text.
    knob->valueTextFunction = [] (double v) { return v > 0.5 ? juce::String ("wide") : juce::String ("narrow"); };

    EXPECT_EQ (knob->kitLayout().texts[1].text, "NARROW");
    knob->setValue (0.9, juce::dontSendNotification);
    EXPECT_EQ (knob->kitLayout().texts[1].text, "WIDE");
}

TEST (ProductShimmerKnob, LargeAndMediumUseTheKitKnobLayout)
{
    for (const auto size : {KnobSize::large, KnobSize::medium})
    {
        ShimmerKnob knob (kitFonts(), Finish::pearl, size, "Shimmer", cyan, {240.0f, 300.0f},
                          size == KnobSize::large ? 150.0f : 64.0f);
        knob.valueTextFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
        knob.setValue (0.5, juce::dontSendNotification);

        const auto layout = knob.kitLayout();
        // For these sizes kitLayout is the base knob's layout(), unchanged.
        EXPECT_EQ (layout, knob.layout());
        EXPECT_FALSE (layout.texts.empty());

        corvel::Layout expected;
        nmblkit::append (expected, layout);
        EXPECT_EQ (knob.checkLayout(), expected);
    }
}

TEST (ProductShimmerKnob, LayoutsAreRepeatableAndChangeNothing)
{
    auto knob = mixKnob();
    const auto before = knob->getValue();

    // Layouts are computed afresh on every call without side effects: the value stays put and
    // lastWheelTime keeps its starting −1e9.
    EXPECT_EQ (knob->kitLayout(), knob->kitLayout());
    EXPECT_EQ (knob->checkLayout(), knob->checkLayout());
    EXPECT_EQ (knob->getValue(), before);
    EXPECT_EQ (knob->lastWheelTime, -1.0e9);
}

TEST (ProductShimmerKnob, AnswersTheMouseOnlyNearItsDisc)
{
    auto knob = mixKnob(); // 62 × 55, centre (31, 27), radius 11: reach 15

    struct Case
    {
        int x, y;
        bool hit;
    };

    // The cases fit a hit rule of distance from the centre up to radius + 4: (46, 27) at 15 hits
    // and (47, 27) at 16 misses; on the diagonal, (41, 37) at about 14.1 hits and (42, 38) at
    // about 15.6 misses. The corners and the label and value above and below all miss.
    const Case cases[]{
        {31, 27, true},  {46, 27, true}, {47, 27, false}, {16, 27, true}, {15, 27, false}, {31, 42, true},
        {31, 43, false}, {31, 12, true}, {31, 11, false}, {41, 37, true}, {42, 38, false}, {0, 0, false},
        {61, 54, false}, {0, 54, false}, {61, 0, false},  {31, 5, false}, // on the label
        {31, 50, false},                                                  // on the value
    };

    for (const auto& c : cases)
        EXPECT_EQ (knob->hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;

    // A large knob's disc is the same rule about its own centre.
    ShimmerKnob large (kitFonts(), Finish::pearl, KnobSize::large, "Size", cyan, {240.0f, 300.0f}, 150.0f);
    // With radius 75 the same rule reaches 79, so 79 to the right hits and 80 misses.
    const auto c = large.centre.toInt();
    EXPECT_TRUE (large.hitTest (c.x + 79, c.y));
    EXPECT_FALSE (large.hitTest (c.x + 80, c.y));
    EXPECT_FALSE (large.hitTest (0, 0));
}

//==============================================================================
class ProductShimmerKnobPaint : public ::testing::TestWithParam<float>
{
};

TEST_P (ProductShimmerKnobPaint, SmallKnobDrawsDiscArcLabelAndValue)
{
    const auto scale = GetParam();
    auto knob = mixKnob();
    const auto image = corvelkit::test::snapshot (*knob, scale);

    // The snapshot is the 62 × 55 bounds times the scale, rounded.
    ASSERT_EQ (image.getWidth(), juce::roundToInt (62.0f * scale));
    ASSERT_EQ (image.getHeight(), juce::roundToInt (55.0f * scale));

    // Left and right of the disc, away from the texts, nothing is drawn.
    EXPECT_EQ (at (image, 3.5f, 27.5f, scale).getAlpha(), 0);
    EXPECT_EQ (at (image, 58.5f, 27.5f, scale).getAlpha(), 0);

    // The pearl cap: light and opaque at the centre.
    const auto cap = at (image, 31.0f, 27.0f, scale);
    EXPECT_EQ (cap.getAlpha(), 255);
    EXPECT_GT (cap.getPerceivedBrightness(), 0.7f);

    // At 0.4 the arc has passed 9 o'clock but not reached 3 o'clock (radius 9.5).
    EXPECT_TRUE (near (at (image, 21.5f, 27.0f, scale), cyan, 24));
    // The wider tolerance of 60 means the 3 o'clock point must differ clearly from cyan, not just
    // slightly.
    EXPECT_FALSE (near (at (image, 40.5f, 27.0f, scale), cyan, 60));

    // The texts' ink: the label in the text colour above, the value dimmed below.
    const juce::Rectangle<float> labelBand{0.0f, 1.0f, 62.0f, 14.0f};
    const juce::Rectangle<float> valueBand{0.0f, 41.0f, 62.0f, 13.0f};

    EXPECT_TRUE (inkIs (image, labelBand, scale, textColour));
    EXPECT_TRUE (inkIs (image, valueBand, scale, dimColour));

    // Disabled, the label is dimmed too.
    knob->setEnabled (false);
    // A fresh snapshot is taken after disabling; the value band is dim either way.
    const auto disabled = corvelkit::test::snapshot (*knob, scale);
    EXPECT_TRUE (inkIs (disabled, labelBand, scale, dimColour));
    EXPECT_TRUE (inkIs (disabled, valueBand, scale, dimColour));
}

TEST_P (ProductShimmerKnobPaint, SmallKnobIsNotTheKitSmallKnob)
{
    // The kit's own small knob puts its label left and its value right of
    // the disc; this one must not draw there.
    const auto scale = GetParam();
    auto knob = mixKnob();
    const auto image = corvelkit::test::snapshot (*knob, scale);

    auto inkBeside = 0;

    // The strip from x 0 to 10 and y 20 to 34, scaled to pixels, lies left of the disc, whose
    // reach starts at x 16.
    for (int y = juce::roundToInt (20.0f * scale); y < juce::roundToInt (34.0f * scale); ++y)
        for (int x = 0; x < juce::roundToInt (10.0f * scale); ++x)
            inkBeside += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // Any pixel with nonzero alpha in that strip fails the test.
    EXPECT_EQ (inkBeside, 0);
}

TEST_P (ProductShimmerKnobPaint, LargeKnobDrawsAsTheKitKnob)
{
    const auto scale = GetParam();
    const juce::Point<float> centre{240.0f, 300.0f};
    const auto valueText = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };

    ShimmerKnob knob (kitFonts(), Finish::pearl, KnobSize::large, "Shimmer", cyan, centre, 150.0f);
    knob.valueTextFunction = valueText;
    knob.setValue (0.7, juce::dontSendNotification);

    // A base Knob placed by hand the same way: the diameter, bounds from boundsFor, and the centre
    // relative to those bounds.
    Knob plain (kitFonts(), Finish::pearl, KnobSize::large, "Shimmer", cyan);
    plain.valueTextFunction = valueText;
    plain.diameter = 150.0f;
    plain.setBounds (Knob::boundsFor (KnobSize::large, centre, 150.0f));
    plain.centre = centre - plain.getPosition().toFloat();
    plain.setValue (0.7, juce::dontSendNotification);

    // The two snapshots at the same scale must match pixel for pixel.
    EXPECT_TRUE (corvelkit::test::samePixels (corvelkit::test::snapshot (knob, scale),
                                              corvelkit::test::snapshot (plain, scale)));
}

// Each paint test runs at scale 1 and at scale 2.
INSTANTIATE_TEST_SUITE_P (Scales, ProductShimmerKnobPaint, ::testing::Values (1.0f, 2.0f));

//==============================================================================
TEST (ProductShimmerKnob, PopupMenuClickOnlyCallsOnRightClick)
{
    auto knob = mixKnob();
    auto rightClicks = 0;
    auto changes = 0;
    knob->onRightClick = [&rightClicks] { ++rightClicks; };
    knob->onValueChange = [&changes] { ++changes; };

    const juce::Point<float> onDisc{31.0f, 27.0f};
    const auto right = corvelkit::test::rightButton;

    // A right-button press, a 40-pixel upward drag and a release on the disc: the drag must
    // neither move the value nor fire onValueChange, and the release fires onRightClick once.
    knob->mouseDown (corvelkit::test::mouseEvent (*knob, onDisc, right, onDisc));
    knob->mouseDrag (corvelkit::test::mouseEvent (*knob, onDisc.translated (0.0f, -40.0f), right, onDisc, true));
    knob->mouseUp (corvelkit::test::mouseEvent (*knob, onDisc.translated (0.0f, -40.0f), right, onDisc, true));

    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (knob->getValue(), 0.4);
}

//==============================================================================
TEST (ProductFootKey, BuiltAsTheEditorsFreezeKey)
{
    // The last argument turns the lamp on.
    FootKey key (kitFonts(), Finish::pearl, "Freeze", "FREEZE", cyan, true);

    EXPECT_EQ (key.getName(), "Freeze");
    EXPECT_EQ (key.getTitle(), "Freeze");
    EXPECT_EQ (key.getButtonText(), "FREEZE");
    EXPECT_TRUE (key.lamp);
    // Both the product key's lamp and the base Key's lamp are set.
    EXPECT_TRUE (static_cast<const Key&> (key).lamp);
    EXPECT_EQ (key.icon, Icon::none);
    EXPECT_EQ (key.fonts, &kitFonts());
    // Clicking does not toggle the key by itself, and no right-click handler is set by default.
    EXPECT_FALSE (key.getClickingTogglesState());
    EXPECT_FALSE (static_cast<bool> (key.onRightClick));
}

TEST (ProductFootKey, CheckLayoutPlacesTheCaptionBesideTheLamp)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> bounds;
        bool lamp;
        const char* caption;
        juce::Rectangle<float> area;
        float size;
    };

    // The editor's key, 88 × 28: area (0.5, 1, 87, 26), lamp zone 23.4,
    // right margin 9.1, size 0.42 × 26 = 10.92.
    const Case cases[]{
        {"editor's key", {360, 558, 88, 28}, true, "FREEZE", {23.9f, 1.0f, 54.5f, 26.0f}, 10.92f},
        {"no lamp", {0, 0, 88, 28}, false, "freeze", {0.5f, 1.0f, 87.0f, 26.0f}, 10.92f},
        {"tall: size capped at 12", {0, 0, 120, 40}, false, "HOLD", {0.5f, 1.0f, 119.0f, 38.0f}, 12.0f},
        {"short: size raised to 9", {0, 0, 60, 12}, true, "HOLD", {9.5f, 1.0f, 46.5f, 10.0f}, 9.0f},
        // Narrower than the lamp zone: nothing is left for the caption.
        {"narrow", {0, 0, 10, 28}, true, "X", {9.5f, 1.0f, 0.0f, 26.0f}, 10.92f},
        {"empty", {0, 0, 0, 0}, true, "X", {0.5f, 1.0f, 0.0f, 0.0f}, 9.0f},
    };

    // The cases fit an inner area inset 0.5 at the sides and 1 at the top and bottom. With a lamp,
    // the caption starts 0.9 × inner height in and stops 0.35 × that height short of the right
    // edge, its start held at the inner right edge (narrow: 0.5 + 9 = 9.5, width 0). The size is
    // 0.42 × inner height held between 9 and 12. The short key, inner 59 × 10, gets a lamp zone of
    // 9 and a margin of 3.5, giving (9.5, 1, 46.5, 10), and its 4.2 is raised to 9.
    for (const auto& c : cases)
    {
        FootKey key (kitFonts(), Finish::pearl, "Freeze", c.caption, cyan, c.lamp);
        key.setBounds (c.bounds);

        const auto layout = key.checkLayout();

        corvel::Layout expected;
        nmblkit::keyText (expected, kitFonts(), c.caption, c.area, c.size);
        // The expected shape is the whole key at the origin, marked false.
        expected.shapes.push_back ({c.bounds.withZeroOrigin().toFloat(), false});

        ASSERT_EQ (layout.texts.size(), 1u) << c.what;
        expectArea (layout.texts[0].area, c.area, c.what);
        EXPECT_NEAR (layout.texts[0].font.getHeight(), expected.texts[0].font.getHeight(), 1.0e-4f) << c.what;
        EXPECT_EQ (layout.texts[0].text, juce::String (c.caption).toUpperCase()) << c.what;
        EXPECT_TRUE (layout.texts[0].flag) << c.what;
        EXPECT_EQ (layout.shapes, expected.shapes) << c.what;

        // Only keys with width are compared against the painter; for the empty key its inner area
        // would have width −1.
        if (c.bounds.getWidth() > 0)
        {
            // The caption sits exactly where the kit's key painter puts it.
            const auto face =
                Draw::keyFace ({0.5f, 1.0f, (float) c.bounds.getWidth() - 1.0f, (float) c.bounds.getHeight() - 2.0f},
                               true, Icon::none, c.lamp);
            corvel::Layout painted;
            nmblkit::keyText (painted, kitFonts(), c.caption, face.captionArea, face.captionSize);
            expectArea (layout.texts[0].area, painted.texts[0].area, c.what);
            EXPECT_NEAR (layout.texts[0].font.getHeight(), painted.texts[0].font.getHeight(), 1.0e-4f) << c.what;
        }
    }
}

TEST (ProductFootKey, PopupMenuClickNeverPressesOrTogglesTheKey)
{
    for (const auto lit : {false, true})
    {
        FootKey key (kitFonts(), Finish::pearl, "Freeze", "FREEZE", cyan, true);
        key.setBounds (0, 0, 88, 28);
        // Both toggle states are tried, so a right-click is seen not to flip either.
        key.setToggleState (lit, juce::dontSendNotification);

        auto clicks = 0;
        auto rightClicks = 0;
        key.onClick = [&clicks] { ++clicks; };
        key.onRightClick = [&rightClicks] { ++rightClicks; };

        const juce::Point<float> middle{44.0f, 14.0f};
        const auto right = corvelkit::test::rightButton;

        key.mouseDown (corvelkit::test::mouseEvent (key, middle, right, middle));
        // The right-button press alone must not put the key into its down state.
        EXPECT_NE (key.getState(), juce::Button::buttonDown);

        // Whatever the button thinks meanwhile (taking the focus for the
        // press redraws it as down), the release must not click.
        key.setState (juce::Button::buttonDown);
        key.mouseUp (corvelkit::test::mouseEvent (key, middle, right, middle));

        // Nor after a drag.
        key.mouseDown (corvelkit::test::mouseEvent (key, middle, right, middle));
        key.mouseDrag (corvelkit::test::mouseEvent (key, middle.translated (3.0f, 1.0f), right, middle, true));
        key.setState (juce::Button::buttonDown);
        key.mouseUp (corvelkit::test::mouseEvent (key, middle.translated (3.0f, 1.0f), right, middle, true));

        // Two right-button press-release pairs, each reported once, with no click and the toggle
        // state unchanged.
        EXPECT_EQ (rightClicks, 2);
        EXPECT_EQ (clicks, 0);
        EXPECT_EQ (key.getToggleState(), lit);
        EXPECT_NE (key.getState(), juce::Button::buttonDown);

        // Without a handler a popup-menu click does nothing at all.
        key.onRightClick = nullptr;
        // With onRightClick cleared, the same press and release still neither click nor toggle.
        key.mouseDown (corvelkit::test::mouseEvent (key, middle, right, middle));
        key.mouseUp (corvelkit::test::mouseEvent (key, middle, right, middle));
        EXPECT_EQ (clicks, 0);
        EXPECT_EQ (key.getToggleState(), lit);
    }
}

//==============================================================================
namespace
{
// The interval names as the editor gives them, already upper-case.
const juce::StringArray intervalNames{"OCTAVE", "FIFTH", "LOW"};
}

TEST (ProductChoiceKeys, BuiltAsTheEditorsIntervalSelector)
{
    ChoiceKeys keys (kitFonts(), Finish::pearl, "Interval", intervalNames, cyan);

    EXPECT_EQ (keys.getName(), "Interval");
    EXPECT_EQ (keys.getTitle(), "Interval");
    EXPECT_EQ (keys.options, intervalNames);
    // labels start as a copy of options.
    EXPECT_EQ (keys.labels, intervalNames);
    EXPECT_EQ (keys.selected, 0);
    // swallowRelease starts false; a right-button press sets it, as a later test shows.
    EXPECT_FALSE (keys.swallowRelease);
    EXPECT_TRUE (keys.optionTooltips.isEmpty());
    EXPECT_EQ (keys.fonts, &kitFonts());
}

TEST (ProductChoiceKeys, CheckLayoutPlacesOneCaptionPerSegment)
{
    struct Case
    {
        const char* what;
        juce::StringArray options;
        juce::Rectangle<int> bounds;
        std::vector<juce::Rectangle<float>> areas;
        float size;
    };

    // The inner area is the bounds less 3 at the sides and 3.5 at the top and bottom, 306 − 6 =
    // 300 by 28 − 7 = 21, split evenly: 300 / 3 = 100 and (105 − 6) / 2 = 49.5. The empty selector
    // gives two zero-sized segments at the inner corner, with size 9.
    const Case cases[]{
        // The editor's selector: inner (3, 3.5, 300, 21), segments 100 wide, size 10.4.
        {"editor's selector",
         intervalNames,
         {470, 558, 306, 28},
         {{3.0f, 3.5f, 100.0f, 21.0f}, {103.0f, 3.5f, 100.0f, 21.0f}, {203.0f, 3.5f, 100.0f, 21.0f}},
         10.4f},
        {"two options, tall",
         {"A", "B"},
         {0, 0, 105, 40},
         {{3.0f, 3.5f, 49.5f, 33.0f}, {52.5f, 3.5f, 49.5f, 33.0f}},
         11.5f},
        {"short: size raised to 9", {"A"}, {0, 0, 50, 12}, {{3.0f, 3.5f, 44.0f, 5.0f}}, 9.0f},
        // No options still place one empty segment, as the painter draws one.
        {"no options", {}, {0, 0, 60, 28}, {{3.0f, 3.5f, 54.0f, 21.0f}}, 10.4f},
        {"empty", {"A", "B"}, {0, 0, 0, 0}, {{3.0f, 3.5f, 0.0f, 0.0f}, {3.0f, 3.5f, 0.0f, 0.0f}}, 9.0f},
    };

    for (const auto& c : cases)
    {
        ChoiceKeys keys (kitFonts(), Finish::pearl, "Interval", c.options, cyan);
        keys.setBounds (c.bounds);

        const auto layout = keys.checkLayout();

        ASSERT_EQ (layout.texts.size(), c.areas.size()) << c.what;

        for (size_t j = 0; j < c.areas.size(); ++j)
        {
            const auto& item = layout.texts[j];
            // With no options, StringArray's operator[] returns an empty string for index 0, so
            // the single segment's caption is expected to be empty.
            EXPECT_EQ (item.text, c.options[(int) j].toUpperCase()) << c.what;
            expectArea (item.area, c.areas[j], c.what);

            corvel::Layout expected;
            // The expected font comes from keyText with the segment's area and the case's size, so
            // any shrinking for a narrow segment is included.
            nmblkit::keyText (expected, kitFonts(), c.options[(int) j], c.areas[j], c.size);
            EXPECT_NEAR (item.font.getHeight(), expected.texts[0].font.getHeight(), 1.0e-4f) << c.what;
            EXPECT_EQ (item.font.getExtraKerningFactor(), expected.texts[0].font.getExtraKerningFactor()) << c.what;
            EXPECT_TRUE (item.flag) << c.what;
        }

        ASSERT_EQ (layout.shapes.size(), 1u) << c.what;
        // One shape covers the whole selector, marked false.
        EXPECT_EQ (layout.shapes[0], (corvel::Shape{c.bounds.withZeroOrigin().toFloat(), false})) << c.what;
    }
}

TEST (ProductChoiceKeys, PopupMenuClickNeverChangesTheSelection)
{
    ChoiceKeys keys (kitFonts(), Finish::pearl, "Interval", intervalNames, cyan);
    keys.setBounds (0, 0, 306, 28);

    auto changes = 0;
    auto rightClicks = 0;
    keys.onChange = [&changes] (int) { ++changes; };
    keys.onRightClick = [&rightClicks] { ++rightClicks; };

    // x 250 lies in the third 100-wide segment, from 203 to 303.
    const juce::Point<float> third{250.0f, 14.0f};
    const auto right = corvelkit::test::rightButton;
    const auto left = corvelkit::test::leftButton;

    keys.mouseDown (corvelkit::test::mouseEvent (keys, third, right, third));
    // A right-button press sets swallowRelease, so the release that follows does not select.
    EXPECT_TRUE (keys.swallowRelease);
    keys.mouseUp (corvelkit::test::mouseEvent (keys, third, right, third));

    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (keys.selected, 0);
    // The release clears it again, so it cannot swallow a later left click.
    EXPECT_FALSE (keys.swallowRelease);

    // The next plain click selects on release as before.
    keys.mouseDown (corvelkit::test::mouseEvent (keys, third, left, third));
    // A left click selects on release, not on press: after mouseDown the selection is still 0.
    EXPECT_EQ (keys.selected, 0);
    keys.mouseUp (corvelkit::test::mouseEvent (keys, third, left, third));
    EXPECT_EQ (keys.selected, 2);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (rightClicks, 1);

    // Without a handler a popup-menu click still changes nothing.
    keys.onRightClick = nullptr;
    // x 20 lies in the first segment.
    const juce::Point<float> first{20.0f, 14.0f};
    keys.mouseDown (corvelkit::test::mouseEvent (keys, first, right, first));
    keys.mouseUp (corvelkit::test::mouseEvent (keys, first, right, first));
    EXPECT_EQ (keys.selected, 2);
    EXPECT_EQ (changes, 1);
}

//==============================================================================
// Wheel ticks on a knob bound to a real processor's "mix" parameter.
class ProductShimmerKnobWheel : public ::testing::Test
{
protected:
    ProductShimmerKnobWheel()
    {
        // The knob's undo steps go to the processor's history, and the test clock replaces the
        // real one so that gaps are exact.
        knob.undoHistory = &processor.undoHistory;
        knob.wheelClock = [this] { return clockMs; };
        // Cleared, so step counts start at zero in each test.
        processor.undoHistory.clear();
    }

    /** One wheel tick; each has its own event time, as the slider drops repeats. */
    void tick (juce::Slider& target)
    {
        // Event times only step by 1 ms; the gap the knob measures comes from wheelClock instead.
        eventTime += 1;
        const juce::MouseEvent e{juce::Desktop::getInstance().getMainMouseSource(),
                                 {31.0f, 27.0f},
                                 juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &target,
                                 &target,
                                 juce::Time (eventTime),
                                 {31.0f, 27.0f},
                                 juce::Time (eventTime),
                                 0,
                                 false};
        juce::MouseWheelDetails wheel{};
        // A positive deltaY moves the value up, as the first test expects.
        wheel.deltaY = 0.1f;
        target.mouseWheelMove (e, wheel);
    }

    void tick() { tick (knob); }

    // The number of entries on the history's undo stack.
    size_t steps() const { return processor.undoHistory.getStacks().undo.size(); }

    // The knob's clock: ticks are spaced exactly, however loaded the machine is.
    void waitMs (double ms) { clockMs += ms; }

    // Member order matters: the processor and the knob are built before the attachment that joins
    // them, and they outlive it.
    NMBLProcessor processor;
    ShimmerKnob knob{kitFonts(), Finish::pearl, KnobSize::small, "Mix", cyan, {178.0f, 572.0f}, 22.0f};
    // The attachment binds the knob to the processor's "mix" parameter, so wheel moves reach the
    // parameter and its undo history.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment{processor.apvts, "mix", knob};
    juce::int64 eventTime = juce::Time::currentTimeMillis();
    // The clock starts at 5000 ms while lastWheelTime begins at −1e9, so the first tick is always
    // far past the limit.
    double clockMs = 5000.0;
};

TEST_F (ProductShimmerKnobWheel, QuickTicksMakeOneStep)
{
    const auto start = knob.getValue();

    tick();
    EXPECT_EQ (steps(), 1u); // the first tick after opening always starts a step

    for (int i = 0; i < 4; ++i)
    {
        // 100 ms gaps, well inside the 650 ms limit.
        waitMs (100);
        tick();
    }

    EXPECT_GT (knob.getValue(), start);
    EXPECT_EQ (steps(), 1u);
    // The history's suppression is lifted after each tick.
    EXPECT_FALSE (processor.undoHistory.isSuppressed());

    // One undo takes the whole burst back.
    processor.undoHistory.undo();
    // The raw parameter value is compared, as a float, with the value read before the burst.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), (float) start);
}

TEST_F (ProductShimmerKnobWheel, TicksFurtherApartMakeSeparateSteps)
{
    tick();
    // 700 ms gaps exceed the 650 ms limit, so each tick starts its own step.
    waitMs (700);
    tick();
    waitMs (700);
    tick();

    EXPECT_EQ (steps(), 3u);
}

TEST_F (ProductShimmerKnobWheel, GapIsMeasuredFromTheTickBeforeNotTheFirst)
{
    // Ten ticks 400 ms apart, 3.6 s in all, stay one step.
    tick();

    for (int i = 0; i < 9; ++i)
    {
        // Each gap of 400 ms is under 650 ms, even though the whole burst lasts 3.6 s.
        waitMs (400);
        tick();
    }

    EXPECT_EQ (steps(), 1u);
}

TEST_F (ProductShimmerKnobWheel, BoundaryIs650Milliseconds)
{
    // Gap to the tick before -> undo steps after that tick, starting from one.
    const struct
    {
        double gapMs;
        size_t steps;
    } cases[] = {{649.0, 1u}, {649.999, 1u}, {650.0, 2u}, {650.001, 2u}, {0.0, 1u}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        // Each case starts with an empty history and a reset lastWheelTime, so its first tick
        // makes exactly one step.
        processor.undoHistory.clear();
        knob.lastWheelTime = -1.0e9;

        tick();
        ASSERT_EQ (steps(), 1u);

        waitMs (c.gapMs);
        tick();
        EXPECT_EQ (steps(), c.steps);
        // lastWheelTime records the clock at each tick, and the next gap is measured from it.
        EXPECT_EQ (knob.lastWheelTime, clockMs);
        EXPECT_FALSE (processor.undoHistory.isSuppressed());
    }
}

TEST_F (ProductShimmerKnobWheel, WithoutAClockSetTheKnobReadsTheHiResCounter)
{
    knob.wheelClock = nullptr;
    // The knob's reading must fall between the counter values taken before and after the tick.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    tick();
    EXPECT_GE (knob.lastWheelTime, before);
    EXPECT_LE (knob.lastWheelTime, juce::Time::getMillisecondCounterHiRes());
    EXPECT_EQ (steps(), 1u);
}

TEST_F (ProductShimmerKnobWheel, WithoutAHistoryTheWheelStepsAsAPlainSlider)
{
    // With no history the knob is compared against a base Knob with the same range, interval and
    // value, wheeled alongside it.
    knob.undoHistory = nullptr;

    Knob plain{kitFonts(), Finish::pearl, KnobSize::small, "Mix", cyan};
    plain.setRange (knob.getRange(), knob.getInterval());
    plain.setValue (knob.getValue(), juce::dontSendNotification);

    tick();
    tick (plain);
    const auto first = knob.lastWheelTime;
    // lastWheelTime is still recorded from the test clock, 5000 here.
    EXPECT_GT (first, 0.0);

    tick();
    tick (plain);

    // The clock has not moved, so the second reading equals the first.
    EXPECT_GE (knob.lastWheelTime, first);
    EXPECT_NEAR (knob.getValue(), plain.getValue(), 1.0e-6); // the knob's value passes through the parameter
    EXPECT_FALSE (processor.undoHistory.isSuppressed());

    // Nothing holds the history back: each tick's gesture is a step of its own.
    EXPECT_EQ (steps(), 2u);
}

TEST_F (ProductShimmerKnobWheel, SuppressionIsLiftedEvenWhenTheStepThrows)
{
    tick();
    // The second tick falls within the limit, but its value-change listener throws.
    knob.onValueChange = [] { throw std::runtime_error ("listener failed"); };

    EXPECT_THROW (tick(), std::runtime_error);
    // Suppression must be lifted even though the tick left by an exception.
    EXPECT_FALSE (processor.undoHistory.isSuppressed());

    knob.onValueChange = nullptr;
    // Resetting lastWheelTime makes the next tick start a new step: one step from the first tick
    // and one now shows checkpoints are recorded again.
    knob.lastWheelTime = -1.0e9;
    tick();
    EXPECT_EQ (steps(), 2u); // checkpoints work again
}

TEST_F (ProductShimmerKnobWheel, PopupMenuClickMakesNoStep)
{
    auto rightClicks = 0;
    knob.onRightClick = [&rightClicks] { ++rightClicks; };
    const auto start = knob.getValue();

    const juce::Point<float> onDisc{31.0f, 27.0f};
    const auto right = corvelkit::test::rightButton;
    // A right-button press, a 30-pixel upward drag and a release, as in the knob test above, now
    // with a real history behind the knob.
    knob.mouseDown (corvelkit::test::mouseEvent (knob, onDisc, right, onDisc));
    knob.mouseDrag (corvelkit::test::mouseEvent (knob, onDisc.translated (0.0f, -30.0f), right, onDisc, true));
    knob.mouseUp (corvelkit::test::mouseEvent (knob, onDisc.translated (0.0f, -30.0f), right, onDisc, true));

    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (knob.getValue(), start);
    // No step at all: nothing reached the parameter.
    EXPECT_EQ (steps(), 0u);
}
