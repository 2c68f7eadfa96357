#pragma once

#include "kit/Key.h"
#include "kit/Knob.h"
#include "kit/Layout.h"
#include "kit/Segmented.h"
#include "processor/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nmblkit
{
/** Appends the placed texts of a key caption, split at line breaks and
    shrunk to fit exactly as corvelkit::Draw::text draws it. */
void keyText (corvel::Layout& out, const corvelkit::KitFonts& fonts, const juce::String& text,
              juce::Rectangle<float> area, float size);

/** Appends a kit layout: texts without their shadows and flag false, shapes
    as round ones. */
void append (corvel::Layout& out, const corvelkit::Layout& kitLayout);

//==============================================================================
/** Every knob of the editor: a kit knob placed from its centre and diameter,
    answering the mouse only on its disc, with its own drawing for the small
    size. A burst of mouse-wheel ticks makes one undo step. */
class ShimmerKnob : public corvelkit::Knob
{
public:
    /** Centre and diameter are in the parent's design units. */
    ShimmerKnob (const corvelkit::KitFonts& fonts, corvelkit::Finish finish, corvelkit::KnobSize size,
                 const juce::String& label, juce::Colour accent, juce::Point<float> centre, float diameter);
    ~ShimmerKnob() override;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void valueChanged() override;

    /** The texts and circle the knob paints; the small size places its own. */
    corvelkit::Layout kitLayout() const;

    /** The same layout in the form the layout inspection reports. */
    corvel::Layout checkLayout() const;

    // A wheel tick this soon after the one before joins that tick's undo step.
    static constexpr double kWheelBurstGapMs = 650.0;

    juce::String label;
    corvelkit::KnobSize knobSize;
    float diameter;
    nmbl::UndoHistory* undoHistory = nullptr; // the processor's; set by the editor
    juce::Point<float> centre;                // in the component's own coordinates
    const corvelkit::KitFonts* fonts;
    double lastWheelTime = -1.0e9; // hi-res millisecond counter; far past, so the first tick starts a step

    /** Where wheel ticks read the time in milliseconds; empty reads JUCE's
        hi-res millisecond counter. Tests set it so bursts don't depend on
        how quickly a loaded machine delivers the ticks. */
    std::function<double()> wheelClock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShimmerKnob)
};

//==============================================================================
/** The footer's FREEZE key: a kit key with a lamp. A popup-menu click only
    calls onRightClick; it never presses or toggles the key, and neither does
    the release of a press the key never saw. */
class FootKey : public corvelkit::Key
{
public:
    FootKey (const corvelkit::KitFonts& fonts, corvelkit::Finish finish, const juce::String& name,
             const juce::String& caption, juce::Colour accent, bool lamp);
    ~FootKey() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The caption and bounds as the layout inspection reports them. */
    corvel::Layout checkLayout() const;

    std::function<void()> onRightClick;
    const corvelkit::KitFonts* fonts;
    bool lamp;

private:
    // The button took the current press. The button can see itself as down
    // during any other press (a popup-menu press takes the focus; JUCE sends
    // no mouseDown for a press that closes an open menu, but its drag), so
    // the release of such a press must not reach it or it would click.
    bool buttonPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootKey)
};

//==============================================================================
/** The INTERVAL selector: a kit selector with a tooltip per option. A
    popup-menu click only calls onRightClick; it never changes the selection.
    Like the kit's selector, it acts only on the release of its own press. */
class ChoiceKeys : public corvelkit::Segmented, public juce::SettableTooltipClient
{
public:
    ChoiceKeys (const corvelkit::KitFonts& fonts, corvelkit::Finish finish, const juce::String& name,
                const juce::StringArray& options, juce::Colour accent);
    ~ChoiceKeys() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The tooltip of the option under the mouse, else the general one. */
    juce::String getTooltip() override;

    /** The option captions and bounds as the layout inspection reports them. */
    corvel::Layout checkLayout() const;

    std::function<void()> onRightClick;
    juce::StringArray optionTooltips; // one per segment
    const corvelkit::KitFonts* fonts;
    juce::StringArray options;
    bool swallowRelease = false; // the current press is a popup-menu click

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceKeys)
};
} // namespace nmblkit
