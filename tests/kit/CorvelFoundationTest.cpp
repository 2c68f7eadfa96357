/*
 * Checks the kit's foundation pieces against fixed expectations: the shared palette's colour
 * values and field order, font lookup with and without loaded typefaces, the ink box a TextItem
 * reports, and how a float area is rounded to whole pixels. Font tests get their typefaces from
 * the test support loader, while the fallback test uses a default-constructed Fonts that holds
 * none. Ink expectations are measured through JUCE's GlyphArrangement path bounds for the same
 * font the item holds, so they come from that font and not from fixed pixel numbers.
 */
#include "kit/Fonts.h"
#include "kit/Layout.h"
#include "kit/Palette.h"
#include "tests/kit/CorvelTestSupport.h"

#include <cmath>

namespace
{
using corvel::TextItem;

TEST (CorvelPalette, HoldsTheTwelveColoursInOrder)
{
    // palette() returns a reference, and the last check requires every call to return the same
    // object.
    const auto& p = corvel::palette();
    // Each palette field is paired with its expected ARGB value in declaration order, so the
    // failure message's number is the field's one-based position.
    const std::vector<std::pair<juce::Colour, juce::uint32>> expected{
        {p.bars, 0xff000000},  {p.well, 0xff1b1b1d},    {p.raised, 0xff2a2a2e},   {p.line, 0xff2e2e33},
        {p.text, 0xfff4f4f4},  {p.textDim, 0xffa9abb0}, {p.onAccent, 0xff000000}, {p.accent, 0xff9fe6ff},
        {p.amber, 0xffffb020}, {p.panel, 0xff121214},   {p.outline, 0xff34353a},  {p.separator, 0xff2a2b30},
    };

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (expected[i].first.getARGB(), expected[i].second) << "colour " << i + 1;

    // The order is part of the type: the ninth colour is amber.
    static_assert (sizeof (corvel::Palette) == 12 * sizeof (juce::Colour));
    // Indexing the palette object as a raw Colour array only holds because the static_assert above
    // rules out padding or extra members.
    EXPECT_EQ (reinterpret_cast<const juce::Colour*> (&p)[8].getARGB(), 0xffffb020u);
    // The accessor hands back one shared instance, not a new object per call.
    EXPECT_EQ (&corvel::palette(), &p);
}

TEST (CorvelFonts, LoadsDmSansFromTheResources)
{
    const auto fonts = corvel::test::loadFonts();
    ASSERT_NE (fonts.regular, nullptr);
    ASSERT_NE (fonts.bold, nullptr);
    EXPECT_EQ (fonts.regular->getName(), "DM Sans");
    EXPECT_EQ (fonts.bold->getName(), "DM Sans");

    // get (bold, height, tracking) chooses the bold typeface for true and passes height and
    // tracking through unchanged.
    const auto bold = fonts.get (true, 12.0f, 0.06f);
    EXPECT_EQ (bold.getTypefacePtr(), fonts.bold);
    EXPECT_FLOAT_EQ (bold.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (bold.getExtraKerningFactor(), 0.06f);

    const auto regular = fonts.get (false, 13.5f, 0.0f);
    EXPECT_EQ (regular.getTypefacePtr(), fonts.regular);
    EXPECT_FLOAT_EQ (regular.getHeight(), 13.5f);
    // Zero tracking is compared exactly: no extra kerning may be introduced.
    EXPECT_EQ (regular.getExtraKerningFactor(), 0.0f);
}

TEST (CorvelFonts, FallsBackToJuceDefaultsWithoutTypefaces)
{
    // A default-constructed Fonts has null typefaces, so get must fall back to JUCE's default font
    // with the bold or plain style flag.
    const corvel::Fonts none;

    struct Case
    {
        bool bold;
        float height;
        float tracking;
        juce::Font expected;
    };
    // Zero-tracking cases expect a font with no withExtraKerningFactor call; the second check in
    // the loop also requires the factor to equal the requested tracking exactly.
    const Case cases[]{
        {true, 12.0f, 0.06f, juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (0.06f)},
        {true, 12.0f, 0.0f, juce::Font (12.0f, juce::Font::bold)},
        {false, 15.0f, 0.0f, juce::Font (15.0f, juce::Font::plain)},
        {false, 10.0f, 0.1f, juce::Font (10.0f, juce::Font::plain).withExtraKerningFactor (0.1f)},
    };

    for (const auto& c : cases)
    {
        const auto font = none.get (c.bold, c.height, c.tracking);
        EXPECT_EQ (font, c.expected) << c.bold << " " << c.height << " " << c.tracking;
        EXPECT_EQ (font.getExtraKerningFactor(), c.tracking);
    }

    // A NaN tracking counts as set.
    EXPECT_TRUE (std::isnan (none.get (false, 12.0f, std::nanf ("")).getExtraKerningFactor()));
}

TEST (CorvelFonts, FromMemoryLeavesMissingTypefacesNull)
{
    // Null data pointers give null typefaces; the nonzero size given for the bold data does not
    // change that.
    const auto fonts = corvel::Fonts::fromMemory (nullptr, 0, nullptr, 10);
    EXPECT_EQ (fonts.regular, nullptr);
    EXPECT_EQ (fonts.bold, nullptr);
}

// The ink is measured with the same JUCE calls a reader would make, so the
// expected boxes hold on every platform's text engine.
juce::Rectangle<float> glyphBounds (const juce::Font& font, const juce::String& text)
{
    // Lays the text out as one line from the origin and returns the bounds of its outline path,
    // which is the ink extent and not the advance width; only its size is compared, because its
    // position is relative to the origin.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds();
}

TEST (CorvelTextItem, InkOfAnEmptyTextIsEmptyAtOrigin)
{
    const auto fonts = corvel::test::loadFonts();
    // The area is offset to (10, 20), yet an empty text must report the empty rectangle at the
    // origin, not a zero-sized box inside the area.
    const TextItem item{
        "", fonts.get (true, 12.0f, 0.0f), {10.0f, 20.0f, 100.0f, 30.0f}, juce::Justification::centred, {}, false};
    EXPECT_EQ (item.ink(), juce::Rectangle<float>());
}

TEST (CorvelTextItem, InkFollowsTheJustification)
{
    const auto fonts = corvel::test::loadFonts();
    const auto font = fonts.get (true, 12.0f, 0.06f);
    // The whole word's ink measured at the origin; the item's ink must have the same width and
    // height under every justification, because the glyphs are only translated.
    const auto whole = glyphBounds (font, "ENGAGE");
    const auto area = juce::Rectangle<float> (10.0f, 20.0f, 200.0f, 40.0f);

    for (const auto justification :
         {juce::Justification::centred, juce::Justification::centredLeft, juce::Justification::centredRight})
    {
        const TextItem item{"ENGAGE", font, area, justification, {}, false};
        const auto ink = item.ink();

        EXPECT_NEAR (ink.getWidth(), whole.getWidth(), 0.01f);
        EXPECT_NEAR (ink.getHeight(), whole.getHeight(), 0.01f);
        EXPECT_TRUE (area.contains (ink));
        // Vertically centred: the line box sits in the middle of the area.
        EXPECT_NEAR (ink.getCentreY(), area.getCentreY(), font.getHeight() / 2.0f);

        // The 2-unit allowance leaves room for side bearings, since ink bounds begin where the
        // outline begins, not at the pen position.
        if (justification == juce::Justification::centredLeft)
            EXPECT_LT (ink.getX() - area.getX(), 2.0f);
        else if (justification == juce::Justification::centredRight)
            EXPECT_LT (area.getRight() - ink.getRight(), 2.0f);
        else
            EXPECT_LT (std::abs (ink.getCentreX() - area.getCentreX()), 2.0f);
    }
}

TEST (CorvelTextItem, InkOfATooWideTextIsCurtailedNotSqueezed)
{
    const auto fonts = corvel::test::loadFonts();
    const auto font = fonts.get (true, 13.0f, 0.06f);
    const juce::String text ("A VERY LONG PRESET NAME THAT DOES NOT FIT");
    const auto area = juce::Rectangle<float> (12.0f, 0.0f, 80.0f, 28.0f);

    const TextItem item{text, font, area, juce::Justification::centredLeft, {}, false};
    const auto ink = item.ink();

    // The glyphs that fit, at their full width: the same as the leading part
    // of the text that JUCE keeps within the width.
    juce::GlyphArrangement kept;
    // With the ellipsis off, JUCE keeps only the glyphs that fit in 80 units; their count says how
    // many leading characters should survive.
    kept.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    // Together these bounds make the case meaningful: some of the text fits, but not all of it.
    ASSERT_GT (kept.getNumGlyphs(), 0);
    ASSERT_LT (kept.getNumGlyphs(), text.length());

    // Taking as many characters as glyphs assumes one glyph per character, which holds for this
    // ASCII text; trimEnd drops a trailing space, which has no ink. An equal width shows the text
    // was cut, not scaled to fit.
    const auto prefix = glyphBounds (font, text.substring (0, kept.getNumGlyphs()).trimEnd());
    EXPECT_NEAR (ink.getWidth(), prefix.getWidth(), 0.01f);
    EXPECT_LE (ink.getRight(), area.getRight());
}

TEST (CorvelLayout, DrawFittedRoundsEachEdgeOfTheArea)
{
    struct Case
    {
        juce::Rectangle<float> area;
        juce::Rectangle<int> expected;
    };
    // x, y, width and height are each rounded to the nearest integer, with halves going to the
    // even neighbour: {13.5, 1.5, 98.4, 26.6} becomes 14, 2, 98, 27, so the bottom lands at 29
    // even though 1.5 + 26.6 is 28.1.
    const Case cases[]{
        {{12.0f, 0.0f, 100.0f, 28.0f}, {12, 0, 100, 28}},
        {{12.5f, 0.5f, 99.5f, 27.5f}, {12, 0, 100, 28}}, // halves to even
        {{13.5f, 1.5f, 98.4f, 26.6f}, {14, 2, 98, 27}},
        {{-0.6f, 2.49f, 0.2f, 0.0f}, {-1, 2, 0, 0}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvel::roundedArea (c.area), c.expected) << c.area.toString();
}
} // namespace
