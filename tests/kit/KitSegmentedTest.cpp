/*
 * Checks the Segmented selector's input handling and painting. The fixture builds a three-label
 * pearl selector 306 by 28 with the cyan accent and records each onChange index in changes.
 * Interaction tests call the mouse and key handlers directly with events from test::mouseEvent,
 * then read selected, hovered and changes. Painting tests render the component with snapshot, or
 * call Draw::segmented through paintInto, and sample device pixels against bodyAt. The drawn
 * segments are 100 units wide from x 3, while segmentAt splits the whole width into equal parts.
 */
#include "kit/Segmented.h"
#include "tests/kit/KitTestSupport.h"

#include <gtest/gtest.h>

using namespace corvelkit;
using corvelkit::test::at;
using corvelkit::test::near;
using corvelkit::test::over;
using corvelkit::test::snapshot;

namespace
{
const juce::Colour cyan{0xff9fe6ff};

// Each test gets a fresh selector, so state such as selected or enabled never leaks between tests.
struct KitSegmented : ::testing::Test
{
    KitFonts fonts = test::loadKitFonts();
    Segmented selector{fonts, Finish::pearl, {"OCTAVE", "FIFTH", "LOW"}, cyan};
    std::vector<int> changes;

    KitSegmented()
    {
        selector.setBounds (0, 0, 306, 28);
        // Capturing this is fine because the fixture owns the selector and outlives it.
        selector.onChange = [this] (int index) { changes.push_back (index); };
    }

    // The left button is held only on the press, as in a real click; y 14 is the selector's
    // vertical middle.
    void release (float x, float y = 14.0f)
    {
        const juce::Point<float> p{x, y};
        selector.mouseDown (test::mouseEvent (selector, p, test::leftButton, p));
        selector.mouseUp (test::mouseEvent (selector, p, {}, p));
    }

    // The pearl body's fill at a design row, as the editor's selector paints it.
    static juce::Colour bodyAt (float row)
    {
        // The gradient spans rows 1 to 27, the 26-unit body inside the 28-unit component.
        return juce::ColourGradient::vertical (juce::Colour (0xffe6e8ec), 1.0f, juce::Colour (0xfff6f7f9), 27.0f)
            .getColourAtPosition ((row - 1.0f) / 26.0f);
    }
};
} // namespace

TEST_F (KitSegmented, ConstructionKeepsLabelsAndWantsFocus)
{
    EXPECT_EQ (selector.labels.size(), 3);
    EXPECT_EQ (selector.selected, 0);
    // −1 means no segment is hovered.
    EXPECT_EQ (selector.hovered, -1);
    EXPECT_TRUE (selector.getWantsKeyboardFocus());
    EXPECT_TRUE (selector.icons.empty());
}

TEST_F (KitSegmented, SegmentUnderAnXPosition)
{
    struct Case
    {
        int width, labels, x, expected;
    };
    // 306 / 3 = 102 per segment, so x 101 is segment 0, 102 is segment 1 and 204 is segment 2.
    // Positions past either end clamp to the first or last segment. Zero labels or zero width give
    // 0.
    const Case cases[]{
        {306, 3, 0, 0},   {306, 3, 101, 0}, {306, 3, 102, 1},  {306, 3, 203, 1}, {306, 3, 204, 2}, {306, 3, 305, 2},
        {306, 3, 999, 2}, {306, 3, -5, 0},  {306, 3, -200, 0}, {100, 1, 99, 0},  {100, 0, 50, 0},  {0, 3, 10, 0},
    };

    for (const auto& c : cases)
    {
        juce::StringArray labels;

        for (int i = 0; i < c.labels; ++i)
            labels.add (juce::String (i));

        Segmented s{fonts, Finish::pearl, labels, cyan};
        s.setSize (c.width, 28);
        EXPECT_EQ (s.segmentAt (c.x), c.expected) << c.width << " " << c.labels << " " << c.x;
    }
}

// The fixture's first label is selected, so x 150 moves the selection to the middle segment.
TEST_F (KitSegmented, ReleaseInsideAnotherSegmentSelectsIt)
{
    release (150.0f);
    EXPECT_EQ (selector.selected, 1);
    EXPECT_EQ (changes, std::vector<int>{1});

    release (120.0f); // same segment: nothing
    EXPECT_EQ (changes, std::vector<int>{1});

    // 305 is the last pixel column, still inside segment 2.
    release (305.0f);
    EXPECT_EQ (selector.selected, 2);
    EXPECT_EQ (changes, (std::vector<int>{1, 2}));
}

TEST_F (KitSegmented, ReleaseOutsideOrWhileDisabledSelectsNothing)
{
    // Pressed inside, released below and beside the selector.
    const juce::Point<float> inside{150.0f, 14.0f};
    // Releases at y 40 (below 28) and x 320 (past 306) follow a press inside, and neither selects.
    selector.mouseDown (test::mouseEvent (selector, inside, test::leftButton, inside));
    selector.mouseUp (test::mouseEvent (selector, {150.0f, 40.0f}, {}, inside, true));
    selector.mouseUp (test::mouseEvent (selector, {320.0f, 14.0f}, {}, inside, true));
    EXPECT_EQ (selector.selected, 0);

    // While disabled, a complete click selects nothing and fires no onChange.
    selector.setEnabled (false);
    release (250.0f);
    EXPECT_EQ (selector.selected, 0);
    EXPECT_TRUE (changes.empty());

    // Hover still follows the mouse while disabled.
    const juce::Point<float> p{250.0f, 14.0f};
    selector.mouseMove (test::mouseEvent (selector, p, {}, p));
    EXPECT_EQ (selector.hovered, 2);
    selector.mouseExit (test::mouseEvent (selector, p, {}, p));
    EXPECT_EQ (selector.hovered, -1);
}

// JUCE sends no mouseDown for a press that closes an open menu, yet sends its release.
TEST_F (KitSegmented, ReleaseOfAPressItNeverSawSelectsNothing)
{
    // A lone release without a press is ignored.
    const juce::Point<float> onLow{250.0f, 14.0f};
    selector.mouseUp (test::mouseEvent (selector, onLow, {}, onLow));
    EXPECT_EQ (selector.selected, 0);

    // Nor after a release of its own.
    release (150.0f);
    // A consumed press is forgotten, so a later lone release cannot reuse it.
    selector.mouseUp (test::mouseEvent (selector, onLow, {}, onLow));
    EXPECT_EQ (selector.selected, 1);
    EXPECT_EQ (changes, (std::vector<int>{1}));
}

TEST_F (KitSegmented, ArrowKeysMoveTheSelectionAndAreAlwaysConsumed)
{
    const juce::KeyPress right (juce::KeyPress::rightKey);
    const juce::KeyPress left (juce::KeyPress::leftKey);

    // Arrows return true even at either end, with no onChange.
    EXPECT_TRUE (selector.keyPressed (left)); // already first: consumed, no change
    EXPECT_TRUE (changes.empty());

    EXPECT_TRUE (selector.keyPressed (right));
    EXPECT_TRUE (selector.keyPressed (right));
    EXPECT_TRUE (selector.keyPressed (right)); // already last
    EXPECT_EQ (selector.selected, 2);
    EXPECT_EQ (changes, (std::vector<int>{1, 2}));

    // Shift with an arrow and the up key are not handled and return false, leaving the selection
    // alone.
    EXPECT_FALSE (selector.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (selector.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (selector.selected, 2);

    EXPECT_TRUE (selector.keyPressed (left));
    EXPECT_EQ (changes, (std::vector<int>{1, 2, 1}));
}

TEST_F (KitSegmented, EditorSelectorFillsItsSelectedAndOtherSegments)
{
    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = snapshot (selector, scale);
        // This is the centre of the device pixel containing y 14: 14.5 at scale 1 and 14.25 at
        // scale 2.
        const auto row = (std::floor (14.0f * scale) + 0.5f) / scale;

        // Selected segment 0 spans x 3 … 103 and y 3.5 … 24.5.
        const auto selectedFill =
            juce::ColourGradient::vertical (cyan.brighter (0.15f), 3.5f, cyan.darker (0.1f), 24.5f)
                .getColourAtPosition ((row - 3.5f) / 21.0f);
        EXPECT_TRUE (near (at (image, 8.0f, 14.0f, scale), selectedFill)) << scale;
        EXPECT_TRUE (near (at (image, 98.0f, 14.0f, scale), selectedFill)) << scale;

        // Unselected segments show the body.
        EXPECT_TRUE (near (at (image, 108.0f, 14.0f, scale), bodyAt (row))) << scale;
        EXPECT_TRUE (near (at (image, 298.0f, 14.0f, scale), bodyAt (row))) << scale;
    }
}

TEST_F (KitSegmented, EditorSelectorLabelsSitInTheirSegmentsAtTenPointFour)
{
    // The label of segment 1 is what a 10.4 caption in (103, 3.5, 100, 21) inks.
    const juce::Rectangle<float> area{0.5f, 1.0f, 305.0f, 26.0f};
    const auto paint = [&] (const juce::StringArray& labels)
    {
        return test::paintInto (306, 28, 2.0f,
                                [&] (juce::Graphics& g) {
                                    Draw::segmented (g, fonts, Finish::pearl, area, labels, 0, -1, {}, cyan, {});
                                });
    };
    // With b set, collects pixels that differ between a and b; with b null, collects pixels with
    // any alpha.
    const auto inkBounds = [] (const juce::Image& a, const juce::Image* b)
    {
        juce::Rectangle<int> bounds;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (b != nullptr ? a.getPixelAt (x, y) != b->getPixelAt (x, y) : a.getPixelAt (x, y).getAlpha() > 0)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({x, y, 1, 1});

        return bounds;
    };

    const auto withLabel = paint ({"", "FIFTH", ""});
    const auto without = paint ({"", "", ""});
    // The bounds of what the label alone adds to the picture.
    const auto label = inkBounds (withLabel, &without);

    // Only 10.4 may match the reference bounds; the neighbouring sizes show the match pins the
    // size exactly.
    for (const auto size : {10.4f, 10.0f, 11.5f})
    {
        const auto reference = test::paintInto (306, 28, 2.0f,
                                                [&] (juce::Graphics& g) {
                                                    Draw::text (g, fonts, "FIFTH", {103.0f, 3.5f, 100.0f, 21.0f},
                                                                juce::Colours::black, size);
                                                });
        EXPECT_EQ (label == inkBounds (reference, nullptr), size == 10.4f) << size;
    }

    // Body radius 7, selected segment from (3, 3.5) with radius 4.5: its
    // corner pixel shows the body, a pixel 4.5 along its top edge the fill.
    const auto image = snapshot (selector, 2.0f);
    EXPECT_TRUE (near (at (image, 3.75f, 4.25f, 2.0f), bodyAt (4.25f)));
    EXPECT_FALSE (near (at (image, 7.75f, 4.25f, 2.0f), bodyAt (4.25f), 20));
}

TEST_F (KitSegmented, DividersSkipTheSegmentRightOfTheSelection)
{
    // At scale 2 the 1-unit dividers at x − 0.5 cover two whole pixels.
    const auto image = snapshot (selector, 2.0f);
    const auto row = 14.25f;
    // A divider is 0.12 black over the body.
    const auto divider = over (bodyAt (row), juce::Colours::black.withAlpha (0.12f));

    // 202.75 is the centre of device pixel 405, inside the divider spanning 202.5 to 203.5.
    EXPECT_TRUE (near (at (image, 202.75f, row, 2.0f), divider));      // before segment 2
    EXPECT_TRUE (near (at (image, 103.25f, row, 2.0f), bodyAt (row))); // none before segment 1

    // Setting selected directly, without onChange, is enough to move where the dividers are
    // skipped.
    selector.selected = 2;
    const auto moved = snapshot (selector, 2.0f);
    EXPECT_TRUE (near (at (moved, 103.25f, row, 2.0f), divider));
    EXPECT_FALSE (near (at (moved, 202.75f, row, 2.0f), divider)); // inside the selected fill now

    // Above and below the divider's half height the body shows.
    EXPECT_TRUE (near (at (moved, 103.25f, 7.0f, 2.0f), bodyAt (7.25f)));
}

TEST_F (KitSegmented, LabelsTakeTheSelectedAndUnselectedInks)
{
    const auto image = snapshot (selector, 2.0f);
    // Each window starts 2 units inside its segment (device x (3 + 100i) × 2 + 4), covers 96 by 21
    // units, and begins at device row 7.
    const auto segmentImage = [&image] (int index) {
        return image.getClippedImage ({(3 + 100 * index) * 2 + 4, 7, 192, 42});
    };

    // The selected segment's label uses a different ink, and none of the unselected ink appears in
    // it.
    EXPECT_GT (test::countNear (segmentImage (0), juce::Colour (0xff15171b), 10), 10);
    EXPECT_EQ (test::countNear (segmentImage (0), juce::Colour (0xff3a3d45), 4), 0);
    EXPECT_GT (test::countNear (segmentImage (1), juce::Colour (0xff3a3d45), 10), 10);
    EXPECT_GT (test::countNear (segmentImage (2), juce::Colour (0xff3a3d45), 10), 10);
}

TEST_F (KitSegmented, DisabledSelectorIsDrawnAtFortyFivePercent)
{
    selector.setEnabled (false);
    const auto image = snapshot (selector, 2.0f);
    // The alpha factor matches the 0.45 that disabled key bodies keep.
    EXPECT_TRUE (near (at (image, 108.0f, 14.25f, 2.0f), bodyAt (14.25f).withMultipliedAlpha (0.45f)));
}

TEST_F (KitSegmented, FlatFinishHasNoDividersAndNoLabelsStillPaintOneSegment)
{
    const auto paint = [] (Finish finish, const juce::StringArray& labels, int selected)
    {
        return test::paintInto (
            120, 28, 2.0f,
            [&] (juce::Graphics& g) {
                Draw::segmented (g, {}, finish, {0.5f, 1.0f, 119.0f, 26.0f}, labels, selected, -1, {}, cyan, {});
            });
    };

    // Flat: three 38-unit segments from x 3; the would-be divider before segment 2 is at 78.5.
    const auto flat = paint (Finish::flat, {"", "", ""}, 0);
    EXPECT_TRUE (near (at (flat, 79.25f, 14.25f, 2.0f), juce::Colour (0xff141518)));

    // Smoke draws the selected segment in the accent at 0.18 over the body.
    const auto single = paint (Finish::smoke, {}, 0);
    const auto body = juce::Colours::black.withAlpha (0.45f);
    EXPECT_TRUE (near (at (single, 60.0f, 14.0f, 2.0f), over (body, cyan.withAlpha (0.18f))));
}

TEST_F (KitSegmented, IconsReplaceLabelsWhereSet)
{
    // A list shorter than the labels leaves segment 2 on its label; Icon::none keeps segment 0's
    // label.
    selector.icons = {Icon::none, Icon::dot};
    selector.selected = 2;

    const auto image = snapshot (selector, 2.0f);
    // The dot of segment 1 fills the segment's centre (153, 14) in the unselected ink.
    EXPECT_TRUE (near (at (image, 153.0f, 14.0f, 2.0f), juce::Colour (0xff3a3d45)));
}
