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

// A host restore tells the host about every value it moved by more than this.
constexpr float kRestoreTolerance = 1.0e-6f;
// A preset sends a value only when it moves by more than this.
constexpr float kPresetTolerance = 1.0e-7f;

// JUCE keeps its parameter children in the order of its own lookup table;
// a saved copy lists them in layout order, ahead of every other child.
void putParametersInLayoutOrder (juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    auto position = 0;
    for (const auto* parameter : parameters)
    {
        const auto* const withID = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
        if (withID == nullptr)
            continue;

        for (auto i = position; i < state.getNumChildren(); ++i)
        {
            const auto child = state.getChild (i);
            if (child.hasType (paramType) && child.getProperty (idProperty).toString() == withID->paramID)
            {
                state.moveChild (i, position++, nullptr);
                break;
            }
        }
    }
}

// The parameters hold the values a change has stored; JUCE's copy of them in the
// tree may not have heard of those yet (see nmbl::ParameterEdits).
void writeParameterValues (juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (const auto* parameter : parameters)
    {
        const auto* const ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        auto child = state.getChildWithProperty (idProperty, ranged->paramID);
        if (! child.isValid())
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            state.appendChild (child, nullptr);
        }
        child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }
}

// A preset's settings are its "PARAM" children only, whatever else carries an "id".
juce::ValueTree firstParamChild (const juce::ValueTree& tree, const juce::String& paramID)
{
    for (const auto child : tree)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == paramID)
            return child;
    return {};
}
} // namespace

// The host's project chunk: the parameter tree with the current program and the compare state.
void NMBLProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        // One snapshot: no change of several parts is ever half in it.
        const nmbl::StateLock::ScopedRead reading { stateLock };
        state = apvts.copyState();
        writeParameterValues (state, getParameters());
        state.setProperty (programProperty, currentProgram.load(), nullptr);
        state.appendChild (writeCompare(), nullptr);
    }
    putParametersInLayoutOrder (state, getParameters());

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
    if (xml == nullptr || ! nmbl::endsWithRootClosing (text, *xml) || xml->getTagName() != apvts.state.getType().toString())
        return;

    auto tree = stateFromChunk (juce::ValueTree::fromXml (*xml));

    const int program = tree.getProperty (programProperty, 0);
    tree.removeProperty (programProperty, nullptr);

    // The live tree never holds the compare element.
    const auto compare = tree.getChildWithName (compareType);
    tree.removeChild (compare, nullptr);

    nmbl::ParameterEdits edits;
    {
        // From here on one restore: a save never sees half of it, and a change that
        // began before it ends does nothing once it gets its turn.
        const nmbl::StateLock::ScopedRestore restoring { stateLock };
        restoreParameters (tree, edits);
        restoreOtherChildren (tree);

        currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;

        midiLearn.restoreFromState();
        readCompare (compare);

        undoHistory.clear();
        otherSlotStacks = {};
    }

    // No gestures. A host reads the values back once its restore is over (JUCE tells it
    // nothing from inside one). Off the message thread the listeners hear them at the
    // next block, as after a program change.
    if (nmbl::isMessageThread())
        notifyOnMessageThread (edits.indices(), false);
    else
        owedToListeners.fetch_or (edits.indices());

    // But edits sent to the host since the last block may still wait in its queue for the
    // next one, which would apply them over this restore: the restored values follow them.
    sendToHost (sentToHostSinceLastBlock.load());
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

void NMBLProcessor::restoreOtherChildren (const juce::ValueTree& tree)
{
    // The live tree keeps JUCE's own parameter children; everything else comes from the chunk.
    auto& live = apvts.state;
    for (auto i = live.getNumChildren(); --i >= 0;)
        if (! live.getChild (i).hasType (paramType))
            live.removeChild (i, nullptr);

    for (const auto& child : tree)
        if (! child.hasType (paramType))
            live.appendChild (child.createCopy(), nullptr);
}

juce::ValueTree NMBLProcessor::stateFromChunk (const juce::ValueTree& chunk) const
{
    juce::ValueTree state { apvts.state.getType() };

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
        state = apvts.copyState();
        writeParameterValues (state, getParameters());
        state.setProperty (programProperty, currentProgram.load(), nullptr);
    }
    putParametersInLayoutOrder (state, getParameters());

    for (auto child = state.getChildWithName (MidiLearnManager::mappingsType); child.isValid();
         child = state.getChildWithName (MidiLearnManager::mappingsType))
        state.removeChild (child, nullptr);

    return state.createXml();
}

bool NMBLProcessor::loadUserPresetState (const juce::XmlElement& preset, const juce::String& presetName)
{
    if (preset.getTagName() != apvts.state.getType().toString())
        return false;

    const auto tree = juce::ValueTree::fromXml (preset);

    const nmbl::UndoHistory::ScopedSuppress suppressSteps { undoHistory };
    nmbl::ParameterEdits edits;
    {
        const nmbl::StateLock::ScopedChange change { stateLock };
        if (change.overtaken())
            return true;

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
        currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;
        setUserPresetName (presetName);
    }
    announce (edits, true);
    return true;
}
