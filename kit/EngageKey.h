#pragma once

#include "kit/Fonts.h"
#include "kit/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvel
{
/** The footer's round on/off key with its "ENGAGE" caption. Only the disc
    reacts to the mouse; a popup-menu click never presses it, and neither does
    the release of a press the key never saw. */
class EngageKey : public juce::Button
{
public:
    /** The fonts must outlive the key. */
    explicit EngageKey (const Fonts& fonts);
    ~EngageKey() override;

    bool engaged = true;
    std::function<void()> onRightClick;
    const Fonts* fonts;

    /** The disc: a 34-unit circle 2 units in from the right edge, centred vertically. */
    juce::Rectangle<float> disc() const;

    Layout layout() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    // The button took the current press. Any other press (a popup-menu press,
    // or one that closed an open menu, for which JUCE sends no mouseDown) must
    // not reach it with its drag, or the button goes down and clicks on release.
    bool buttonPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngageKey)
};
} // namespace corvel
