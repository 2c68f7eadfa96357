#include "processor/PluginProcessor.h"

#include "editor/CorvelEditor.h"
#include "processor/Presets.h"

#include <cmath>
#include <memory>
#include <optional>

namespace
{
const juce::String userTagPrefix { "user:" };
const juce::String programTagPrefix { "program:" };

// The integer at the start of the text, 0 when there is none. A number too long
// for an int reads as -1 (out of range) rather than wrapping into a valid index.
int leadingInteger (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto negative = trimmed.startsWithChar ('-');
    const auto digits = trimmed.substring (negative ? 1 : 0).initialSectionContainingOnly ("0123456789");
    if (digits.length() > 9)
        return -1;
    return negative ? -digits.getIntValue() : digits.getIntValue();
}

// JUCE's VST3 layer names a parameter to the host by the hash of its ID, sign bit cleared.
std::uint32_t hostParameterID (const juce::String& parameterID)
{
    return static_cast<std::uint32_t> (parameterID.hashCode()) & 0x7fffffffu;
}

// Listeners hear about values stored off the message thread at the start of the
// next block. With an editor open and no blocks for this long (the host is not
// playing), the message thread tells them instead, so that the editor follows.
constexpr std::uint32_t kQuietBeforeMessageThreadNotifiesMs = 200;
constexpr std::uint32_t kOwedValuesTimerMs = 40;
} // namespace

const juce::Identifier NMBLProcessor::programProperty { "program" };

NMBLProcessor::NMBLProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Nimbrel", NMBLParams::createLayout())
{
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        rawValues[i] = apvts.getRawParameterValue (NMBLParams::ids[i]);
        jassert (rawValues[i] != nullptr);
    }

    for (size_t i = 0; i < hostParameterIDs.size(); ++i)
        hostParameterIDs[i] = hostParameterID (NMBLParams::ids[i]);

    setLatencySamples (0);

    undoHistory.setPublisher ([this] (const nmbl::ParameterEdits& edits, bool withGestures)
                              { announce (edits, withGestures); });
    undoHistory.setTagGetter ([this] { return presetTag(); });
    undoHistory.setTagSetter ([this] (const juce::String& tag) { applyPresetTag (tag); });
}

NMBLProcessor::~NMBLProcessor() = default;

const juce::String NMBLProcessor::getName() const
{
    return "Nimbrel Shimmer Reverb Effect";
}

//==============================================================================
void NMBLProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto outputs = getTotalNumOutputChannels();
    const auto channels = outputs >= 2 ? outputs : 1;
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, channels, readSettings());
    setLatencySamples (0);

    // Large blocks are far apart: the message thread must not take a gap between two for silence.
    const auto blockMs = sampleRate > 0.0 ? 1000.0 * maximumExpectedSamplesPerBlock / sampleRate : 0.0;
    quietBeforeMessageThreadNotifiesMs = juce::jmax (kQuietBeforeMessageThreadNotifiesMs,
                                                     static_cast<std::uint32_t> (4.0 * juce::jmin (blockMs, 60000.0)));
}

void NMBLProcessor::releaseResources()
{
    engine.reset();
}

void NMBLProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // One writer: a plain store, no read-modify-write on the audio thread.
    blocksProcessed.store (blocksProcessed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // The host has applied what it queued before this block, edits we sent it included.
    if (sentToHostSinceLastBlock.load() != 0)
        sentToHostSinceLastBlock = 0;

    // Values a host thread stored reach the listeners here, before this block reads them.
    if (owedToListeners.load() != 0)
        notifyOwedValues();

    midiLearn.processMidi (midi);

    const auto inputs = getTotalNumInputChannels();
    const auto outputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (! buffer.hasBeenCleared())
        for (auto channel = inputs; channel < outputs; ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());

    engine.process (buffer, readSettings());
}

double NMBLProcessor::getTailLengthSeconds() const
{
    const auto settings = readSettings();
    if (settings.freeze)
        return 30.0;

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
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    // Applied on the calling thread, whichever it is. On the message thread it is one
    // undo step, and the preset's own gestures must not make steps of their own.
    const auto onMessageThread = nmbl::isMessageThread();
    std::optional<nmbl::UndoHistory::ScopedSuppress> suppressSteps;
    if (onMessageThread)
        suppressSteps.emplace (undoHistory);

    nmbl::ParameterEdits edits;
    {
        const nmbl::StateLock::ScopedChange change { stateLock };
        if (change.overtaken())
            return;

        if (onMessageThread)
            undoHistory.checkpoint();
        applyProgram (index, edits);
    }
    announce (edits, true);
}

void NMBLProcessor::applyProgram (int index, nmbl::ParameterEdits& edits)
{
    currentProgram = index;
    setUserPresetName ({});
    NMBLPresets::write (NMBLPresets::all()[static_cast<size_t> (index)], apvts, edits);
}

const juce::String NMBLProcessor::getProgramName (int index)
{
    const auto& presets = NMBLPresets::all();
    if (! juce::isPositiveAndBelow (index, static_cast<int> (presets.size())))
        return {};
    return juce::String (juce::CharPointer_UTF8 (presets[static_cast<size_t> (index)].name));
}

void NMBLProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool NMBLProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
ShimmerSettings NMBLProcessor::readSettings() const
{
    return NMBLParams::settingsFrom (rawValues);
}

void NMBLProcessor::resetToDefaults()
{
    const nmbl::UndoHistory::ScopedSuppress suppressSteps { undoHistory };
    nmbl::ParameterEdits edits;
    {
        const nmbl::StateLock::ScopedChange change { stateLock };
        if (change.overtaken())
            return;

        undoHistory.checkpoint();
        applyProgram (0, edits);
    }
    announce (edits, true);
}

juce::String NMBLProcessor::getUserPresetName() const
{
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
    if (name.isNotEmpty())
        return userTagPrefix + name;
    return programTagPrefix + juce::String (currentProgram.load());
}

void NMBLProcessor::applyPresetTag (const juce::String& tag)
{
    if (tag.startsWith (userTagPrefix))
    {
        setUserPresetName (tag.substring (userTagPrefix.length()));
    }
    else if (tag.startsWith (programTagPrefix))
    {
        setUserPresetName ({});
        const auto n = leadingInteger (tag.substring (programTagPrefix.length()));
        currentProgram = juce::isPositiveAndBelow (n, static_cast<int> (NMBLPresets::all().size())) ? n : 0;
    }
}

//==============================================================================
void NMBLProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostEdits.take (handler);
}

void NMBLProcessor::announce (const nmbl::ParameterEdits& edits, bool withGestures)
{
    if (edits.isEmpty())
        return;

    if (nmbl::isMessageThread())
    {
        notifyOnMessageThread (edits.indices(), withGestures);
        return;
    }

    // Notifying here would take the same listener locks, perhaps held by the message
    // thread while it waits for this very host thread; and JUCE would queue the values
    // for a later block, after whatever the host does next. So the listeners hear them
    // at the next block, and the host now, on the thread it called from.
    owedToListeners.fetch_or (edits.indices());

    sendToHost (edits.indices());
}

void NMBLProcessor::sendToHost (std::uint32_t indices)
{
    if (indices == 0 || ! hostEdits.isSet())
        return;

    sentToHostSinceLastBlock.fetch_or (indices);
    const auto& parameters = getParameters();
    for (int i = 0; i < juce::jmin (parameters.size(), static_cast<int> (hostParameterIDs.size())); ++i)
        if (((indices >> i) & 1u) != 0)
            hostEdits.edit (hostParameterIDs[static_cast<size_t> (i)], parameters.getUnchecked (i)->getValue());
}

void NMBLProcessor::notifyOnMessageThread (std::uint32_t indices, bool withGestures)
{
    // Marked while JUCE calls the host from inside the notifications, so the audio
    // thread leaves these parameters alone: JUCE holds a parameter's listener lock
    // across that call, and a host may block there waiting for its audio thread.
    const auto before = notifyingOnMessageThread.fetch_or (indices);
    nmbl::ParameterEdits::notify (getParameters(), indices, withGestures);
    notifyingOnMessageThread.fetch_and (before | ~indices);
}

void NMBLProcessor::notifyOwedValues()
{
    // What the message thread is announcing right now stays owed until the next time.
    const auto busy = notifyingOnMessageThread.load();
    const auto owed = owedToListeners.fetch_and (busy) & ~busy;
    if (owed == 0)
        return;

    if (nmbl::isMessageThread())
        notifyOnMessageThread (owed, false);
    else
        nmbl::ParameterEdits::notify (getParameters(), owed, false);
}

NMBLProcessor::OwedValuesTimer::OwedValuesTimer (NMBLProcessor& processor)
    : owner (processor)
{
    startTimer (kOwedValuesTimerMs);
}

NMBLProcessor::OwedValuesTimer::~OwedValuesTimer()
{
    stopTimer();
}

void NMBLProcessor::OwedValuesTimer::timerCallback()
{
    // The audio thread only counts its blocks; the time without one is measured here.
    const auto blocks = owner.blocksProcessed.load (std::memory_order_relaxed);
    if (blocks != blocksAtLastTick)
    {
        blocksAtLastTick = blocks;
        quietMs = 0;
    }
    else if (quietMs < owner.quietBeforeMessageThreadNotifiesMs.load())
    {
        quietMs += kOwedValuesTimerMs;
    }

    // Without an editor the message thread is the plug-in's own on Linux, not the host's:
    // JUCE's edits from there would reach the host from a thread it does not own. With
    // one, JUCE runs its messages on the host's user-interface thread.
    if (owner.owedToListeners.load() == 0 || owner.getActiveEditor() == nullptr)
        return;

    if (quietMs >= owner.quietBeforeMessageThreadNotifiesMs.load())
        owner.notifyOwedValues();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NMBLProcessor();
}
