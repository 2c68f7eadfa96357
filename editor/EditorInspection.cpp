/*
 * Lists and looks up the editor's controls, handles the Escape and undo shortcuts, toggles bypass
 * and sets the timer rate. headerKeys and knobs() fix the order in which controls() and textLayout
 * report their entries. textLayout gathers every component's own text and shape layout into design
 * units by offsetting it by the component's position. It tags each entry with a source name and,
 * where one applies, the area that owns it.
 */
#include "editor/CorvelEditor.h"

#include <array>

namespace
{
/** The eleven header keys in the order the window lists them. */
std::array<corvel::DarkKey*, 11> headerKeys (const CorvelEditor& editor)
{
    // const_cast lets the const inspectors hand out non-const pointers to the member keys.
    auto& e = const_cast<CorvelEditor&> (editor);
    return {&e.menuKey, &e.saveKey, &e.previousKey, &e.nextKey,     &e.aKey,   &e.bKey,
            &e.copyKey, &e.undoKey, &e.redoKey,     &e.settingsKey, &e.helpKey};
}

void addPlaced (std::vector<CorvelEditor::PlacedText>& texts, std::vector<CorvelEditor::PlacedShape>& shapes,
                const corvel::Layout& layout, const juce::String& source, juce::Point<float> origin,
                juce::Rectangle<float> owner)
{
    // Each item is a copy, so adding the origin leaves the component's layout unchanged; empty
    // texts are dropped but every shape is kept.
    for (auto item : layout.texts)
    {
        if (item.text.isEmpty())
            continue;

        item.area += origin;
        texts.push_back (
            {item.text, item.font, item.area, item.justification, item.colour, item.flag, item.ink(), source, owner});
    }

    for (const auto& shape : layout.shapes)
        shapes.push_back ({shape.area + origin, shape.round, source});
}

juce::Point<float> positionOf (const juce::Component& c)
{
    return c.getPosition().toFloat();
}

juce::Rectangle<float> boundsOf (const juce::Component& c)
{
    return c.getBounds().toFloat();
}
} // namespace

//==============================================================================
bool CorvelEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape acts only while a learn target is set: it clears the target and cancels the
    // processor's learn unless that is already idle.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && learnTarget.isNotEmpty())
    {
        learnTarget.clear();

        if (processor.midiLearn.getState() != MidiLearnManager::State::idle)
            processor.midiLearn.cancel();

        return true;
    }

    // Cmd on macOS, Ctrl elsewhere.
    if (key.getModifiers().isCommandDown())
    {
        // Clearing bit 0x20 makes a lowercase ASCII letter uppercase, so 'z' (0x7A) becomes 'Z'
        // (0x5A).
        const auto letter = key.getKeyCode() & ~0x20;

        if (letter == 'Y' || letter == 'Z')
        {
            // Cmd+Y and Cmd+Shift+Z redo, and a plain Cmd+Z undoes.
            if (letter == 'Y' || key.getModifiers().isShiftDown())
                processor.undoHistory.redo();
            else
                processor.undoHistory.undo();

            // Updates the undo and redo keys now rather than on the next tick.
            refreshKeys();
            return true;
        }
    }

    // Returning false lets JUCE pass the key on to other components.
    return false;
}

//==============================================================================
std::vector<nmblkit::ShimmerKnob*> CorvelEditor::knobs() const
{
    return {shimmerKnob.get(), sizeKnob.get(), bloomKnob.get(), toneKnob.get(), mixKnob.get()};
}

nmblkit::ShimmerKnob* CorvelEditor::knobFor (const juce::String& parameterID) const
{
    // IDs must match exactly; any other ID, including an empty one, gives nullptr.
    if (parameterID == "shimmer")
        return shimmerKnob.get();
    if (parameterID == "size")
        return sizeKnob.get();
    if (parameterID == "bloom")
        return bloomKnob.get();
    if (parameterID == "tone")
        return toneKnob.get();
    if (parameterID == "mix")
        return mixKnob.get();

    return nullptr;
}

std::vector<juce::Component*> CorvelEditor::controls() const
{
    auto& self = const_cast<CorvelEditor&> (*this);
    std::vector<juce::Component*> result;

    // Order: five knobs, the interval keys, the eleven header keys, then the preset field, engage
    // key and freeze key.
    for (auto* knob : knobs())
        result.push_back (knob);

    result.push_back (intervalKeys.get());

    for (auto* key : headerKeys (*this))
        result.push_back (key);

    result.push_back (&self.presetField);
    result.push_back (&self.engageKey);
    result.push_back (&self.freezeKey);
    return result;
}

corvel::DarkKey* CorvelEditor::keyNamed (const juce::String& name) const
{
    // Matches on the component name, and the first match in header order wins.
    for (auto* key : headerKeys (*this))
        if (key->getName() == name)
            return key;

    return nullptr;
}

juce::String CorvelEditor::presetName() const
{
    const auto userName = processor.getUserPresetName();
    return userName.isNotEmpty() ? userName : processor.getProgramName (processor.getCurrentProgram());
}

void CorvelEditor::toggleEngage()
{
    // Without a bypass parameter the engage key does nothing.
    if (bypassParam == nullptr)
        return;

    // The gesture brackets the single change so a host can record it as one edit.
    bypassParam->beginChangeGesture();
    // An engaged value below 0.5 becomes 1 (bypassed); anything else becomes 0.
    bypassParam->setValueNotifyingHost (bypassParam->getValue() < 0.5f ? 1.0f : 0.0f);
    bypassParam->endChangeGesture();
    refreshKeys();
}

void CorvelEditor::setRate (int rateHz)
{
    jassert (rateHz > 0);
    // Integer interval: 30 Hz gives 33 ms, 15 Hz gives 66 ms and 4 Hz gives 250 ms.
    const auto intervalMs = 1000 / juce::jmax (1, rateHz);

    // Restarting would push the next tick back; an unchanged rate keeps its rhythm.
    if (!isTimerRunning() || getTimerInterval() != intervalMs)
        startTimer (intervalMs);
}

void CorvelEditor::textLayout (std::vector<PlacedText>& texts, std::vector<PlacedShape>& shapes) const
{
    // An empty rectangle marks entries that have no owning area.
    const juce::Rectangle<float> none;

    // The header layout is already in design units, so its origin is zero.
    addPlaced (texts, shapes, content.layout(), "header", {}, none);
    addPlaced (texts, shapes, logo.layout(), "logo", positionOf (logo), none);

    for (const auto* knob : knobs())
    {
        // For a knob at (100, 200) with centre (60, 60) and diameter 90, the circle spans (115,
        // 215) to (205, 305).
        const auto circle =
            juce::Rectangle<float> (knob->diameter, knob->diameter).withCentre (positionOf (*knob) + knob->centre);
        addPlaced (texts, shapes, knob->checkLayout(), knob->label, positionOf (*knob), circle);
    }

    addPlaced (texts, shapes, intervalKeys->checkLayout(), intervalKeys->getName(), positionOf (*intervalKeys),
               boundsOf (*intervalKeys));

    for (const auto* key : headerKeys (*this))
        addPlaced (texts, shapes, key->layout(), key->getName(), positionOf (*key), boundsOf (*key));

    addPlaced (texts, shapes, presetField.layout(), "preset", positionOf (presetField), boundsOf (presetField));
    addPlaced (texts, shapes, inMeter.layout(), "IN", positionOf (inMeter), none);
    addPlaced (texts, shapes, outMeter.layout(), "OUT", positionOf (outMeter), none);
    addPlaced (texts, shapes, engageKey.layout(), "engage", positionOf (engageKey), none);
    addPlaced (texts, shapes, freezeKey.checkLayout(), freezeKey.getName(), positionOf (freezeKey),
               boundsOf (freezeKey));
}
