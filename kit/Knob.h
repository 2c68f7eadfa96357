#pragma once

#include "kit/KnobLayout.h"
#include "kit/KnobPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvelkit
{
/** The kit's rotary control: a JUCE slider drawn by a KnobPainter with its
    texts placed by knobLayout. A popup-menu press never reaches the slider:
    it only calls onRightClick, and the drag and release after it are ignored.
    So are the drag, release and double-click of a press the knob never saw,
    and a double-click whose first press the slider did not take. */
class Knob : public juce::Slider
{
public:
    Knob (const KitFonts& fonts, Finish finish, KnobSize size, const juce::String& label, juce::Colour accent);
    ~Knob() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** What the knob shows of the user's interaction with it. */
    State state() const;

    /** The knob's texts as placed now, with the value and detail from the
        text functions where they are set. */
    Layout layout() const;

    /** The component bounds that hold a knob of this size and its texts. */
    static juce::Rectangle<int> boundsFor (KnobSize size, juce::Point<float> centre, float diameter);

    KnobPainter painter;
    KnobTexts texts;
    std::function<juce::String (double)> valueTextFunction;
    std::function<juce::String (double)> detailTextFunction;
    std::function<void()> onRightClick;
    const KitFonts* fonts;
    KnobSize size;
    float diameter = 160.0f;
    juce::Point<float> centre;
    bool swallowing = false; // the current press is a popup-menu press
    bool armed = false;      // shown as armed for MIDI learn

private:
    /** Sees every press JUCE hands out anywhere; one that reaches the knob
        comes here just after the knob's own mouseDown. */
    struct PressWatch : juce::MouseListener
    {
        explicit PressWatch (Knob& knobToTell);
        ~PressWatch() override;

        void mouseDown (const juce::MouseEvent&) override;

        Knob& knob;
    };

    // The slider took the current press, and the last release ended such a
    // press. JUCE sends no mouseDown for a press that closes an open menu, yet
    // sends its drag and release, then a double-click if it was the second
    // click of two.
    bool sliderPress = false;
    bool sliderRelease = false;

    // JUCE counts a mouse's clicks wherever they land: a press that closed a
    // menu or fell beside the knob can be the first half of a double-click.
    bool lastPressWasSlider = false; // the knob's previous press went to the slider
    bool pressJustTaken = false;     // for the watch: this press reached mouseDown
    bool missedPress = false;        // a press went elsewhere since the knob's last one
    bool bothPressesTaken = false;   // the current press and the one before were the slider's
    PressWatch pressWatch{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace corvelkit
