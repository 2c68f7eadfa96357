/*
 * Turns a JUCE rotary slider into the kit's knob. The constructor ties the slider's rotary angles
 * to the painter's arc and its drag distance to the knob size. paint hands the painter the value
 * as a 0…1 proportion, then draws the texts that knobLayout places. mouseDown sorts each press: a
 * popup-menu press is swallowed and goes to onRightClick, while any other press goes to the
 * slider, and sliderPress then gates the drag and release. A global PressWatch marks presses that
 * landed elsewhere, so a double-click reaches the slider only when both of its presses were the
 * slider's.
 */
#include "kit/Knob.h"

#include "kit/MenuPress.h"

#include <utility>

namespace corvelkit
{
namespace
{
// Pixels of mouse travel for the whole range: smaller knobs need less.
int dragPixelsFor (KnobSize size)
{
    // Any size outside the three falls through default to the large knob's 260 pixels.
    switch (size)
    {
        case KnobSize::medium:
            return 220;
        case KnobSize::small:
            return 160;
        case KnobSize::large:
        default:
            return 260;
    }
}
} // namespace

Knob::Knob (const KitFonts& kitFonts, Finish finish, KnobSize knobSize, const juce::String& label, juce::Colour accent)
    : painter (finish, knobSize, accent)
    , fonts (&kitFonts)
    , size (knobSize)
{
    texts.label = label;

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Using the painter's arc ends as the slider's rotary angles makes the angle JUCE maps a drag
    // to match the angle the arc and pointer are drawn at. The true flag stops a drag at either
    // end instead of wrapping round.
    setRotaryParameters (painter.arcStart, painter.arcEnd, true);
    setMouseDragSensitivity (dragPixelsFor (knobSize));
    // No modifier key switches to velocity mode.
    setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::shiftModifier);
    setPopupDisplayEnabled (false, false, nullptr, 2000);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setName (label);
    setTitle (label);
    setWantsKeyboardFocus (true);
}

Knob::~Knob() = default;

State Knob::state() const
{
    // A popup-menu press hides over and down, so the knob does not light up as if it were being
    // dragged. Focus shows only while the mouse is away.
    const auto overOrDragging = isMouseOverOrDragging();

    State s;
    s.over = overOrDragging && !swallowing;
    s.down = isMouseButtonDown() && !swallowing;
    s.disabled = !isEnabled();
    s.focus = hasKeyboardFocus (false) && !overOrDragging;
    s.armed = armed;
    return s;
}

Layout Knob::layout() const
{
    // The texts are copied so that the function results never overwrite the stored texts. Where a
    // text function is empty, the stored value or detail is shown as it is.
    auto shown = texts;
    const auto value = getValue();

    if (valueTextFunction)
        shown.value = valueTextFunction (value);

    if (detailTextFunction)
        shown.detail = detailTextFunction (value);

    return knobLayout (*fonts, painter.finish, size, centre, diameter, shown, state(), painter.accent,
                       painter.insideInk());
}

juce::Rectangle<int> Knob::boundsFor (KnobSize knobSize, juce::Point<float> c, float d)
{
    // Each area leaves room for that size's texts. Example: a large knob of diameter 160 at (100,
    // 100) gives x = 100 − 80 − 40 = −20, y = 100 − 80 − 28 = −8, width 240 and height 234, which
    // holds the label above and the value and detail below. A small knob's margin lies mostly to
    // the sides, for its side texts.
    const auto r = d / 2.0f;
    juce::Rectangle<float> area;

    switch (knobSize)
    {
        case KnobSize::small:
            area = {c.x - r - 54.0f, c.y - r - 1.0f, d + 116.0f, d + 2.0f};
            break;
        case KnobSize::medium:
            area = {c.x - r - 40.0f, c.y - r - 23.0f, d + 80.0f, d + 45.0f};
            break;
        case KnobSize::large:
        default:
            area = {c.x - r - 40.0f, c.y - r - 28.0f, d + 80.0f, d + 74.0f};
            break;
    }

    // Rounds outward, so the integer bounds still contain every fractional edge.
    return area.getSmallestIntegerContainer();
}

//==============================================================================
void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    // Repaints because state().over follows the pointer.
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaint();
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu press sets swallowing, so the slider never sees it and the knob drops its hover
    // and pressed look.
    swallowing = corvel::asksForMenu (e.mods);
    sliderPress = !swallowing;

    // Example: a slider press, then a press on another component (PressWatch sets missedPress),
    // then a slider press. This leaves bothPressesTaken false, so the double-click JUCE reports is
    // dropped.
    bothPressesTaken = sliderPress && lastPressWasSlider && !missedPress;
    lastPressWasSlider = sliderPress;
    missedPress = false;
    // PressWatch's mouseDown for this same press comes right after this one. The flag stops it
    // from counting this press as missed.
    pressJustTaken = true;

    if (sliderPress)
    {
        juce::Slider::mouseDown (e);
        return;
    }

    // Redraws at once, because state() now hides the over and down looks for this press.
    repaint();

    if (onRightClick)
        onRightClick();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (sliderPress)
        juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    // The exchange reads and clears the flag in one step. A release after a swallowed press, or
    // after a press that never reached mouseDown, leaves sliderRelease false and keeps the slider
    // out of it.
    sliderRelease = std::exchange (sliderPress, false);

    if (sliderRelease)
        juce::Slider::mouseUp (e);

    // Cleared on every release, so the next hover shows again.
    swallowing = false;
    repaint();
}

// A double-click is forwarded only when the second click's release ended a slider press and both
// presses of the pair were the slider's.
void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Comes right after the release of the second click.
    if (sliderRelease && bothPressesTaken)
        juce::Slider::mouseDoubleClick (e);
}

Knob::PressWatch::PressWatch (Knob& knobToTell)
    : knob (knobToTell)
{
    // The watch lives as a member of the knob, so it is registered for exactly the knob's lifetime
    // and unregistered in its destructor.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

Knob::PressWatch::~PressWatch()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void Knob::PressWatch::mouseDown (const juce::MouseEvent&)
{
    // If the flag was already false, this press never went through the knob's mouseDown, so it is
    // recorded as missed.
    if (!std::exchange (knob.pressJustTaken, false))
        knob.missedPress = true;
}

bool Knob::hitTest (int x, int y)
{
    // Only the knob's circle plus a 4-pixel margin takes the mouse, so clicks on the surrounding
    // texts fall through. Example: diameter 160 gives a reach of 84 from the centre.
    return centre.getDistanceFrom ({(float) x, (float) y}) <= diameter / 2.0f + 4.0f;
}

void Knob::paint (juce::Graphics& g)
{
    // valueToProportionOfLength maps the value, skew included, to 0…1, and the painter turns that
    // into an angle on its arc. The painter runs before layout() so that frostIsLight, which
    // insideInk reads, is current for this frame.
    painter.draw (g, centre, diameter, (float) valueToProportionOfLength (getValue()), state());

    for (const auto& item : layout().texts)
        item.draw (g);
}

// Repaints because state().focus draws the focus ring.
void Knob::focusGained (FocusChangeType)
{
    repaint();
}

// Repaints to remove the focus ring.
void Knob::focusLost (FocusChangeType)
{
    repaint();
}
} // namespace corvelkit
