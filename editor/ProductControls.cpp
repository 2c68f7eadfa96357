/*
 * Product controls built on the kit's knob, key and segmented selector. Each reports its text and
 * outline through checkLayout as a corvel::Layout, which keyText and append fill from captions and
 * kit layouts. ShimmerKnob paints small knobs itself, with the label above and the value below,
 * and groups quick runs of wheel ticks into a single undo step. FootKey and ChoiceKeys route a
 * popup-menu press to onRightClick instead of the normal button or selection handling. The same
 * press then skips the release handling too.
 */
#include "editor/ProductControls.h"

#include "kit/MenuPress.h"
#include "kit/Palette.h"

#include <optional>
#include <utility>

namespace nmblkit
{
namespace
{
// The area the kit's key and selector painters draw into.
juce::Rectangle<float> paintedArea (juce::Rectangle<int> bounds)
{
    // Half a pixel in at the left, one at the top, and their mirror at the right and bottom, never
    // negative: 100 × 30 bounds at the origin give (0.5, 1, 99, 28).
    return {(float) bounds.getX() + 0.5f, (float) bounds.getY() + 1.0f,
            juce::jmax ((float) bounds.getWidth() - 1.0f, 0.0f), juce::jmax ((float) bounds.getHeight() - 2.0f, 0.0f)};
}
} // namespace

void keyText (corvel::Layout& out, const corvelkit::KitFonts& fonts, const juce::String& text,
              juce::Rectangle<float> area, float size)
{
    // Only the first newline splits: the two halves are stacked around the area's vertical middle,
    // each at 92 percent size, and further newlines split the lower half inside its own area.
    if (text.containsChar ('\n'))
    {
        const auto lineSize = 0.92f * size;
        const auto lineHeight = 2.0f + lineSize;
        // At size 12 each line is 11.04 tall plus 2, so the pair starts 13.04 above the middle.
        const auto top = area.getY() + area.getHeight() / 2.0f - lineHeight;

        keyText (out, fonts, text.upToFirstOccurrenceOf ("\n", false, false),
                 {area.getX(), top, area.getWidth(), lineHeight}, lineSize);
        keyText (out, fonts, text.fromFirstOccurrenceOf ("\n", false, false),
                 {area.getX(), top + lineHeight, area.getWidth(), lineHeight}, lineSize);
        return;
    }

    const auto upper = text.toUpperCase();
    // The font is chosen for the uppercase text and the area's width, so the caption fits the key.
    out.texts.push_back ({upper, corvelkit::Draw::captionFont (fonts, upper, area.getWidth(), size), area,
                          juce::Justification::centred, corvel::palette().text, true});
}

void append (corvel::Layout& out, const corvelkit::Layout& kitLayout)
{
    // Kit items are copied over field by field, text items with false and shapes with true in the
    // corvel flag.
    for (const auto& item : kitLayout.texts)
        out.texts.push_back ({item.text, item.font, item.area, item.justification, item.colour, false});

    for (const auto& area : kitLayout.shapes)
        out.shapes.push_back ({area, true});
}

//==============================================================================
ShimmerKnob::ShimmerKnob (const corvelkit::KitFonts& kitFonts, corvelkit::Finish knobFinish,
                          corvelkit::KnobSize sizeOfKnob, const juce::String& knobLabel, juce::Colour knobAccent,
                          juce::Point<float> knobCentre, float knobDiameter)
    : corvelkit::Knob (kitFonts, knobFinish, sizeOfKnob, knobLabel, knobAccent)
    , label (knobLabel)
    , knobSize (sizeOfKnob)
    , diameter (knobDiameter)
    , fonts (&kitFonts)
{
    const auto d = knobDiameter;

    if (sizeOfKnob == corvelkit::KnobSize::small)
    {
        // Room for the label above and the value below; the base knob's own
        // centre and diameter stay unused, as this class draws small knobs itself.
        const juce::Rectangle<float> area{knobCentre.x - (d + 40.0f) / 2.0f, knobCentre.y - (16.0f + d / 2.0f),
                                          d + 40.0f, d + 33.0f};
        setBounds (area.getSmallestIntegerContainer());
        // Stored in local coordinates, which paint, hitTest and kitLayout all use.
        centre = knobCentre - getPosition().toFloat();
        return;
    }

    // Set before boundsFor, which takes the diameter from the same value.
    corvelkit::Knob::diameter = d;
    setBounds (corvelkit::Knob::boundsFor (sizeOfKnob, knobCentre, d));
    centre = knobCentre - getPosition().toFloat();
    corvelkit::Knob::centre = centre;
}

ShimmerKnob::~ShimmerKnob() = default;

void ShimmerKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A test clock can stand in for the system's millisecond counter.
    const auto now = wheelClock ? wheelClock() : juce::Time::getMillisecondCounterHiRes();

    if (undoHistory == nullptr)
    {
        lastWheelTime = now;
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }

    const auto sincePrevious = now - lastWheelTime;
    // Updated on every tick, so the gap is measured from the last tick and an unbroken scroll of
    // any length stays one undo step.
    lastWheelTime = now;

    // Gesture starts take no checkpoint while this is held: the tick joins
    // the step that the burst's first tick made.
    std::optional<nmbl::UndoHistory::ScopedSuppress> joinBurst;

    // A tick after a long enough gap runs unsuppressed and starts the new step.
    if (sincePrevious < kWheelBurstGapMs)
        joinBurst.emplace (*undoHistory);

    // The suppression, when held, lasts through this call and ends when the function returns.
    juce::Slider::mouseWheelMove (e, wheel);
}

bool ShimmerKnob::hitTest (int x, int y)
{
    // Only a circle 4 px wider than the knob counts as a hit; with a 40 px diameter a point must
    // lie within 24 px of the centre.
    return centre.getDistanceFrom ({(float) x, (float) y}) <= diameter * 0.5f + 4.0f;
}

void ShimmerKnob::paint (juce::Graphics& g)
{
    if (knobSize != corvelkit::KnobSize::small)
    {
        corvelkit::Knob::paint (g);
        return;
    }

    // Small knobs draw the dial from the value's proportion of the slider range and the current
    // state, then their own label and value text.
    painter.draw (g, centre, diameter, (float) valueToProportionOfLength (getValue()), state());

    for (const auto& item : kitLayout().texts)
        item.draw (g);
}

void ShimmerKnob::valueChanged()
{
    // The value text is part of this class's drawing, so every value change repaints it.
    repaint();
}

corvelkit::Layout ShimmerKnob::kitLayout() const
{
    if (knobSize != corvelkit::KnobSize::small)
        return layout();

    const auto& palette = corvel::palette();
    const auto c = centre;
    const auto d = diameter;
    // Without a value text function the value line stays empty.
    const auto value = valueTextFunction ? valueTextFunction (getValue()) : juce::String();

    corvelkit::Layout result;

    corvelkit::TextItem labelItem;
    labelItem.text = label.toUpperCase();
    labelItem.font = fonts->get (true, 11.0f, 0.16f);
    labelItem.area = {c.x - 40.0f, c.y - d / 2.0f - 15.0f, 80.0f, 14.0f};
    labelItem.justification = juce::Justification::centred;
    // A disabled knob's label switches to the dim text colour.
    labelItem.colour = isEnabled() ? palette.text : palette.textDim;
    result.texts.push_back (labelItem);

    corvelkit::TextItem valueItem;
    valueItem.text = value.toUpperCase();
    valueItem.font = fonts->get (false, 10.0f, 0.1f);
    valueItem.area = {c.x - 40.0f, c.y + d / 2.0f + 3.0f, 80.0f, 13.0f};
    valueItem.justification = juce::Justification::centred;
    valueItem.colour = palette.textDim;
    result.texts.push_back (valueItem);

    // The outline is the square around the dial's circle.
    result.shapes.push_back ({c.x - d / 2.0f, c.y - d / 2.0f, d, d});
    return result;
}

corvel::Layout ShimmerKnob::checkLayout() const
{
    corvel::Layout result;
    append (result, kitLayout());
    return result;
}

//==============================================================================
FootKey::FootKey (const corvelkit::KitFonts& kitFonts, corvelkit::Finish keyFinish, const juce::String& name,
                  const juce::String& caption, juce::Colour keyAccent, bool hasLamp)
    : corvelkit::Key (kitFonts, keyFinish, caption, keyAccent, corvelkit::Icon::none, hasLamp)
    , fonts (&kitFonts)
    , lamp (hasLamp)
{
    setName (name);
    setTitle (name);
}

FootKey::~FootKey() = default;

void FootKey::mouseDown (const juce::MouseEvent& e)
{
    // Remembered so that the drag and release of a menu press also bypass the button and cannot
    // trigger a click.
    buttonPress = !corvel::asksForMenu (e.mods);

    if (buttonPress)
    {
        juce::Button::mouseDown (e);
        return;
    }

    // Taking the focus for this press may already have drawn the key as down.
    setState (isMouseOver() ? buttonOver : buttonNormal);

    if (onRightClick)
        onRightClick();
}

void FootKey::mouseDrag (const juce::MouseEvent& e)
{
    if (buttonPress)
        juce::Button::mouseDrag (e);
}

void FootKey::mouseUp (const juce::MouseEvent& e)
{
    // exchange clears the flag for the next press and returns whether this release belongs to a
    // button press.
    if (std::exchange (buttonPress, false))
    {
        juce::Button::mouseUp (e);
        return;
    }

    // Puts the key back in its resting look after a menu press.
    setState (isMouseOver() ? buttonOver : buttonNormal);
}

corvel::Layout FootKey::checkLayout() const
{
    const auto area = paintedArea (getLocalBounds());
    const auto h = area.getHeight();
    auto caption = area;

    if (lamp)
    {
        // With a lamp the caption loses 0.9 h on the left and 0.35 h on the right, each capped by
        // the width left; at h = 28 that is 25.2 and 9.8, and the text size is 11.76.
        caption.removeFromLeft (juce::jmin (area.getWidth(), 0.9f * h));
        caption.removeFromRight (juce::jmin (caption.getWidth(), 0.35f * h));
    }

    corvel::Layout result;
    keyText (result, *fonts, getButtonText(), caption, juce::jlimit (9.0f, 12.0f, 0.42f * h));
    result.shapes.push_back ({getLocalBounds().toFloat(), false});
    return result;
}

//==============================================================================
ChoiceKeys::ChoiceKeys (const corvelkit::KitFonts& kitFonts, corvelkit::Finish selectorFinish, const juce::String& name,
                        const juce::StringArray& optionLabels, juce::Colour selectorAccent)
    : corvelkit::Segmented (kitFonts, selectorFinish, optionLabels, selectorAccent)
    , fonts (&kitFonts)
    , options (optionLabels)
{
    setName (name);
    setTitle (name);
}

ChoiceKeys::~ChoiceKeys() = default;

void ChoiceKeys::mouseDown (const juce::MouseEvent& e)
{
    // The selection changes on release; a popup-menu press only opens the menu.
    swallowRelease = corvel::asksForMenu (e.mods);

    if (!swallowRelease)
        corvelkit::Segmented::mouseDown (e);
    else if (onRightClick)
        onRightClick();
}

void ChoiceKeys::mouseUp (const juce::MouseEvent& e)
{
    if (!swallowRelease)
        corvelkit::Segmented::mouseUp (e);

    // Cleared whichever branch ran, so the next press starts fresh.
    swallowRelease = false;
}

juce::String ChoiceKeys::getTooltip()
{
    const auto index = segmentAt (getMouseXYRelative().x);

    // The unsigned cast makes a negative segment index fail the same bound check as one that is
    // too large.
    if ((unsigned int) index < (unsigned int) optionTooltips.size())
        return optionTooltips[index];

    // Outside any segment that has its own tooltip, the control's single tooltip is shown.
    return juce::SettableTooltipClient::getTooltip();
}

corvel::Layout ChoiceKeys::checkLayout() const
{
    // The segment rectangles of the selector painter for an inset of 2.5.
    constexpr auto inset = 2.5f;
    const auto bounds = getLocalBounds();
    const auto area = paintedArea (bounds);
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // At least one segment, so the division never divides by zero; with no options the one segment
    // gets the empty string that StringArray returns for an index out of range.
    const auto count = juce::jmax (options.size(), 1);
    // With bounds 200 × 30 and three options, each segment is (199 − 5) / 3 ≈ 64.7 wide and the
    // text size is 11.2.
    const auto segmentWidth = juce::jmax (w - 2.0f * inset, 0.0f) / (float) count;
    const auto innerHeight = juce::jmax (h - 2.0f * inset, 0.0f);
    const auto size = juce::jlimit (9.0f, 11.5f, 0.4f * h);

    corvel::Layout result;

    for (int j = 0; j < count; ++j)
        keyText (result, *fonts, options[j],
                 {area.getX() + inset + (float) j * segmentWidth, area.getY() + inset, segmentWidth, innerHeight},
                 size);

    result.shapes.push_back ({bounds.toFloat(), false});
    return result;
}
} // namespace nmblkit
