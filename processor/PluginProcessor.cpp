/*
 * The host-facing processor: it builds the parameter tree, wires the undo history and MIDI learn
 * to publish their edits through the delivery object, and runs the shimmer engine each block on a
 * settings record read fresh from the parameters. Program changes and the reset store their values
 * under the state lock and hand the collected edits to the delivery afterwards. On the message
 * thread, each of these changes is wrapped as a single undo step. The preset tag carries where the
 * settings came from, either a user preset name or a factory program index, so the undo history
 * can read it and put it back.
 */
#include "processor/PluginProcessor.h"

#include "editor/CorvelEditor.h"
#include "processor/Presets.h"

#include <cmath>
#include <memory>
#include <optional>

namespace
{
// presetTag writes these prefixes and applyPresetTag matches them, so the two must stay identical.
const juce::String userTagPrefix { "user:" };
const juce::String programTagPrefix { "program:" };

// The integer at the start of the text, 0 when there is none. A number too long
// for an int reads as -1 (out of range) rather than wrapping into a valid index.
int leadingInteger (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto negative = trimmed.startsWithChar ('-');
    const auto digits = trimmed.substring (negative ? 1 : 0).initialSectionContainingOnly ("0123456789");
    // Ten digits can already pass the int maximum of 2147483647, so "12345678901" gives -1, which
    // every range check here rejects. Other inputs: "  7abc" gives 7, "-3" gives -3, and "" gives
    // 0.
    if (digits.length() > 9)
        return -1;
    return negative ? -digits.getIntValue() : digits.getIntValue();
}

} // namespace

const juce::Identifier NMBLProcessor::programProperty { "program" };

NMBLProcessor::NMBLProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Nimbrel", NMBLParams::createLayout())
{
    // Filled in the order of the ids, so settingsFrom reads each value at its layout position; the
    // assertion flags an id missing from the layout, and in release builds that entry stays null.
    for (size_t i = 0; i < settingsSource.size(); ++i)
    {
        settingsSource[i] = apvts.getParameter (NMBLParams::ids[i]);
        jassert (settingsSource[i] != nullptr);
    }

    setLatencySamples (0);

    undoHistory.setPublisher ([this] (const nmbl::ParameterEdits& edits, bool withGestures)
                              { delivery.deliver (edits, withGestures); });
    // Controller movements are not gestures: they make no undo steps.
    midiLearn.setPublisher ([this] (const nmbl::ParameterEdits& edits) { delivery.deliver (edits, false); });
    // The history is given presetTag and applyPresetTag to read and restore where the settings
    // came from.
    undoHistory.setTagGetter ([this] { return presetTag(); });
    undoHistory.setTagSetter ([this] (const juce::String& tag) { applyPresetTag (tag); });

    // Ticks reach every part of the processor: they start once it is whole.
    delivery.start();
    midiLearn.start();
}

NMBLProcessor::~NMBLProcessor()
{
    // A host may destroy the processor on a thread of its own while a tick runs on the
    // message thread: no tick runs once the members start to go.
    midiLearn.stop();
    delivery.stop();
}

const juce::String NMBLProcessor::getName() const
{
    return "Nimbrel Shimmer Reverb Effect";
}

//==============================================================================
void NMBLProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto outputs = getTotalNumOutputChannels();
    // Zero or one output channel runs the engine in mono; isBusesLayoutSupported allows only mono
    // or stereo.
    const auto channels = outputs >= 2 ? outputs : 1;
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, channels, readSettings());
    setLatencySamples (0);
}

void NMBLProcessor::releaseResources()
{
    engine.reset();
}

void NMBLProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    delivery.blockStarting();
    midiLearn.processMidi (midi);

    const auto inputs = getTotalNumInputChannels();
    const auto outputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    // Output channels with no matching input are cleared so the engine never reads stale data;
    // with the matched layouts that isBusesLayoutSupported requires, this loop normally has
    // nothing to do. The jmin guards against a buffer narrower than the bus.
    if (! buffer.hasBeenCleared())
        for (auto channel = inputs; channel < outputs; ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());

    // Settings are read every block, so a parameter change takes effect at the next block
    // boundary.
    engine.process (buffer, readSettings());
}

double NMBLProcessor::getTailLengthSeconds() const
{
    const auto settings = readSettings();
    // A frozen tail does not decay, so the longest reported tail is given.
    if (settings.freeze)
        return 30.0;

    // Example: size 0.6 gives 1.2 × 10^0.6 ≈ 4.78 s, and shimmer 0.4 scales that by 1.8 to ≈ 8.6
    // s, plus 0.1 s ≈ 8.7 s. Size 1 with shimmer 1 gives 36.1 s, which is capped to 30. A NaN size
    // counts as 0, giving a decay of 1.2 s.
    const auto decay = 1.2f * std::pow (10.0f, std::isnan (settings.size) ? 0.0f : juce::jlimit (0.0f, 1.0f, settings.size));
    return juce::jmin (30.0, (1.0 + 2.0 * static_cast<double> (settings.shimmer)) * static_cast<double> (decay) + 0.1);
}

bool NMBLProcessor::acceptsMidi() const { return true; }
bool NMBLProcessor::producesMidi() const { return false; }
bool NMBLProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* NMBLProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* NMBLProcessor::createEditor()
{
    return new CorvelEditor (*this);
}

bool NMBLProcessor::hasEditor() const { return true; }

//==============================================================================
int NMBLProcessor::getNumPrograms()
{
    return static_cast<int> (NMBLPresets::all().size());
}

int NMBLProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void NMBLProcessor::setCurrentProgram (int index)
{
    // Out-of-range indexes change nothing.
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    // Applied on the calling thread, whichever it is. On the message thread it is one
    // undo step, and the preset's own gestures must not make steps of their own.
    const auto onMessageThread = nmbl::isMessageThread();

    // Elsewhere it is the host's pick through JUCE's edit controller, from inside that call.
    if (! onMessageThread)
        delivery.hostCallsItsController();

    // Declared before the change so the suppression lasts until the change's edits have been
    // delivered, when this function returns.
    std::optional<nmbl::UndoHistory::ScopedSuppress> suppressSteps;
    if (onMessageThread)
        suppressSteps.emplace (undoHistory);

    stateLock.change (
        [&] (nmbl::ParameterEdits& edits)
        {
            if (onMessageThread)
                undoHistory.checkpoint();
            applyProgram (index, edits);
            return true;
        },
        deliverWithGestures());
}

void NMBLProcessor::setProgramNumber (int index)
{
    // Atomic because host threads set and read the program number alongside the message thread.
    currentProgram = index;
    if (nmbl::isMessageThread())
        delivery.programChanged();
}

void NMBLProcessor::applyProgram (int index, nmbl::ParameterEdits& edits)
{
    setProgramNumber (index);
    // Clearing the user name makes presetTag report this program.
    setUserPresetName ({});
    // The index must be in range: setCurrentProgram checks it and resetToDefaults passes 0.
    NMBLPresets::write (NMBLPresets::all()[static_cast<size_t> (index)], apvts, edits);
}

const juce::String NMBLProcessor::getProgramName (int index)
{
    const auto& presets = NMBLPresets::all();
    if (! juce::isPositiveAndBelow (index, static_cast<int> (presets.size())))
        return {};
    // Preset names are stored as UTF-8 literals.
    return juce::String (juce::CharPointer_UTF8 (presets[static_cast<size_t> (index)].name));
}

// Factory program names are fixed, so a host's rename is ignored.
void NMBLProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool NMBLProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    // Only mono-to-mono or stereo-to-stereo is accepted; mono in with stereo out is refused.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
ShimmerSettings NMBLProcessor::readSettings() const
{
    return NMBLParams::settingsFrom (settingsSource);
}

void NMBLProcessor::resetToDefaults()
{
    // Unlike setCurrentProgram, the suppression and checkpoint here do not depend on the calling
    // thread.
    const nmbl::UndoHistory::ScopedSuppress suppressSteps { undoHistory };
    stateLock.change (
        [this] (nmbl::ParameterEdits& edits)
        {
            undoHistory.checkpoint();
            applyProgram (0, edits);
            return true;
        },
        deliverWithGestures());
}

std::function<void (const nmbl::ParameterEdits&)> NMBLProcessor::deliverWithGestures()
{
    return [this] (const nmbl::ParameterEdits& edits) { delivery.deliver (edits, true); };
}

juce::String NMBLProcessor::getUserPresetName() const
{
    // Locked because host threads may clear the name through setCurrentProgram while the editor or
    // undo history reads it; the caller gets its own copy.
    const juce::ScopedLock lock (presetNameLock);
    return userPresetName;
}

void NMBLProcessor::setUserPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (presetNameLock);
    userPresetName = name;
}

juce::String NMBLProcessor::presetTag() const
{
    const auto name = getUserPresetName();
    // A user name takes precedence: "user:Big Hall" if one is set, otherwise for example
    // "program:3".
    if (name.isNotEmpty())
        return userTagPrefix + name;
    return programTagPrefix + juce::String (currentProgram.load());
}

void NMBLProcessor::applyPresetTag (const juce::String& tag)
{
    if (tag.startsWith (userTagPrefix))
    {
        // A user tag leaves the current program number unchanged.
        setUserPresetName (tag.substring (userTagPrefix.length()));
    }
    else if (tag.startsWith (programTagPrefix))
    {
        setUserPresetName ({});
        const auto n = leadingInteger (tag.substring (programTagPrefix.length()));
        // Examples with 15 presets: "program:7" gives 7, while "program:99", "program:abc" and
        // "program:12345678901" all give 0.
        setProgramNumber (juce::isPositiveAndBelow (n, static_cast<int> (NMBLPresets::all().size())) ? n : 0);
    }
}

//==============================================================================
void NMBLProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    delivery.takeHostHandler (handler);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NMBLProcessor();
}
