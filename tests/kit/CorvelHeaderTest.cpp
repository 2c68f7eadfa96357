/*
 * Tests the header controls DarkKey and PresetField at two levels: the layout() result, compared
 * field by field with the shapes and text items each test derives, and the rendered pixels, taken
 * through the test support's snapshot at scale 1 or 2 and matched against palette colours. A
 * fixture gives every test the loaded fonts and the shared palette. The icon tests call drawIcon
 * directly with white ink on a transparent image, so alpha alone measures coverage. Each control
 * has its bounds, lit flag, enabled flag and button state set before it is laid out or drawn.
 */
#include "kit/DarkKey.h"
#include "kit/Icons.h"
#include "kit/Palette.h"
#include "kit/PresetField.h"
#include "tests/kit/CorvelTestSupport.h"

namespace
{
using corvel::test::pixel;
using corvel::test::sameColour;

class CorvelHeader : public ::testing::Test
{
protected:
    // Loaded once per test, so every control is built on the resource typefaces rather than JUCE's
    // default font.
    const corvel::Fonts fonts = corvel::test::loadFonts();
    // A reference to the single shared palette that the controls also use.
    const corvel::Palette& p = corvel::palette();
};

//==============================================================================
TEST_F (CorvelHeader, KeyLayouts)
{
    struct Case
    {
        corvel::Icon icon;
        juce::String text;
        bool lit;
    };
    // The cases cover text alone, text on a lit key, an icon with no text, and a lit key with
    // neither.
    const Case cases[]{
        {corvel::Icon::none, "A", false},
        {corvel::Icon::none, "A>B", true},
        {corvel::Icon::undo, "", false},
        {corvel::Icon::none, "", true},
    };

    for (const auto& c : cases)
    {
        corvel::DarkKey key (fonts, "Key", c.icon, c.text);
        // The non-zero position never reaches the layout: areas are in local coordinates starting
        // at (0, 0).
        key.setBounds (100, 10, 44, 28);
        key.lit = c.lit;

        const auto layout = key.layout();
        const auto b = juce::Rectangle<float> (0.0f, 0.0f, 44.0f, 28.0f);

        ASSERT_EQ (layout.shapes.size(), 1u);
        // Every key has exactly one shape, its full local bounds, whatever its lit state or
        // content.
        EXPECT_EQ (layout.shapes[0], (corvel::Shape{b, false}));

        // An empty text produces no text item at all, whether or not an icon is set.
        if (c.text.isEmpty())
        {
            EXPECT_TRUE (layout.texts.empty()) << c.text;
            continue;
        }

        ASSERT_EQ (layout.texts.size(), 1u);
        const auto& t = layout.texts[0];
        EXPECT_EQ (t.text, c.text);
        // The key text always uses bold 12 with 0.06 tracking, fills the whole key and is centred;
        // only its colour follows the lit flag.
        EXPECT_EQ (t.font, fonts.get (true, 12.0f, 0.06f));
        EXPECT_EQ (t.area, b);
        EXPECT_EQ (t.justification, juce::Justification (juce::Justification::centred));
        EXPECT_EQ (t.colour, c.lit ? p.onAccent : p.text);
        EXPECT_TRUE (t.flag);
    }
}

TEST_F (CorvelHeader, LayoutIsRepeatableAndPaintingChangesNothing)
{
    corvel::DarkKey key (fonts, "A", corvel::Icon::none, "A");
    key.setBounds (0, 0, 44, 28);
    corvel::PresetField field (fonts);
    field.setBounds (0, 0, 300, 28);
    field.presetName = "Halls / Cathedral";
    field.badge = "factory";

    // Layouts compare by value, so two calls must give equal results; painting at either scale
    // must then leave the layouts and the public fields unchanged.
    const auto keyLayout = key.layout();
    const auto fieldLayout = field.layout();
    EXPECT_EQ (key.layout(), keyLayout);
    EXPECT_EQ (field.layout(), fieldLayout);

    corvel::test::snapshot (key, 2.0f);
    corvel::test::snapshot (field, 1.0f);
    EXPECT_EQ (key.layout(), keyLayout);
    EXPECT_EQ (field.layout(), fieldLayout);
    EXPECT_EQ (field.presetName, "Halls / Cathedral");
    EXPECT_EQ (field.badge, "factory");
}

TEST_F (CorvelHeader, KeyFillsPerState)
{
    struct Case
    {
        bool lit;
        bool enabled;
        juce::Button::ButtonState state;
        juce::Colour fill;
    };
    // Lit keys fill with p.text and ignore hover; pressing darkens either fill by 0.15; a disabled
    // key uses the well at 0.6 alpha whether it is lit or not.
    const Case cases[]{
        {false, true, juce::Button::buttonNormal, p.well},
        {false, true, juce::Button::buttonOver, p.raised},
        {false, true, juce::Button::buttonDown, p.raised.darker (0.15f)},
        {true, true, juce::Button::buttonNormal, p.text},
        {true, true, juce::Button::buttonOver, p.text},
        {true, true, juce::Button::buttonDown, p.text.darker (0.15f)},
        {false, false, juce::Button::buttonNormal, p.well.withAlpha (0.6f)},
        {true, false, juce::Button::buttonNormal, p.well.withAlpha (0.6f)},
    };

    for (const auto& c : cases)
    {
        corvel::DarkKey key (fonts, "Undo", corvel::Icon::undo, {});
        key.setBounds (0, 0, 44, 28);
        key.lit = c.lit;
        key.setEnabled (c.enabled);
        // setState sets the button state directly, without any mouse events.
        key.setState (c.state);

        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = corvel::test::snapshot (key, scale);
            // (4, 14) is a point in component units inside the outline and clear of the icon in
            // the middle, and it is passed together with the scale the image was taken at.
            EXPECT_TRUE (sameColour (pixel (image, 4.0f, 14.0f, scale), c.fill))
                << "lit " << c.lit << " enabled " << c.enabled << " state " << (int) c.state << " scale " << scale;
        }
    }
}

TEST_F (CorvelHeader, KeyBodiesSitOnWholePixels)
{
    for (const auto lit : {false, true})
    {
        corvel::DarkKey key (fonts, "A", corvel::Icon::none, {});
        key.setBounds (0, 0, 44, 28);
        key.lit = lit;

        // Unlit: the one-unit outline covers exactly the outermost unit.
        if (!lit)
        {
            // At scale 1, column 0, column 43 and row 0 are the outline's single unit, and column
            // 1 is already fill.
            const auto one = corvel::test::snapshot (key, 1.0f);
            EXPECT_TRUE (sameColour (one.getPixelAt (0, 14), p.line));
            EXPECT_TRUE (sameColour (one.getPixelAt (43, 14), p.line));
            EXPECT_TRUE (sameColour (one.getPixelAt (22, 0), p.line));
            EXPECT_TRUE (sameColour (one.getPixelAt (1, 14), p.well));
        }

        // At scale 2 the body's edge lies on a device pixel boundary.
        const auto two = corvel::test::snapshot (key, 2.0f);
        // At scale 2, row 28 is the vertical middle. A lit key has no outline, so columns 0 and 87
        // stay transparent and its fill runs from column 1 to 86; an unlit key only needs those
        // outer columns nearly opaque, with the line colour at 1 and 86 and the well from column 2
        // on.
        const auto edge = lit ? p.text : p.line;
        const auto outside = [lit] (juce::Colour c) { return lit ? c.getAlpha() == 0 : c.getAlpha() > 250; };
        EXPECT_TRUE (outside (two.getPixelAt (0, 28)));
        EXPECT_TRUE (sameColour (two.getPixelAt (1, 28), edge));
        EXPECT_TRUE (sameColour (two.getPixelAt (2, 28), lit ? p.text : p.well));
        EXPECT_TRUE (sameColour (two.getPixelAt (86, 28), edge));
        EXPECT_TRUE (outside (two.getPixelAt (87, 28)));
    }
}

TEST_F (CorvelHeader, KeyInkPerState)
{
    // The menu icon's middle stroke crosses the key's centre; at scale 2 it
    // covers device rows 27 and 28 wholly.
    struct Case
    {
        bool lit;
        bool enabled;
        juce::Colour ink;
    };
    // Disabled ink is the text colour at 0.35 alpha over the well at 0.6 alpha, the same composite
    // the disabled fill check expects underneath.
    const Case cases[]{
        {false, true, p.text},
        {true, true, p.onAccent},
        {false, false, p.well.withAlpha (0.6f).overlaidWith (p.text.withAlpha (0.35f))},
    };

    for (const auto& c : cases)
    {
        corvel::DarkKey key (fonts, "Menu", corvel::Icon::menu, {});
        key.setBounds (0, 0, 44, 28);
        key.lit = c.lit;
        key.setEnabled (c.enabled);

        const auto image = corvel::test::snapshot (key, 2.0f);
        // Column 44 is the horizontal centre of the 88-pixel-wide image; a tolerance of 3 allows
        // for antialiasing at the stroke's edge.
        EXPECT_TRUE (sameColour (image.getPixelAt (44, 27), c.ink, 3)) << c.lit << c.enabled;
        EXPECT_TRUE (sameColour (image.getPixelAt (44, 28), c.ink, 3)) << c.lit << c.enabled;
    }
}

TEST_F (CorvelHeader, DisabledKeyIgnoresHoverAndPress)
{
    corvel::DarkKey key (fonts, "Redo", corvel::Icon::redo, {});
    key.setBounds (0, 0, 44, 28);
    key.setEnabled (false);

    // The disabled key in its normal state is the reference, and hover and press must match it
    // pixel for pixel.
    const auto reference = corvel::test::snapshot (key, 1.0f);

    for (const auto state : {juce::Button::buttonOver, juce::Button::buttonDown})
    {
        key.setState (state);
        const auto image = corvel::test::snapshot (key, 1.0f);

        for (auto y = 0; y < 28; ++y)
            for (auto x = 0; x < 44; ++x)
                ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST_F (CorvelHeader, KeyTextIsDrawnInTheInk)
{
    for (const auto lit : {false, true})
    {
        corvel::DarkKey key (fonts, "A>B", corvel::Icon::none, "A>B");
        key.setBounds (0, 0, 44, 28);
        key.lit = lit;
        const auto image = corvel::test::snapshot (key, 1.0f);

        // Brightness extremes are taken over the key's central 28 by 12 box: lit keys draw dark
        // ink on a light fill, so their darkest pixel must be near black, while unlit keys need a
        // near-white pixel.
        auto darkest = 1.0f, brightest = 0.0f;
        for (auto y = 8; y < 20; ++y)
            for (auto x = 8; x < 36; ++x)
            {
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
            }

        if (lit)
            EXPECT_LT (darkest, 0.15f);
        else
            EXPECT_GT (brightest, 0.85f);
    }
}

TEST_F (CorvelHeader, KeyWithoutIconOrTextDrawsItsBodyOnly)
{
    for (const auto lit : {false, true})
    {
        corvel::DarkKey key (fonts, "Blank", corvel::Icon::none, {});
        key.setBounds (0, 0, 44, 28);
        key.lit = lit;
        const auto image = corvel::test::snapshot (key, 1.0f);

        // Inside the outline and clear of the rounded corners: only the fill.
        for (auto y = 2; y < 26; ++y)
            for (auto x = 4; x < 40; ++x)
                ASSERT_TRUE (sameColour (image.getPixelAt (x, y), lit ? p.text : p.well, 0)) << x << ", " << y;
    }
}

TEST_F (CorvelHeader, KeyTextIsOneCentredLineNeverSqueezed)
{
    // The text as JUCE draws a plain line into the whole key, over the bare
    // body: a squeezed or ellipsised text would differ from it.
    struct Case
    {
        int width;
        juce::String text;
        bool lit;
    };
    const Case cases[]{
        {44, "A>B", false},
        {44, "A", true},
        {16, "A>B", false}, // about 20 wide: squeezing would fit it
        {12, "A>B", true},  // cut, without an ellipsis
    };

    for (const auto& c : cases)
    {
        // The key with text is compared against a body-only key with the same bounds and lit
        // state, so the only difference is the drawn text.
        corvel::DarkKey key (fonts, c.text, corvel::Icon::none, c.text);
        key.setBounds (0, 0, c.width, 28);
        key.lit = c.lit;
        corvel::DarkKey body (fonts, c.text, corvel::Icon::none, {});
        body.setBounds (key.getBounds());
        body.lit = c.lit;

        // The reference is the bare body with JUCE's drawText over the whole key in the key's ink
        // colour and font; the final false turns off the ellipsis.
        auto expected = corvel::test::snapshot (body, 2.0f);
        {
            juce::Graphics g (expected);
            // Scaling the context by 2 matches the snapshot's scale, so the reference text is
            // rasterised at the same device resolution.
            g.addTransform (juce::AffineTransform::scale (2.0f));
            g.setColour (c.lit ? p.onAccent : p.text);
            g.setFont (fonts.get (true, 12.0f, 0.06f));
            g.drawText (c.text, juce::Rectangle<float> ((float) c.width, 28.0f), juce::Justification::centred, false);
        }

        const auto image = corvel::test::snapshot (key, 2.0f);
        auto differing = 0;
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (!sameColour (image.getPixelAt (x, y), expected.getPixelAt (x, y), 1))
                    ++differing;

        EXPECT_EQ (differing, 0) << c.width << " " << c.text;
    }
}

TEST_F (CorvelHeader, KeyIsNamedAndNeverTakesFocus)
{
    corvel::DarkKey key (fonts, "Previous preset", corvel::Icon::previous, {});
    // The constructor's name string is used as both the component name and the title.
    EXPECT_EQ (key.getName(), "Previous preset");
    EXPECT_EQ (key.getTitle(), "Previous preset");
    EXPECT_FALSE (key.getWantsKeyboardFocus());
    EXPECT_FALSE (key.lit);

    corvel::PresetField field (fonts);
    // A preset field is named "Preset" and starts with an empty name and badge.
    EXPECT_EQ (field.getName(), "Preset");
    EXPECT_EQ (field.getTitle(), "Preset");
    EXPECT_FALSE (field.getWantsKeyboardFocus());
    EXPECT_TRUE (field.presetName.isEmpty());
    EXPECT_TRUE (field.badge.isEmpty());
}

//==============================================================================
TEST_F (CorvelHeader, PresetFieldLayouts)
{
    struct Case
    {
        int width;
        juce::String name;
        juce::String badge;
    };
    // The narrow cases make the name area collapse: at width 8 with no badge, 8 - 12 - 26 - 4 is
    // negative and is clamped to 0.
    const Case cases[]{
        {320, "Halls / Cathedral", "FACTORY"},
        {320, "my pad", "user"},
        {320, "Init", ""},
        {60, "Narrow", "FACTORY"},
        {8, "Tiny", ""},
    };

    for (const auto& c : cases)
    {
        corvel::PresetField field (fonts);
        field.setBounds (200, 10, c.width, 28);
        field.presetName = c.name;
        field.badge = c.badge;

        const auto w = (float) c.width;
        const auto badgeFont = fonts.get (true, 9.0f, 0.18f);
        // The badge width is its uppercase text measured in the badge font plus 4; an empty badge
        // measures 0, giving bw = 4.
        const auto bw = badgeFont.getStringWidthFloat (c.badge.toUpperCase()) + 4.0f;
        const auto layout = field.layout();

        ASSERT_EQ (layout.texts.size(), 2u);
        const auto& name = layout.texts[0];
        const auto& badge = layout.texts[1];

        EXPECT_EQ (name.text, c.name.toUpperCase());
        EXPECT_EQ (name.font, fonts.get (true, 13.0f, 0.06f));
        // Worked for "Init" at width 320: bw = 4, so the name area spans x 12 with width 320 - 12
        // - 26 - 4 = 278, ending at 290.
        EXPECT_EQ (name.area, (juce::Rectangle<float> (12.0f, 0.0f, juce::jmax (0.0f, w - 12.0f - 26.0f - bw), 28.0f)));
        EXPECT_EQ (name.justification, juce::Justification (juce::Justification::centredLeft));
        EXPECT_EQ (name.colour, p.text);
        EXPECT_FALSE (name.flag);

        EXPECT_EQ (badge.text, c.badge.toUpperCase());
        EXPECT_EQ (badge.font, badgeFont);
        // The badge ends 12 units in from the right edge; for "Init" it starts at 320 - 12 - 4 =
        // 304, which is 14 past the name's right edge of 290.
        EXPECT_EQ (badge.area, (juce::Rectangle<float> (w - 12.0f - bw, 0.0f, bw, 28.0f)));
        EXPECT_EQ (badge.justification, juce::Justification (juce::Justification::centredRight));
        EXPECT_EQ (badge.colour, p.textDim);
        EXPECT_FALSE (badge.flag);

        // Where the name has room, 14 units stand between the two areas.
        if (name.area.getWidth() > 0.0f)
        {
            // Algebraically (w - 12 - bw) - (12 + w - 38 - bw) = 14, so the gap holds for any
            // width until the clamp at 0 takes over.
            EXPECT_NEAR (badge.area.getX() - name.area.getRight(), 14.0f, 1.0e-3f) << c.width;
        }

        // A field has one shape covering its full local bounds, whatever its text.
        EXPECT_EQ (layout.shapes, (std::vector<corvel::Shape>{{{0.0f, 0.0f, w, 28.0f}, false}}));
    }
}

TEST_F (CorvelHeader, PresetFieldFillsPerState)
{
    struct Case
    {
        juce::Button::ButtonState state;
        juce::Colour fill;
    };
    // Unlike a key, a pressed field darkens the well rather than the raised colour.
    const Case cases[]{
        {juce::Button::buttonNormal, p.well},
        {juce::Button::buttonOver, p.raised},
        {juce::Button::buttonDown, p.well.darker (0.15f)},
    };

    for (const auto& c : cases)
    {
        corvel::PresetField field (fonts);
        field.setBounds (0, 0, 300, 28);
        field.setState (c.state);

        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = corvel::test::snapshot (field, scale);
            EXPECT_TRUE (sameColour (pixel (image, 150.0f, 14.0f, scale), c.fill)) << (int) c.state;
            // Column 0 at the vertical middle must be the outline colour at both scales.
            EXPECT_TRUE (sameColour (pixel (image, 0.0f, 14.0f, scale), p.line)) << (int) c.state;
        }
    }
}

TEST_F (CorvelHeader, LongPresetNameStopsBeforeTheBadge)
{
    corvel::PresetField field (fonts);
    field.setBounds (0, 0, 240, 28);
    field.presetName = "Cathedrals / A very long name that cannot possibly fit in this field";
    field.badge = "FACTORY";

    const auto layout = field.layout();
    // Rounding the name's right edge up and the badge's left edge down keeps partly covered pixels
    // of either area out of the gap that must stay blank.
    const auto nameRight = (int) std::ceil (layout.texts[0].area.getRight());
    const auto badgeLeft = (int) std::floor (layout.texts[1].area.getX());
    const auto image = corvel::test::snapshot (field, 1.0f);

    // Reports whether any pixel in columns [from, to), rows 2 to 25, differs from the well by more
    // than a tolerance of 4.
    const auto inked = [&image] (int from, int to)
    {
        for (auto x = from; x < to; ++x)
            for (auto y = 2; y < 26; ++y)
                if (!sameColour (image.getPixelAt (x, y), corvel::palette().well, 4))
                    return true;
        return false;
    };

    EXPECT_TRUE (inked (nameRight - 20, nameRight)); // the name runs to the end of its area …
    EXPECT_FALSE (inked (nameRight, badgeLeft));     // … and no further
    EXPECT_TRUE (inked (badgeLeft, 240 - 12));       // the badge is drawn
}

//==============================================================================
juce::Image iconImage (corvel::Icon icon, int width, int height)
{
    // The image starts cleared to transparent, and the ink is white, so each pixel's alpha is its
    // coverage.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // The icon is drawn into the whole image, so the test cases control its aspect ratio.
    corvel::drawIcon (g, icon, juce::Rectangle<int> (width, height).toFloat(), juce::Colours::white);
    return image;
}

TEST (CorvelIcons, ScaleWithTheSmallerSideAndCentre)
{
    // The menu icon spans ±7 units plus half its stroke (round caps) each way.
    struct Case
    {
        int width;
        int height;
        juce::Rectangle<int> inked;
    };
    const Case cases[]{
        {18, 18, {1, 3, 16, 12}},  // s = 1: x 1.2 … 16.8, y 3.2 … 14.8
        {36, 18, {10, 3, 16, 12}}, // still s = 1, centred across
        {36, 36, {2, 6, 32, 24}},  // s = 2: x 2.4 … 33.6, y 6.4 … 29.6
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvel::test::inkedBounds (iconImage (corvel::Icon::menu, c.width, c.height)), c.inked)
            << c.width << " x " << c.height;

    // At s = 2 the stroke is 3.2 wide: device rows 17 and 18 are wholly covered, 16 and 19 partly.
    const auto big = iconImage (corvel::Icon::menu, 36, 36);
    // The 3.2 stroke centred on row 18 spans 16.4 to 19.6, so it covers 0.6 of row 16, and 0.6 ×
    // 255 = 153, while row 15 stays untouched.
    EXPECT_EQ (big.getPixelAt (18, 17).getAlpha(), 255);
    EXPECT_EQ (big.getPixelAt (18, 18).getAlpha(), 255);
    EXPECT_NEAR (big.getPixelAt (18, 16).getAlpha(), 153, 8);
    EXPECT_EQ (big.getPixelAt (18, 15).getAlpha(), 0);
}

TEST (CorvelIcons, PairedIconsAreMirrorImages)
{
    // previous/next and undo/redo are each other's mirror image about the
    // vertical axis through the centre.
    for (const auto& [icon, mirror] :
         {std::pair{corvel::Icon::previous, corvel::Icon::next}, std::pair{corvel::Icon::undo, corvel::Icon::redo}})
    {
        // At 72 pixels the 18-unit square gives 4 pixels per unit; b is read at column 71 - x, its
        // mirror about the vertical centre line.
        const auto a = iconImage (icon, 72, 72);
        const auto b = iconImage (mirror, 72, 72);
        auto worst = 0;

        for (auto y = 0; y < 72; ++y)
            for (auto x = 0; x < 72; ++x)
                worst =
                    juce::jmax (worst, std::abs (a.getPixelAt (x, y).getAlpha() - b.getPixelAt (71 - x, y).getAlpha()));

        // An alpha difference of up to 8 absorbs antialiasing differences between an icon and its
        // mirror.
        EXPECT_LE (worst, 8) << (int) icon;
        // Non-empty ink rules out a trivial pass in which neither icon draws anything.
        EXPECT_FALSE (corvel::test::inkedBounds (a).isEmpty());
    }
}

TEST (CorvelIcons, OnlyKnownIconsDraw)
{
    // The values 0, 10, 42 and -1, cast to Icon, must leave the image completely blank.
    for (const auto value : {0, 10, 42, -1})
        EXPECT_TRUE (corvel::test::inkedBounds (iconImage (static_cast<corvel::Icon> (value), 36, 36), 0).isEmpty())
            << value;

    // Every value from 1 through 9 must draw something, and it must stay inside the image.
    for (auto value = 1; value <= 9; ++value)
    {
        const auto inked = corvel::test::inkedBounds (iconImage (static_cast<corvel::Icon> (value), 36, 36), 0);
        EXPECT_FALSE (inked.isEmpty()) << value;
        // Everything stays within the 18-unit square (36 pixels here), strokes included.
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 36, 36).contains (inked)) << value;
    }
}

TEST (CorvelIcons, PowerStrokeIsHeavier)
{
    // At 10 pixels per unit a horizontal cut through a vertical stroke covers
    // its width: the power icon's stem (1.9) against the menu's middle bar (1.6).
    const auto coverage = [] (corvel::Icon icon, bool acrossColumn)
    {
        // At 180 pixels there are 10 pixels per unit; row 25 lies 6.5 units above the centre and
        // column 90 is the centre line.
        const auto image = iconImage (icon, 180, 180);
        auto sum = 0.0f;
        for (auto i = 0; i < 180; ++i)
            sum += (float) (acrossColumn ? image.getPixelAt (i, 25) : image.getPixelAt (90, i)).getAlpha() / 255.0f;
        // Summing alpha along the line gives the covered length in pixels, and dividing by 10
        // turns it into units.
        return sum / 10.0f;
    };

    EXPECT_NEAR (coverage (corvel::Icon::power, true), 1.9f, 0.05f);        // y = −6.5: only the stem
    EXPECT_NEAR (coverage (corvel::Icon::menu, false), 3.0f * 1.6f, 0.05f); // x = 0: three bars
}
} // namespace
