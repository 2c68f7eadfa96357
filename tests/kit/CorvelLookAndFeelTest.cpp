/*
 * Checks the kit's LookAndFeel against the shared palette and fonts. It covers colour IDs, font
 * choices, popup-menu sizes that follow menuScale, which buttons count as primary, button fills
 * per state, cursors, label fonts, and the drawing of text editors, menu items and tooltips. Each
 * test gets a fresh fixture LookAndFeel. Drawing tests paint into transparent ARGB images, either
 * through the LookAndFeel's draw methods or through component snapshots, then compare sampled
 * pixels with sameColour within a tolerance. Tests that attach the LookAndFeel to a component
 * detach it before the component is destroyed, and menuItem renders one popup item at the current
 * menuScale.
 */
#include "kit/LookAndFeel.h"
#include "kit/Palette.h"
#include "tests/kit/CorvelTestSupport.h"

namespace
{
using corvel::test::pixel;
using corvel::test::sameColour;

class CorvelLookAndFeel : public ::testing::Test
{
protected:
    // Built from the resource fonts; gtest creates a new fixture for each test, so a menuScale set
    // by one test does not leak into the next.
    corvel::LookAndFeel lf{corvel::test::loadFonts()};
    // Expected colours are read from this palette rather than written out, so the tests hold
    // whatever its values are.
    const corvel::Palette& p = corvel::palette();
};

TEST_F (CorvelLookAndFeel, SetsTheKitColoursOnJuceWidgets)
{
    // Each pair is a colour ID and the palette colour the LookAndFeel must report for it; the ID
    // is streamed as hex on failure so the failing entry can be found. Two entries expect
    // alpha-scaled variants rather than plain palette colours.
    const std::vector<std::pair<int, juce::Colour>> expected{
        {0x1000700, p.panel},
        {0x1000600, p.text},
        {0x1000601, p.textDim},
        {0x1000900, p.text},
        {0x1000800, p.onAccent},
        {0x1001800, p.panel},
        {0x1001810, p.text},
        {0x1001820, p.outline},
        {0x1000100, p.well},
        {0x1000101, p.text},
        {0x1000102, p.text},
        {0x1000103, p.onAccent},
        {0x1000200, p.well},
        {0x1000201, p.text},
        {0x1000205, p.outline},
        {0x1000206, p.accent},
        {0x1000202, p.accent.withAlpha (0.3f)},
        {0x1000204, p.accent},
        {0x1000400, p.textDim.withAlpha (0.5f)},
        {0x1005700, p.panel},
        {0x1000281, p.text},
        {0x1001b00, p.panel},
        {0x1001c00, p.text},
        {0x1001c10, p.outline},
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (lf.findColour (id), colour) << juce::String::toHexString (id);

    // menuScale starts at 1, the scale at which the unscaled menu sizes in the other tests are
    // written.
    EXPECT_EQ (lf.menuScale, 1.0f);
}

TEST_F (CorvelLookAndFeel, FontsComeFromTheKit)
{
    juce::TextButton button;
    // Alert and menu fonts have fixed sizes. Text-button fonts depend on the button height, and
    // only heights 20 (bold 11) and 40 (bold 15) are pinned here.
    const std::vector<std::pair<juce::Font, juce::Font>> cases{
        {lf.getAlertWindowTitleFont(), lf.fonts.get (true, 17.0f, 0.0f)},
        {lf.getAlertWindowMessageFont(), lf.fonts.get (false, 15.0f, 0.0f)},
        {lf.getAlertWindowFont(), lf.fonts.get (false, 14.0f, 0.0f)},
        {lf.getTextButtonFont (button, 20), lf.fonts.get (true, 11.0f, 0.0f)},
        {lf.getTextButtonFont (button, 40), lf.fonts.get (true, 15.0f, 0.0f)},
        {lf.getPopupMenuFont(), lf.fonts.get (false, 15.0f, 0.0f)},
    };

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (cases[i].first, cases[i].second) << "case " << i;

    EXPECT_EQ (lf.getAlertBoxWindowFlags(), 1);
}

TEST_F (CorvelLookAndFeel, MenuSizesFollowTheMenuScale)
{
    // The item ends in a single ellipsis character, so measuring it exercises a non-ASCII glyph.
    const auto item = juce::String ("Load preset") + juce::String::charToString (0x2026);
    const juce::String header ("Factory");

    struct Case
    {
        float scale;
        int itemHeight;
        int border;
        int separatorHeight;
        int headerHeight;
    };
    // Worked numbers: at 0.75 the item is 28×0.75 = 21, the separator 9×0.75 = 6.75 → 7 and the
    // header 16×0.75 = 12. At 1.5 the separator 13.5 rounds to 14 and the border 6×1.5 = 9.
    const Case cases[]{
        {0.75f, 21, 4, 7, 12}, // the border's 4.5 rounds to even
        {1.0f, 28, 6, 9, 16},
        {1.5f, 42, 9, 14, 24},
    };

    for (const auto& c : cases)
    {
        lf.menuScale = c.scale;
        const auto s = c.scale;
        auto width = 0, height = 0;

        // The width is 70·s of padding plus the text measured in the bold font, so a ticked item,
        // which is drawn bold, still fits.
        lf.getIdealPopupMenuItemSize (item, false, juce::roundToInt (28.0f * s), width, height);
        EXPECT_EQ (height, c.itemHeight) << s;
        EXPECT_EQ (width,
                   juce::roundToInt (70.0f * s + lf.fonts.get (true, 15.0f * s, 0.0f).getStringWidthFloat (item)))
            << s;

        // A separator's width stays 50 at every scale; only its height scales.
        lf.getIdealPopupMenuItemSize (item, true, 28, width, height);
        EXPECT_EQ (width, 50) << s;
        EXPECT_EQ (height, c.separatorHeight) << s;

        // With a standard height of -1 the text is sized as a header: the text "FACTORY" measured
        // bold at 11.5·s with 0.12 extra spacing, plus 30·s, with the sum scaled by 0.8. At scale
        // 1 that is round((30 + text width) × 0.8).
        lf.getIdealPopupMenuItemSize (header, false, -1, width, height);
        EXPECT_EQ (height, c.headerHeight) << s;
        const auto headerTextWidth = lf.fonts.get (true, 11.5f * s, 0.12f).getStringWidthFloat ("FACTORY");
        EXPECT_EQ (width, juce::roundToInt ((30.0f * s + headerTextWidth) * 0.8f)) << s;

        EXPECT_EQ (lf.getPopupMenuBorderSize(), c.border) << s;
        // The menu font height is 15 scaled, matching the 15·s used for the item width above.
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 15.0f * s);
    }
}

TEST_F (CorvelLookAndFeel, PrimaryButtons)
{
    struct Case
    {
        juce::String text;
        juce::String id;
        bool toggled;
        bool primary;
    };
    // The cases pin the rule from outside: the exact texts "OK" and "Save" are primary, but "ok"
    // and "Save…" are not. A component ID of "primary" makes any text primary regardless of case,
    // and the toggle state does not change the outcome.
    const Case cases[]{
        {"OK", "", false, true},
        {"Save", "", false, true},
        {"Download and install", "primary", false, true},
        {"Later", "secondary", false, false},
        {"ok", "", false, false},
        {juce::String ("Save") + juce::String::charToString (0x2026), "", false, false},
        {"Anything", "Primary", true, true},
    };

    for (const auto& c : cases)
    {
        juce::TextButton button (c.text);
        button.setComponentID (c.id);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        EXPECT_EQ (corvel::LookAndFeel::isPrimary (button), c.primary) << c.text << " / " << c.id;
    }
}

TEST_F (CorvelLookAndFeel, ButtonFillsPerState)
{
    struct Case
    {
        juce::String text;
        juce::Button::ButtonState state;
        juce::Colour fill;
        juce::Colour edge;
    };
    // Primary buttons fill with the text colour, darkened by 0.08 when hovered and 0.15 when
    // pressed, and keep a text-coloured edge. Ordinary buttons use well, raised when hovered and
    // darker well when pressed, all edged with line.
    const Case cases[]{
        {"OK", juce::Button::buttonNormal, p.text, p.text},
        {"OK", juce::Button::buttonOver, p.text.darker (0.08f), p.text},
        {"OK", juce::Button::buttonDown, p.text.darker (0.15f), p.text},
        {"Later", juce::Button::buttonNormal, p.well, p.line},
        {"Later", juce::Button::buttonOver, p.raised, p.line},
        {"Later", juce::Button::buttonDown, p.well.darker (0.15f), p.line},
    };

    for (const auto& c : cases)
    {
        juce::TextButton button (c.text);
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 120, 32);
        button.setState (c.state);

        // pixel maps design coordinates to device pixels, so (10, 6) samples (20, 12) of the
        // scale-2 snapshot.
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = corvel::test::snapshot (button, scale);
            EXPECT_TRUE (sameColour (pixel (image, 10.0f, 6.0f, scale), c.fill)) << c.text << " " << (int) c.state;
            // The outline runs along y = 1 at scale 2 (a whole device pixel).
            if (scale == 2.0f)
            {
                EXPECT_TRUE (sameColour (pixel (image, 30.0f, 1.0f, scale), c.edge)) << c.text << " " << (int) c.state;
            }
        }

        // Detaching before the button goes out of scope leaves no component referring to the
        // fixture's LookAndFeel.
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (CorvelLookAndFeel, ButtonTextIsDarkOnPrimaryAndBrightOnOrdinary)
{
    for (const auto* text : {"OK", "Later"})
    {
        juce::TextButton button (text);
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 120, 32);
        const auto image = corvel::test::snapshot (button, 1.0f);

        // Brightness is scanned over the middle block, x 40 to 79 and y 8 to 23, where the caption
        // sits. Primary text must reach below 0.2 on its bright fill, and ordinary text must reach
        // above 0.8.
        auto darkest = 1.0f, brightest = 0.0f;
        for (auto y = 8; y < 24; ++y)
            for (auto x = 40; x < 80; ++x)
            {
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
            }

        if (juce::String (text) == "OK")
            EXPECT_LT (darkest, 0.2f);
        else
            EXPECT_GT (brightest, 0.8f);

        button.setLookAndFeel (nullptr);
    }
}

TEST_F (CorvelLookAndFeel, PointingHandOverButtonsSlidersAndComboBoxes)
{
    juce::TextButton button;
    juce::Slider slider;
    juce::ComboBox combo;
    juce::Label label;

    // Buttons, sliders and combo boxes get the pointing hand. Other components, like the label
    // here, keep their own cursor.
    const auto hand = juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (lf.getMouseCursorFor (button), hand);
    EXPECT_EQ (lf.getMouseCursorFor (slider), hand);
    EXPECT_EQ (lf.getMouseCursorFor (combo), hand);
    EXPECT_EQ (lf.getMouseCursorFor (label), label.getMouseCursor());
}

TEST_F (CorvelLookAndFeel, LabelsWithTheDefaultFontGetDmSans)
{
    juce::Label plain, named;
    // plain keeps the default typeface name, so the kit swaps in its bold font at the same height.
    // named sets a typeface explicitly and is returned unchanged.
    plain.setFont (juce::Font (16.0f, juce::Font::bold));
    named.setFont (juce::Font ("Serif", 13.0f, juce::Font::plain));

    EXPECT_EQ (lf.getLabelFont (plain), lf.fonts.get (true, 16.0f, 0.0f));
    EXPECT_EQ (lf.getLabelFont (named), named.getFont());

    // With an empty Fonts there is nothing to substitute, so even the default-named font is
    // returned as set.
    corvel::LookAndFeel withoutTypefaces{corvel::Fonts{}};
    EXPECT_EQ (withoutTypefaces.getLabelFont (plain), juce::Font (16.0f, juce::Font::bold));
}

TEST_F (CorvelLookAndFeel, TextEditorOutlineWithoutFocus)
{
    juce::TextEditor editor;
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);
    // Both methods are called on an unfocused editor, background first so the outline is drawn
    // over it.
    lf.fillTextEditorBackground (g, 100, 30, editor);
    lf.drawTextEditorOutline (g, 100, 30, editor);

    // The alpha is forced to opaque before comparing, because the antialiased top row is not fully
    // covered.
    EXPECT_TRUE (sameColour (image.getPixelAt (50, 15), p.well));
    // The 1.2-thick outline centred half a pixel in covers the top row almost wholly.
    EXPECT_TRUE (sameColour (image.getPixelAt (50, 0).withAlpha (1.0f), p.outline, 6));
}

//==============================================================================
juce::Image menuItem (corvel::LookAndFeel& lf, bool active, bool highlighted, bool ticked, bool submenu,
                      const juce::String& text, int width = 240)
{
    // The item height follows 28·menuScale like the standard item height. The menu background is
    // drawn first, so the item paints over the panel fill and its outline.
    const auto height = juce::roundToInt (28.0f * lf.menuScale);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, width, height);
    // Not a separator, with no shortcut text, icon or text colour; only the state flags and text
    // vary.
    lf.drawPopupMenuItem (g, {0, 0, width, height}, false, active, highlighted, ticked, submenu, text, {}, nullptr,
                          nullptr);
    return image;
}

TEST_F (CorvelLookAndFeel, MenuItemFillsAndTickDots)
{
    for (const auto scale : {0.75f, 1.0f, 1.5f})
    {
        lf.menuScale = scale;
        const auto s = scale;
        const auto h = (float) juce::roundToInt (28.0f * s);
        // The tick column is min(h − 2, 22·s) wide and starts 3·s in. At scale 1: h = 28, the
        // column is min(26, 22) = 22, and the dot sits at (3 + 11, 14) = (14, 14). At 0.75: h =
        // 21, the column is min(19, 16.5) = 16.5, and the dot sits at (10.5, 10.5).
        const auto dotCentre = juce::Point<float> (3.0f * s + juce::jmin (h - 2.0f, 22.0f * s) / 2.0f, h / 2.0f);

        struct Case
        {
            bool active;
            bool highlighted;
            juce::Colour fill;
            juce::Colour dot;
        };
        const Case cases[]{
            {true, false, p.panel, p.accent},
            {true, true, p.text, p.onAccent},
            {false, true, p.panel, p.accent}, // an inactive item is never highlighted
            {false, false, p.panel, p.accent},
        };

        for (const auto& c : cases)
        {
            const auto image = menuItem (lf, c.active, c.highlighted, true, false, "Hall");
            // x = 220 lies right of the short text, so only the row fill shows there. The dot gets
            // tolerance 24 for its antialiased edge.
            EXPECT_TRUE (sameColour (image.getPixelAt (220, (int) (h / 2.0f)), c.fill)) << s;
            EXPECT_TRUE (sameColour (image.getPixelAt ((int) dotCentre.x, (int) dotCentre.y), c.dot, 24)) << s;
        }
    }
}

TEST_F (CorvelLookAndFeel, TickedMenuItemsAreBold)
{
    // Drawn at the fixture's scale of 1, which the reference layout below assumes.
    const auto ticked = menuItem (lf, true, false, true, false, "Hall");

    // The same text drawn as the item draws it, once bold and once regular.
    const auto reference = [this] (bool bold)
    {
        // The rectangle {27, 1, 208, 26}, the 0.9 squash and centred-left justification must match
        // how drawPopupMenuItem places text at scale 1. Moving the item's text inset breaks this
        // comparison.
        juce::Image image (juce::Image::ARGB, 240, 28, true);
        juce::Graphics g (image);
        g.fillAll (p.panel);
        g.setColour (p.text);
        g.setFont (lf.fonts.get (bold, 15.0f, 0.0f));
        g.drawFittedText ("Hall", {27, 1, 208, 26}, juce::Justification::centredLeft, 1, 0.9f);
        return image;
    };

    // Returns at the first pixel outside sameColour's default tolerance of 2.
    const auto differs = [&ticked] (const juce::Image& other)
    {
        // Inside the menu's one-pixel outline, right of the tick column.
        for (auto y = 1; y < 27; ++y)
            for (auto x = 26; x < 239; ++x)
                if (!sameColour (ticked.getPixelAt (x, y), other.getPixelAt (x, y)))
                    return true;
        return false;
    };

    // Matching the bold reference while differing from the regular one shows the ticked text is
    // bold.
    EXPECT_FALSE (differs (reference (true)));
    EXPECT_TRUE (differs (reference (false)));
}

TEST_F (CorvelLookAndFeel, MenuItemTextInks)
{
    // The brightest pixel of the text shows its ink; an inactive ticked item
    // keeps its accent dot while its text is dimmed.
    struct Case
    {
        bool active;
        bool highlighted;
        juce::Colour ink;
        juce::Colour dot;
    };
    // Inactive text is expected as textDim at 55% composited over the panel. The highlight flag is
    // ignored when the item is inactive.
    const Case cases[]{
        {true, false, p.text, p.accent},
        {false, false, p.panel.overlaidWith (p.textDim.withAlpha (0.55f)), p.accent},
        {false, true, p.panel.overlaidWith (p.textDim.withAlpha (0.55f)), p.accent},
    };

    for (const auto& c : cases)
    {
        const auto image = menuItem (lf, c.active, c.highlighted, true, false, "HALL");
        // Starting from the panel colour means only pixels brighter than the background can
        // replace it.
        auto brightest = p.panel;
        for (auto y = 1; y < 27; ++y)
            for (auto x = 28; x < 120; ++x)
                if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt (x, y);

        EXPECT_TRUE (sameColour (brightest, c.ink, 3)) << c.active << c.highlighted;
        // (14, 14) is the tick-dot centre at scale 1 from the formula in the previous test.
        EXPECT_TRUE (sameColour (image.getPixelAt (14, 14), c.dot, 24)) << c.active << c.highlighted;
    }
}

TEST_F (CorvelLookAndFeel, MenuSeparatorIsOneLineInTheMiddle)
{
    juce::Image image (juce::Image::ARGB, 200, 9, true);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, 200, 9);
    // Height 9 is the separator height at scale 1. The expected pattern is one separator-coloured
    // row at y = 4, panel above and below, a line inset from the left edge, and the background's
    // outline at x = 0.
    lf.drawPopupMenuItem (g, {0, 0, 200, 9}, true, true, false, false, false, {}, {}, nullptr, nullptr);

    EXPECT_TRUE (sameColour (image.getPixelAt (100, 4), p.separator));
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 3), p.panel));
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 5), p.panel));
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 4), p.panel));
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 4), p.outline));
}

//==============================================================================
TEST_F (CorvelLookAndFeel, TooltipLayoutSplitsTitleAndBody)
{
    // The first line becomes the title, bold 14 in the text colour. Any further lines form the
    // body, regular 13.5 in textDim, wrapped within 320.
    const auto titleOnly = lf.tooltipLayout ("Shimmer");
    ASSERT_EQ (titleOnly.getNumLines(), 1);
    EXPECT_EQ (titleOnly.getLine (0).runs.size(), 1);
    EXPECT_EQ (titleOnly.getLine (0).runs[0]->font, lf.fonts.get (true, 14.0f, 0.0f));
    EXPECT_EQ (titleOnly.getLine (0).runs[0]->colour, p.text);

    const auto withBody = lf.tooltipLayout ("Shimmer\nHow much of the reverb climbs by the interval on every pass.");
    EXPECT_GT (withBody.getNumLines(), 1);
    // The body's font and colour are checked on its last run, so wrapping into several lines does
    // not hide a change.
    const auto& lastRun = *withBody.getLine (withBody.getNumLines() - 1).runs.getLast();
    EXPECT_EQ (lastRun.font, lf.fonts.get (false, 13.5f, 0.0f));
    EXPECT_EQ (lastRun.colour, p.textDim);
    EXPECT_LE (withBody.getWidth(), 320.0f);

    // A text ending in its only line break gets a body of that break alone.
    // JUCE's own text layout (used on Linux) draws no empty line for it; the
    // native layouts elsewhere may. Either way the box is the layout's size.
    const auto trailingBreak = lf.tooltipLayout ("Shimmer\n");
    EXPECT_GE (trailingBreak.getHeight(), titleOnly.getHeight());
    EXPECT_FLOAT_EQ (trailingBreak.getWidth(), titleOnly.getWidth());
}

TEST_F (CorvelLookAndFeel, TooltipBoundsOpenAwayFromTheEdgesAndStayInside)
{
    const juce::String tip ("Size\nThe hall's length and pre-delay together.");
    const auto layout = lf.tooltipLayout (tip);
    // The box is the layout size rounded up and padded by 24 across and 16 down.
    const auto w = (int) std::ceil (layout.getWidth()) + 24;
    const auto h = (int) std::ceil (layout.getHeight()) + 16;

    struct Case
    {
        juce::Point<int> mouse;
        juce::Rectangle<int> parent;
        juce::Rectangle<int> expected;
    };
    // A box opens right of the mouse by 24 and below it by 6 when the mouse is left of and above
    // the parent's centre. Otherwise its right edge sits 12 left of the mouse or its bottom 6
    // above it. It is then shifted inside the parent, e.g. (30, 10) in a w + 30 wide area starts
    // at 54 and is pushed back to 30. In the 400 × 400 area at (100, 50), the centre is (300,
    // 250), so (300, 250) counts as left and is clamped to 500 − w.
    const Case cases[]{
        {{100, 100}, {0, 0, 1000, 800}, {124, 106, w, h}},
        {{900, 100}, {0, 0, 1000, 800}, {900 - 12 - w, 106, w, h}},
        {{100, 700}, {0, 0, 1000, 800}, {124, 700 - 6 - h, w, h}},
        {{900, 700}, {0, 0, 1000, 800}, {900 - 12 - w, 700 - 6 - h, w, h}},
        // Exactly on the centre counts as left and above it (integer centre of an odd width).
        {{500, 400}, {0, 0, 1001, 801}, {524, 406, w, h}},
        {{200, 250}, {100, 50, 400, 400}, {224, 256, w, h}},
        {{300, 250}, {100, 50, 400, 400}, {500 - w, 256, w, h}},
        // Pushed back inside the area.
        {{10, 790}, {0, 0, 1000, 800}, {34, 790 - 6 - h, w, h}},
        {{990, 5}, {0, 0, 1000, 800}, {990 - 12 - w, 11, w, h}},
        {{30, 10}, {0, 0, w + 30, 800}, {30, 16, w, h}},
        // Cut to an area smaller than the box.
        {{10, 10}, {0, 0, 60, 20}, {0, 0, 60, 20}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (lf.getTooltipBounds (tip, c.mouse, c.parent), c.expected)
            << c.mouse.toString() << " in " << c.parent.toString();
}

TEST_F (CorvelLookAndFeel, TooltipDrawsABrightTitleOverADimBody)
{
    const juce::String tip ("Size\nThe hall's length and pre-delay together.");
    // At the origin of a large area the box is neither shifted nor cut, so its size is the full
    // padded size.
    const auto box = lf.getTooltipBounds (tip, {0, 0}, {0, 0, 2000, 2000});
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (image);
    lf.drawTooltip (g, tip, box.getWidth(), box.getHeight());

    // Row 3 is inside the fill, row 0 is the outline (with a loose tolerance for antialiasing),
    // and the corner pixel stays transparent.
    EXPECT_TRUE (sameColour (image.getPixelAt (box.getWidth() / 2, 3), p.panel));
    EXPECT_TRUE (sameColour (image.getPixelAt (box.getWidth() / 2, 0), p.outline, 40));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // rounded corner

    const auto titleLine = lf.tooltipLayout (tip).getLine (0);
    auto brightest = [&image] (int top, int bottom)
    {
        auto best = 0.0f;
        for (auto y = top; y < bottom; ++y)
            for (auto x = 12; x < image.getWidth() - 12; ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };

    // The title band runs from the 8-pixel top padding down to the first line's baseline plus
    // descent, rounded up. Everything below it, above the bottom padding, must be no brighter than
    // the dim body ink.
    const auto titleBottom = 8 + (int) std::ceil (titleLine.lineOrigin.y + titleLine.descent);
    EXPECT_GT (brightest (8, titleBottom), 0.9f);
    EXPECT_LT (brightest (titleBottom + 1, image.getHeight() - 8), p.textDim.getBrightness() + 0.02f);
}
} // namespace
