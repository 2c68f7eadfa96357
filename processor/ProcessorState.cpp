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

// JUCE reads a text value with getDoubleValue, which takes "nan" and "inf":
// such a value keeps the parameter where it is instead of reaching it.
void keepNonFiniteValuesOut (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
    {
        const auto* const raw = apvts.getRawParameterValue (child.getProperty (idProperty).toString());
        if (raw == nullptr || ! child.hasProperty (valueProperty))
            continue;

        if (! std::isfinite (static_cast<float> (child.getProperty (valueProperty))))
            child.setProperty (valueProperty, raw->load(), nullptr);
    }
}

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

    keepNonFiniteValuesOut (tree, apvts);

    // From here on one restore: a save never sees half of it, and a change that
    // began before it ends does nothing once it gets its turn.
    const nmbl::StateLock::ScopedRestore restoring { stateLock };
    apvts.replaceState (tree);

    currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;

    for (auto* parameter : getParameters())
    {
        auto* const ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto* const raw = apvts.getRawParameterValue (ranged->paramID);
        if (raw == nullptr)
            continue;

        const auto v = ranged->convertTo0to1 (raw->load());
        if (std::isfinite (v) && std::abs (ranged->getValue() - v) > kRestoreTolerance)
            ranged->setValueNotifyingHost (v);
    }

    midiLearn.restoreFromState();
    readCompare (compare);

    undoHistory.clear();
    otherSlotStacks = {};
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

    const nmbl::StateLock::ScopedChange change { stateLock };
    if (change.overtaken())
        return true;

    undoHistory.checkpoint();
    {
        const nmbl::UndoHistory::ScopedSuppress suppressSteps { undoHistory };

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
            {
                ranged->beginChangeGesture();
                ranged->setValueNotifyingHost (v);
                ranged->endChangeGesture();
            }
        }
    }

    const auto program = preset.getIntAttribute (programProperty.toString(), 0);
    currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;
    setUserPresetName (presetName);
    return true;
}
