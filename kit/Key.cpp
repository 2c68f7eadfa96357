/*
 * Paints a kit key by passing its caption, toggle state, enabled state and mouse state to
 * Draw::button, along with the style values fixed in its constructor.
 */
#include "kit/Key.h"

namespace corvelkit
{
Key::Key (const KitFonts& kitFonts, Finish keyFinish, const juce::String& caption, juce::Colour keyAccent, Icon keyIcon,
          bool hasLamp)
    : juce::Button (caption)
    , fonts (&kitFonts)
    , finish (keyFinish)
    , accent (keyAccent)
    , icon (keyIcon)
    , lamp (hasLamp)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (caption);
}

Key::~Key() = default;

void Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    State state;
    state.over = highlighted;
    state.down = down;
    state.disabled = !isEnabled();

    const auto bounds = getLocalBounds().toFloat();
    // The area is inset half a unit at each side and one unit at top and bottom, clamped so a tiny
    // key gets an empty area, never a negative one.
    const juce::Rectangle<float> area{0.5f, 1.0f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                                      juce::jmax (bounds.getHeight() - 2.0f, 0.0f)};

    Draw::button (g, *fonts, finish, area, getButtonText(), getToggleState(), state, accent, icon, lamp);
}
} // namespace corvelkit
