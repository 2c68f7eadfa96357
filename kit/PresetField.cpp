/*
 * Draws a button that shows a preset name at the left and a small badge at the right, both
 * upper-cased. layout() turns the current bounds, presetName and badge into positioned text items,
 * and paintButton draws the key body and then those items, so the owner can change either string
 * and repaint. The field never takes keyboard focus, whether by click or otherwise.
 */
#include "kit/PresetField.h"

#include "kit/DarkKey.h"
#include "kit/Palette.h"

namespace corvel
{
PresetField::PresetField (const Fonts& fontsToUse)
    : juce::Button ("Preset")
    , fonts (&fontsToUse)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Preset");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PresetField::~PresetField() = default;

Layout PresetField::layout() const
{
    constexpr auto kInset = 12.0f;
    constexpr auto kNameToBadgeEdge =
        26.0f; // measured from the badge's right inset, so 14 units stay between the areas

    const auto& p = palette();
    const auto b = getLocalBounds().toFloat();
    const auto badgeText = badge.toUpperCase();
    const auto badgeFont = fonts->get (true, 9.0f, 0.18f);
    // Badge width is its measured text plus 4 units of slack.
    const auto bw = badgeFont.getStringWidthFloat (badgeText) + 4.0f;

    // The name gets what is left after the left inset, the badge and a 26-unit gap from the
    // badge's right inset, clamped at zero: width 300 with a 34-wide badge gives 288 − 60 = 228,
    // ending 14 before the badge at x = 254.
    const auto nameWidth = juce::jmax (0.0f, juce::jmax (0.0f, b.getWidth() - kInset) - (kNameToBadgeEdge + bw));

    Layout result;
    result.texts.push_back ({presetName.toUpperCase(),
                             fonts->get (true, 13.0f, 0.06f),
                             {b.getX() + kInset, b.getY(), nameWidth, b.getHeight()},
                             juce::Justification::centredLeft,
                             p.text,
                             false});
    result.texts.push_back ({badgeText,
                             badgeFont,
                             {b.getX() + b.getWidth() - kInset - bw, b.getY(), juce::jmax (0.0f, bw), b.getHeight()},
                             juce::Justification::centredRight,
                             p.textDim,
                             false});
    result.shapes.push_back ({b, false});
    return result;
}

void PresetField::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    constexpr auto kCorner = 6.0f;

    const auto& p = palette();
    const auto r = keyBodyArea (getLocalBounds());

    g.setColour (isButtonDown ? p.well.darker (0.15f) : (isMouseOver ? p.raised : p.well));
    g.fillRoundedRectangle (r, kCorner);
    g.setColour (p.line);
    g.drawRoundedRectangle (r, kCorner, 1.0f);

    // The layout is rebuilt on each paint, so it follows the current bounds and strings.
    for (const auto& item : layout().texts)
        drawFitted (g, item);
}
} // namespace corvel
