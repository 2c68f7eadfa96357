#pragma once

#include "kit/Fonts.h"
#include "kit/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvel
{
/** The footer's round on/off key with its "ENGAGE" caption. Only the disc
    reacts to the mouse; a popup-menu click never presses it. */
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
    // Set from a popup-menu press to its release, so that dragging during
    // that press cannot put the button down and click it on release.
    bool inPopupMenuGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngageKey)
};
} // namespace corvel
