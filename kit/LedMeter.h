#pragma once

#include "kit/Fonts.h"
#include "kit/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvel
{
/** A two-row LED level meter (left above right) with a label and a readout.
    Each of the 16 LEDs of a row stands for 3 dB over −48 … 0 dB. */
class LedMeter : public juce::Component
{
public:
    /** The fonts must outlive the meter. */
    LedMeter (const Fonts& fonts, const juce::String& label);
    ~LedMeter() override;

    const Fonts* fonts;
    juce::String label;
    float levelL = -100.0f;  // dB
    float levelR = -100.0f;  // dB
    float readout = -100.0f; // dB, the louder of the two

    static constexpr int kLeds = 16;
    static constexpr float kFallDbPerSecond = 26.0f;

    /** Feeds a pair of linear peaks (1.0 is full scale) and the seconds since
        the previous push: levels rise at once and fall at 26 dB per second.
        Repaints only the LEDs whose state changed and the readout when its
        text changed. */
    void push (float peakLeft, float peakRight, float seconds);

    Layout layout() const;
    void paint (juce::Graphics&) override;

    /** How many LEDs a level in dB lights. */
    static int litCount (float levelDb);

    /** The readout's text for a level in dB: "-INF DB" at or below −48.5. */
    static juce::String readoutText (float levelDb);

    /** The centre line of a row (0 left, 1 right) in a meter of this height. */
    static float rowCentre (int row, float height);

    /** The box to repaint when a row's lit count changes from one count to another. */
    static juce::Rectangle<int> ledSpanArea (int row, float height, int countBefore, int countAfter);

    /** The whole-unit box that contains the readout text's area. */
    juce::Rectangle<int> readoutRepaintArea() const;

private:
    juce::Rectangle<float> readoutArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeter)
};
} // namespace corvel
