#pragma once

#include "kit/Fonts.h"
#include "kit/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvel
{
/** The header's wide field: the current preset's name and, at its right,
    a badge saying where the preset comes from ("USER", "FACTORY"). */
class PresetField : public juce::Button
{
public:
    /** The fonts must outlive the field. */
    explicit PresetField (const Fonts& fonts);
    ~PresetField() override;

    const Fonts* fonts;
    juce::String presetName;
    juce::String badge;

    Layout layout() const;

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetField)
};
} // namespace corvel
