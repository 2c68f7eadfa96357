#include "kit/EngageKey.h"

#include "kit/Icons.h"
#include "kit/MenuPress.h"
#include "kit/Palette.h"

#include <utility>

namespace corvel
{
// Builds a power button drawn as a 34-unit disc at the right edge with an ENGAGE caption to its
// left. Presses that ask for a popup menu call onRightClick and never reach juce::Button, and
// buttonPress records which kind the current press is so that drag and release are forwarded only
// for a real button press. Clicks land only near the disc.
EngageKey::EngageKey (const Fonts& fontsToUse)
    : juce::Button ("Engage")
    , fonts (&fontsToUse)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Engage");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

EngageKey::~EngageKey() = default;

// The disc sits 2 units from the right edge and is centred vertically; at 120 by 40 its box is 84,
// 3, 34, 34.
juce::Rectangle<float> EngageKey::disc() const
{
    return {(float) getWidth() - 36.0f, (float) getHeight() / 2.0f - 17.0f, 34.0f, 34.0f};
}

Layout EngageKey::layout() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    Layout result;
    // The caption box ends 50 units before the right edge and is right-justified, so the text sits
    // just left of the disc without overlapping it.
    result.texts.push_back ({"ENGAGE",
                             fonts->get (true, 11.0f, 0.16f),
                             {0.0f, 0.0f, juce::jmax (0.0f, w - 50.0f), h},
                             juce::Justification::centredRight,
                             palette().text,
                             false});
    result.shapes.push_back ({disc(), true});
    return result;
}

void EngageKey::mouseDown (const juce::MouseEvent& event)
{
    // Unlike the other bindable controls, a Ctrl-click opens the menu here only
    // where the platform makes it a popup-menu click.
    buttonPress = !asksForMenu (event.mods, CtrlClick::platformRule);

    if (buttonPress)
    {
        juce::Button::mouseDown (event);
        return;
    }

    if (onRightClick != nullptr)
        onRightClick();
}

void EngageKey::mouseDrag (const juce::MouseEvent& event)
{
    if (buttonPress)
        juce::Button::mouseDrag (event);
}

void EngageKey::mouseUp (const juce::MouseEvent& event)
{
    // Clearing the flag on release means the next press starts fresh, and a release with no
    // recorded button press never reaches the button, so it cannot click.
    if (std::exchange (buttonPress, false))
        juce::Button::mouseUp (event);
}

bool EngageKey::hitTest (int x, int y)
{
    // A 42-unit square about the disc's centre: a little more than the disc.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto fx = (float) x;
    const auto fy = (float) y;

    // The disc's centre is 19 units in from the right edge, so this square spans 21 units either
    // side of it. The caption is not part of the click area.
    return fx >= w - 40.0f && fx < w + 2.0f && fy >= h / 2.0f - 21.0f && fy < h / 2.0f + 21.0f;
}

void EngageKey::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    constexpr auto kIconInset = 8.0f;
    constexpr auto kIconSize = 18.0f;

    const auto& p = palette();
    const auto d = disc();
    auto ink = p.onAccent;

    if (engaged)
    {
        g.setColour (isButtonDown ? p.text.darker (0.15f) : p.text);
        g.fillEllipse (d);
    }
    else
    {
        g.setColour (isMouseOver ? p.raised : p.well);
        g.fillEllipse (d);
        g.setColour (p.line.brighter (0.3f));
        // The outline's box is inset half a unit and is 33 units wide, so the one-unit stroke
        // stays inside the 34-unit disc.
        g.drawEllipse (d.getX() + 0.5f, d.getY() + 0.5f, 33.0f, 33.0f, 1.0f);
        // An unengaged key draws its icon in the dim text colour; an engaged one keeps the
        // onAccent colour against its light fill.
        ink = p.textDim;
    }

    drawIcon (g, Icon::power, {d.getX() + kIconInset, d.getY() + kIconInset, kIconSize, kIconSize}, ink);

    for (const auto& item : layout().texts)
        drawPlain (g, item);
}
} // namespace corvel
