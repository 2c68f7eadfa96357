#include "processor/PluginProcessor.h"

#include "processor/SafeXml.h"
#include "processor/StateNames.h"

#include <cmath>

namespace
{
const juce::Identifier compareType { "COMPARE" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
// The parameter tree's type, and the root of every chunk and preset file.
const juce::Identifier stateType { "Nimbrel" };

// A host restore stores every value it moves by more than this.
constexpr float kRestoreTolerance = 1.0e-6f;
// A preset sends a value only when it moves by more than this.
constexpr float kPresetTolerance = 1.0e-7f;

// A preset's settings are its "PARAM" children only, whatever else carries an "id".
juce::ValueTree firstParamChild (const juce::ValueTree& tree, const juce::String& paramID)
{
    for (const auto child : tree)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == paramID)
            return child;
    return {};
}
} // namespace

juce::ValueTree NMBLProcessor::currentState (bool forHost) const
{
    // Written from our own copies, never read from JUCE's tree: that tree belongs to
    // the message thread, and a host saves on threads of its own.
    juce::ValueTree state { stateType };
    state.setProperty (programProperty, currentProgram.load(), nullptr);

    for (const auto* parameter : getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            state.appendChild ({ paramType,
                                 { { idProperty, ranged->paramID },
                                   { valueProperty, ranged->convertFrom0to1 (ranged->getValue()) } } },
                               nullptr);

    if (forHost)
    {
        if (const auto mappings = midiLearn.stateElement(); mappings.isValid())
            state.appendChild (mappings, nullptr);
        state.appendChild (writeCompare(), nullptr);
    }

    return state;
}

// The host's project chunk: the parameters with the current program, the mappings and the compare state.
void NMBLProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        // One snapshot: no change of several parts is ever half in it.
        const nmbl::StateLock::ScopedRead reading { stateLock };
        state = currentState (true);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void NMBLProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Our own bounded reading of JUCE's wrapper, parsed without a DTD and with
    // limited depth: a project file is data from anywhere. Names the state does
    // not define never reach JUCE's parser, which keeps every name it reads for
    // the life of the process, however many instances restore.
    const auto text = nmbl::textFromBinaryXml (data, sizeInBytes);
    const auto xml = nmbl::parseUntrustedXml (text, nmbl::kStateNames);
    if (xml == nullptr || ! nmbl::endsWithRootClosing (text, *xml) || xml->getTagName() != stateType.toString())
        return;

    const auto tree = stateFromChunk (juce::ValueTree::fromXml (*xml));

    const int program = tree.getProperty (programProperty, 0);

    nmbl::ParameterEdits edits;
    {
        // From here on one restore: a save never sees half of it, and a change that
        // began before it ends does nothing once it gets its turn. JUCE's tree is not
        // touched: the mappings and the compare slots live in our own copies.
        const nmbl::StateLock::ScopedRestore restoring { stateLock };
        if (whileRestoring)
            whileRestoring();
        restoreParameters (tree, edits);

        currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;

        midiLearn.restoreFromState (tree.getChildWithName (MidiLearnManager::mappingsType));
        readCompare (tree.getChildWithName (compareType));

        undoHistory.clear();
        otherSlotStacks = {};
    }

    delivery.deliverRestored (edits);
}

void NMBLProcessor::restoreParameters (const juce::ValueTree& tree, nmbl::ParameterEdits& edits)
{
    // Values are stored without JUCE's parameter tree taking the chunk over: its own way
    // of binding a chunk notifies every listener right here, on the host's thread.
    for (auto* parameter : getParameters())
    {
        auto* const ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // A parameter without its child keeps its value; a child without a value is the default.
        const auto child = firstParamChild (tree, ranged->paramID);
        if (! child.isValid())
            continue;

        auto v = ranged->getDefaultValue();
        if (child.hasProperty (valueProperty))
        {
            // A text value reads as JUCE's getDoubleValue reads it, which takes "nan" and
            // "inf": such a value keeps the parameter where it is.
            const auto plain = static_cast<float> (child.getProperty (valueProperty));
            if (! std::isfinite (plain))
                continue;
            v = ranged->convertTo0to1 (plain);
        }

        if (std::isfinite (v) && std::abs (ranged->getValue() - v) > kRestoreTolerance)
            edits.set (*ranged, v);
    }
}

juce::ValueTree NMBLProcessor::stateFromChunk (const juce::ValueTree& chunk) const
{
    juce::ValueTree state { stateType };

    if (chunk.hasProperty (programProperty))
        state.setProperty (programProperty, static_cast<int> (chunk.getProperty (programProperty)), nullptr);

    // A value is kept as the number it reads as: its text may be of any length.
    for (const auto* parameter : getParameters())
    {
        const auto* const withID = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
        const auto child = withID != nullptr ? firstParamChild (chunk, withID->paramID) : juce::ValueTree();
        if (! child.isValid())
            continue;

        juce::ValueTree kept { paramType, { { idProperty, withID->paramID } } };
        if (child.hasProperty (valueProperty))
            kept.setProperty (valueProperty, static_cast<double> (child.getProperty (valueProperty)), nullptr);
        state.appendChild (kept, nullptr);
    }

    if (const auto mappings = chunk.getChildWithName (MidiLearnManager::mappingsType); mappings.isValid())
        state.appendChild (MidiLearnManager::mappingsElement (MidiLearnManager::mappingsFrom (mappings, apvts)),
                           nullptr);

    if (const auto compare = chunk.getChildWithName (compareType); compare.isValid())
        state.appendChild (compare.createCopy(), nullptr);

    return state;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> NMBLProcessor::userPresetXml()
{
    juce::ValueTree state;
    {
        const nmbl::StateLock::ScopedRead reading { stateLock };
        state = currentState (false);
    }

    return state.createXml();
}

bool NMBLProcessor::loadUserPresetState (const juce::XmlElement& preset, const juce::String& presetName)
{
    if (preset.getTagName() != stateType.toString())
        return false;

    const auto tree = juce::ValueTree::fromXml (preset);

    const nmbl::UndoHistory::ScopedSuppress suppressSteps { undoHistory };
    stateLock.change (
        [&] (nmbl::ParameterEdits& edits)
        {
            undoHistory.checkpoint();

            for (auto* parameter : getParameters())
            {
                auto* const ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                if (ranged == nullptr || ranged->paramID == "bypass")
                    continue;

                auto v = ranged->getDefaultValue();

                // A preset never freezes the reverb, whatever the file says.
                const auto child = firstParamChild (tree, ranged->paramID);
                if (ranged->paramID != "freeze" && child.hasProperty (valueProperty))
                {
                    const auto plain = static_cast<float> (child.getProperty (valueProperty));
                    if (std::isfinite (plain))
                        v = ranged->convertTo0to1 (plain);
                }

                if (std::abs (ranged->getValue() - v) > kPresetTolerance)
                    edits.set (*ranged, v);
            }

            const auto program = preset.getIntAttribute (programProperty.toString(), 0);
            setProgramNumber (juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0);
            setUserPresetName (presetName);
            return true;
        },
        deliverWithGestures());
    return true;
}
