#pragma once

#include "kit/Fonts.h"
#include "kit/Icons.h"
#include "kit/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvel
{
/** A small dark header key showing an icon or a short text; lit when selected. */
class DarkKey : public juce::Button
{
public:
    /** The title names the key (the owner finds it by name) and is its
        accessibility title. The fonts must outlive the key. */
    DarkKey (const Fonts& fonts, const juce::String& title, Icon icon, const juce::String& text);
    ~DarkKey() override;

    bool lit = false;
    const Fonts* fonts;
    Icon icon;
    juce::String text;

    Layout layout() const;

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkKey)
};

/** The body of a chrome key: its bounds moved half a unit in so that a
    one-unit outline falls on whole pixels. */
juce::Rectangle<float> keyBodyArea (juce::Rectangle<int> localBounds);
} // namespace corvel
