/*
 * Draws a small dark header button as a rounded body with an optional centred icon and caption.
 * The same layout that paint draws from is what layout() reports, so the reported text matches
 * what is shown.
 */
#include "kit/DarkKey.h"

#include "kit/Palette.h"

namespace corvel
{
// For a 40 by 24 bounds this gives 0.5, 0.5, 39, 23. The clamps keep width and height from going
// negative for bounds narrower than one unit.
juce::Rectangle<float> keyBodyArea (juce::Rectangle<int> localBounds)
{
    const auto b = localBounds.toFloat();
    return {b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
            juce::jmax (0.0f, b.getHeight() - 1.0f)};
}

DarkKey::DarkKey (const Fonts& fontsToUse, const juce::String& title, Icon iconToShow, const juce::String& textToShow)
    : juce::Button (title)
    , fonts (&fontsToUse)
    , icon (iconToShow)
    , text (textToShow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (title);
    // The key never takes keyboard focus, whether by tab or by click.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

DarkKey::~DarkKey() = default;

Layout DarkKey::layout() const
{
    const auto& p = palette();
    const auto b = getLocalBounds().toFloat();

    Layout result;

    if (text.isNotEmpty())
        result.texts.push_back (
            {text, fonts->get (true, 12.0f, 0.06f), b, juce::Justification::centred, lit ? p.onAccent : p.text, true});

    result.shapes.push_back ({b, false});
    return result;
}

void DarkKey::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    constexpr auto kCorner = 6.0f;
    constexpr auto kIconSize = 18.0f;

    const auto& p = palette();
    const auto r = keyBodyArea (getLocalBounds());
    const auto enabled = isEnabled();

    // Later checks override earlier ones: a pressed key darkens whichever fill was chosen, and a
    // disabled key replaces all of them with a faded well colour.
    auto fill = lit ? p.text : (isMouseOver ? p.raised : p.well);

    if (isButtonDown)
        fill = fill.darker (0.15f);

    if (!enabled)
        fill = p.well.withAlpha (0.6f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, kCorner);

    // Only an unlit key gets an outline, drawn on the half-unit-inset body so that the one-unit
    // line falls on whole pixels.
    if (!lit)
    {
        g.setColour (p.line);
        g.drawRoundedRectangle (r, kCorner, 1.0f);
    }

    const auto ink = lit ? p.onAccent : p.text.withAlpha (enabled ? 1.0f : 0.35f);

    if (icon != Icon::none)
        drawIcon (g, icon, juce::Rectangle<float> (kIconSize, kIconSize).withCentre (r.getCentre()), ink);

    for (const auto& item : layout().texts)
        drawPlain (g, item, ink);
}
} // namespace corvel
