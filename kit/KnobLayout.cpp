/*
 * Places a knob's label, value, detail and end captions as TextItems in the knob's own
 * coordinates, given its centre and diameter. Small knobs get only a label to the left and a value
 * to the right. Large and medium knobs put the label above. Graphite and flat put the value and
 * detail below the knob. Every other finish splits the value at its first space into a main figure
 * and a suffix drawn on the face, cap or window, and shrinks the figure to fit. The Adder
 * uppercases each text and drops empty ones, and the knob's square is recorded as the layout's one
 * shape.
 */
#include "kit/KnobLayout.h"

#include "kit/KitInks.h"

namespace corvelkit
{
namespace
{
// Per-size constants of the large and medium knobs.
struct SizeMetrics
{
    float labelSize, labelGap;
    float outsideValueSize, outsideValueGap;
    float detailSize, detailHeight, insideDetailGap;
    float insideValueFactor, smokeValueFactor, insideWidthLimit;
    float suffixSize, captionSize;
};

// Fields in declaration order. Example: a large knob's 12.5-unit label sits 26 units above the
// knob's top edge.
constexpr SizeMetrics largeMetrics{12.5f, 26.0f, 17.0f, 3.0f, 10.5f, 14.0f, 6.0f, 0.40f, 0.17f, 1.3f, 10.0f, 9.5f};
constexpr SizeMetrics mediumMetrics{11.0f, 21.0f, 12.5f, 2.0f, 9.5f, 12.0f, 3.0f, 0.56f, 0.24f, 1.4f, 8.0f, 8.5f};

const juce::Colour shadowDark = juce::Colours::black.withAlpha (0.42f);

struct Adder
{
    Layout& layout;
    const KitFonts& fonts;

    void add (const juce::String& text, bool bold, float size, float tracking, juce::Rectangle<float> area,
              juce::Justification justification, juce::Colour colour, bool shadow,
              juce::Colour shadowColour = shadowDark) const
    {
        // An unset caption, detail or suffix adds no item at all, so the number of texts varies
        // with what is set.
        if (text.isEmpty())
            return;

        // The braced values fill the TextItem fields in their declared order.
        layout.texts.push_back (
            {text.toUpperCase(), fonts.get (bold, size, tracking), area, justification, colour, shadow, shadowColour});
    }
};
} // namespace

Layout knobLayout (const KitFonts& fonts, Finish finish, KnobSize size, juce::Point<float> centre, float diameter,
                   const KnobTexts& texts, const State& state, juce::Colour accent, juce::Colour insideInk)
{
    Layout layout;
    const Adder adder{layout, fonts};
    const auto& ink = inks();
    const auto r = diameter / 2.0f;
    const auto cx = centre.x;
    const auto cy = centre.y;
    const auto white = juce::Colours::white;
    const auto centred = juce::Justification::centred;
    const auto square = juce::Rectangle<float> (cx - r, cy - r, diameter, diameter);

    const auto labelInk = state.disabled ? ink.disabled : ink.text;
    // While pressed, the value takes the accent blended 35% toward white as feedback during the
    // drag.
    const auto valueInk =
        state.disabled ? ink.disabled : (state.down ? accent.interpolatedWith (white, 0.35f) : ink.text);

    if (size == KnobSize::small)
    {
        // The small knob has no detail or captions: the label is right-aligned just left of the
        // knob, the value left-aligned just right of it, both centred on its height.
        adder.add (texts.label, true, 10.5f, 0.16f, {cx - r - 52.0f, cy - 7.0f, 46.0f, 14.0f},
                   juce::Justification::centredRight, ink.textDim, false);
        adder.add (texts.value, false, 10.5f, 0.06f, {cx + r + 6.0f, cy - 7.0f, 52.0f, 14.0f},
                   juce::Justification::centredLeft, valueInk, false);
        layout.shapes.push_back (square);
        return layout;
    }

    const auto& m = size == KnobSize::large ? largeMetrics : mediumMetrics;
    const auto wideX = cx - r - 40.0f;
    const auto wideW = diameter + 80.0f;

    // The label box is labelSize + 4 tall. For a large knob it is 16.5 tall and its top sits 26
    // above the knob's top edge.
    adder.add (texts.label, true, m.labelSize, 0.18f, {wideX, cy - r - m.labelGap, wideW, m.labelSize + 4.0f}, centred,
               labelInk, true);

    const auto f = static_cast<int> (finish);

    if (f == 0 || f == 1)
    {
        const auto v = m.outsideValueSize;
        // Example, large knob: the value box starts 3 units below the knob, is 20 tall, and the
        // detail follows 2 units under the 17-unit value size.
        adder.add (texts.value, true, v, 0.04f, {wideX, cy + r + m.outsideValueGap, wideW, v + 3.0f}, centred, valueInk,
                   true);
        adder.add (texts.detail, false, m.detailSize, 0.14f,
                   {wideX, cy + r + m.outsideValueGap + v + 2.0f, wideW, m.detailHeight}, centred, ink.textDim, true);
    }
    else
    {
        // Example: "12.5 dB" gives the main figure "12.5" and the suffix "dB". A value without a
        // space leaves the suffix empty, so only the main figure is added.
        const auto main = texts.value.upToFirstOccurrenceOf (" ", false, false);
        const auto suffix = texts.value.fromFirstOccurrenceOf (" ", false, false);
        const auto hasSuffix = suffix.isNotEmpty();
        // Glass, pearl and glass pearl draw the value on their cap or window. Smoke and unknown
        // finishes draw it on the face, within 0.96 of the radius.
        const auto onWindow = f >= 3 && f <= 5;

        float insideRadius = 0.96f * r;
        // Example: a large smoke knob of diameter 160 gets a value size of 0.17 × 160 = 27.2.
        float valueSize = m.smokeValueFactor * diameter;

        if (onWindow)
        {
            const auto geometry = KnobGeometry::make (finish, diameter, size);
            // Example: a large glass knob of diameter 160 has a cap radius of 66.8, so its value
            // size is 0.40 × 66.8 ≈ 26.7.
            insideRadius = f == 5 ? geometry.windowRadius : geometry.capRadius;
            valueSize = m.insideValueFactor * insideRadius;
        }

        const auto limit = m.insideWidthLimit * insideRadius;
        const auto width = fonts.get (true, valueSize, 0.0f).getStringWidthFloat (main.toUpperCase());

        // The figure shrinks by limit/width but keeps at least 0.55 of its size. Example: a limit
        // of 80 and a width of 100 give 0.8 of the size, while a limit of 40 and a width of 100
        // stop at 0.55, so very long figures can overrun the limit.
        if (width > limit && width > 0.0f)
            valueSize *= juce::jmax (limit / width, 0.55f);

        auto colour = valueInk;
        auto light = false;

        // A transparent insideInk leaves the normal value ink in place.
        if (onWindow && !insideInk.isTransparent())
        {
            // A dark inside ink marks a light backdrop. The pressed colour then becomes a darkened
            // accent, and the halo becomes translucent white instead of dark.
            light = insideInk.getPerceivedBrightness() < 0.5f;

            if (state.disabled)
                colour = ink.disabled;
            else if (state.down)
                colour = light ? accent.darker (0.45f) : accent.interpolatedWith (white, 0.35f);
            else
                colour = insideInk;
        }

        const auto insideShadow = light ? white.withAlpha (0.35f) : shadowDark;
        // With a suffix below, the main figure rises higher: its box starts at 0.75 instead of 0.6
        // of the value size above the centre.
        const auto rise = hasSuffix ? 0.75f : 0.6f;

        adder.add (main, true, valueSize, 0.0f,
                   {cx - 0.9f * insideRadius, cy - rise * valueSize, 1.8f * insideRadius, 1.2f * valueSize}, centred,
                   colour, onWindow, insideShadow);
        // The suffix sits just under the centre, at 0.45 of the value size, in a slightly faded
        // copy of the figure's colour. Like the figure, it gets a halo only on a window.
        adder.add (suffix, true, m.suffixSize, 0.16f,
                   {cx - 0.8f * insideRadius, cy + 0.45f * valueSize, 1.6f * insideRadius, 12.0f}, centred,
                   colour.withAlpha (light ? 0.75f : 0.7f), onWindow, insideShadow);
        // In this branch the detail goes below the knob, at the smaller insideDetailGap, because
        // the value is inside.
        adder.add (texts.detail, false, m.detailSize, 0.14f, {wideX, cy + r + m.insideDetailGap, wideW, m.detailHeight},
                   centred, ink.textDim, true);
    }

    // The min and max captions flank the knob's lower ends, 0.7 of the radius out to each side and
    // 0.86 below the centre.
    adder.add (texts.minCaption, false, m.captionSize, 0.1f,
               {cx - 0.7f * r - 62.0f, cy + 0.86f * r - 6.0f, 56.0f, 12.0f}, juce::Justification::centredRight,
               ink.textDim, true);
    adder.add (texts.maxCaption, false, m.captionSize, 0.1f,
               {cx + 0.7f * r + 6.0f, cy + 0.86f * r - 6.0f, 56.0f, 12.0f}, juce::Justification::centredLeft,
               ink.textDim, true);

    // Recorded for inspection only. Painters do not draw shapes.
    layout.shapes.push_back (square);
    return layout;
}
} // namespace corvelkit
