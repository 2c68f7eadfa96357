#include "processor/PluginProcessor.h"

#include "update/Utf8.h"

#include <cmath>

namespace
{
const juce::Identifier compareType { "COMPARE" };
const juce::Identifier otherType { "OTHER" };
const juce::Identifier valueType { "P" };
const juce::Identifier activeProperty { "active" };
const juce::Identifier presetProperty { "preset" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "v" };

// A tag is "program:" and a number, or "user:" and a preset's name, which is
// its file's: no file system lets a file's name run past 255 characters.
constexpr int kMaxTagLength = 5 + 255;

juce::ValueTree firstValueChild (const juce::ValueTree& other, const juce::String& paramID)
{
    for (const auto child : other)
        if (child.hasType (valueType) && child.getProperty (idProperty).toString() == paramID)
            return child;
    return {};
}
} // namespace

void NMBLProcessor::selectCompareSlot (Slot slot)
{
    // The whole switch is one change: a save sees either slot whole, never one twice.
    stateLock.change (
        [&] (nmbl::ParameterEdits& edits)
        {
            if (activeSlot.load() == slot)
                return false;

            // A slot that was never stored starts as a copy of the current settings.
            const auto now = undoHistory.capture();
            const auto target = otherSlot.holdsValues() ? otherSlot : now;
            otherSlot = now;
            activeSlot = slot;
            undoHistory.exchangeStacks (otherSlotStacks);
            undoHistory.write (target, edits);
            return true;
        },
        [this] (const nmbl::ParameterEdits& edits) { undoHistory.publish (edits); });
}

void NMBLProcessor::copyAToB()
{
    stateLock.change (
        [this] (nmbl::ParameterEdits& edits)
        {
            const auto now = undoHistory.capture();

            if (activeSlot.load() == Slot::A)
            {
                // A is edited: B is stored away, so the copy becomes a step of B's stored history.
                const auto oldB = otherSlot;
                otherSlot = now;

                if (oldB.holdsValues() && oldB != now)
                {
                    auto& undo = otherSlotStacks.undo;
                    undo.push_back (oldB);
                    while (static_cast<int> (undo.size()) > undoHistory.getCapacity())
                        undo.erase (undo.begin());
                }

                otherSlotStacks.redo.clear();
                otherSlotStacks.baseline = now;
                return false; // no value changes
            }

            const auto slotA = otherSlot;
            if (! slotA.holdsValues() || slotA == now)
                return false;

            // One step of B's own history, so that the copy can be undone.
            undoHistory.checkpoint();
            undoHistory.write (slotA, edits);
            return true;
        },
        [this] (const nmbl::ParameterEdits& edits) { undoHistory.publish (edits); });
}

nmbl::Snapshot NMBLProcessor::getOtherSlot() const
{
    const nmbl::StateLock::ScopedRead reading { stateLock };
    return otherSlot;
}

juce::ValueTree NMBLProcessor::writeCompare() const
{
    const nmbl::StateLock::ScopedRead reading { stateLock };

    juce::ValueTree compare (compareType);
    compare.setProperty (activeProperty, activeSlot.load() == Slot::B ? "B" : "A", nullptr);

    if (otherSlot.holdsValues())
    {
        juce::ValueTree other (otherType);
        // The chunk's reader refuses text that is no Unicode: a name must never cost the whole state.
        other.setProperty (presetProperty, tollmere::text::replacingMalformed (otherSlot.tag), nullptr);

        const auto& parameters = getParameters();
        const auto count = juce::jmin (parameters.size(), static_cast<int> (otherSlot.values.size()));
        for (int i = 0; i < count; ++i)
        {
            const auto* const withID = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameters[i]);
            const auto value = otherSlot.values[static_cast<size_t> (i)];
            if (withID == nullptr || ! std::isfinite (value))
                continue;

            juce::ValueTree p (valueType);
            p.setProperty (idProperty, withID->paramID, nullptr);
            p.setProperty (valueProperty, value, nullptr);
            other.appendChild (p, nullptr);
        }

        compare.appendChild (other, nullptr);
    }

    return compare;
}

void NMBLProcessor::readCompare (const juce::ValueTree& compare)
{
    nmbl::Snapshot other;

    const auto stored = compare.getChildWithName (otherType);
    if (stored.isValid())
    {
        // A longer tag came from no preset; kept, it could save as more than a chunk may hold.
        const auto tag = stored.getProperty (presetProperty).toString();
        if (tag.length() <= kMaxTagLength)
            other.tag = tag;

        // One value per parameter, from its first "P": what the element lacks,
        // or holds as no finite number, is taken from the current settings.
        for (const auto* parameter : getParameters())
        {
            auto v = parameter->getValue();

            if (const auto* withID = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
            {
                const auto child = firstValueChild (stored, withID->paramID);
                if (child.hasProperty (valueProperty))
                {
                    const auto read = static_cast<double> (child.getProperty (valueProperty));
                    if (std::isfinite (read))
                        v = static_cast<float> (juce::jlimit (0.0, 1.0, read));
                }
            }

            other.values.push_back (v);
        }
    }

    const nmbl::StateLock::ScopedChange change { stateLock };
    otherSlot = std::move (other);
    activeSlot = compare.getProperty (activeProperty).toString() == "B" ? Slot::B : Slot::A;
}
