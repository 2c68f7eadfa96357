/*
 * Binds MIDI control-change messages to parameters across two threads. On the audio thread,
 * processMidi reads the raw controller bytes. While listening, it stores the first controller in
 * atomics. Otherwise it looks the parameter up in an atomic table indexed by channel and number
 * and queues the value in a fifo. The timer's tick drains that queue into one ParameterEdits,
 * delivers it, and turns a capture into the captured state. completeLearn, the removals and
 * restoreFromState change the mappings under the state lock, then republish the table. A restore
 * passes through mappingsFrom, which applies the same replacement rule as learning.
 */
#include "processor/MidiLearnManager.h"

#include <algorithm>

const juce::Identifier MidiLearnManager::mappingsType { "MIDI_MAPPINGS" };
const juce::Identifier MidiLearnManager::mapType { "MAP" };

namespace
{
const juce::Identifier ccProperty { "cc" };
const juce::Identifier channelProperty { "ch" };
const juce::Identifier paramProperty { "param" };

struct Controller
{
    // value is already clamped to 0 … 127, but number is kept as read; callers compare it against
    // kNumControllers themselves.
    int channel, number, value;
};

// Reads the raw bytes so that no juce::MidiMessage (which allocates for long
// events such as system exclusive) is built on the audio thread.
bool readController (const juce::MidiMessageMetadata& event, Controller& controller) noexcept
{
    if (event.data == nullptr || event.numBytes < 3)
        return false;

    const auto status = static_cast<int> (event.data[0]);
    // 0xb0 in the high nibble is a control change; any other status, including system messages, is
    // rejected.
    if ((status & 0xf0) != 0xb0)
        return false;

    // The low nibble 0 … 15 becomes the 1-based channel used by mappings, so status 0xb3 gives
    // channel 4.
    controller.channel = (status & 0x0f) + 1;
    controller.number = static_cast<int> (event.data[1]);
    controller.value = juce::jmin (127, static_cast<int> (event.data[2]));
    return true;
}

int tableIndex (int channel, int number) noexcept
{
    // Flattens the pair row by channel, for example channel 2, number 7 gives 1 × 128 + 7 = 135;
    // valid input spans 0 … 2047.
    return (channel - 1) * MidiLearnManager::kNumControllers + number;
}

// A whole number in the range, as the live tree holds it or as XML text has it
// (decimal digits only); -1 for anything else.
int wholeNumber (const juce::var& value, int lowest, int highest)
{
    auto number = static_cast<juce::int64> (-1);

    if (value.isInt() || value.isInt64())
    {
        number = static_cast<juce::int64> (value);
    }
    else if (value.isString())
    {
        const auto text = value.toString();
        // Nine digits at most keeps the value far inside int64, and the digit-only test rejects
        // signs and decimals, so "-3" and "1.5" give -1 while "007" gives 7.
        if (text.isNotEmpty() && text.length() <= 9 && text.containsOnly ("0123456789"))
            number = text.getLargeIntValue();
    }

    // Out-of-range numbers and any other var type, doubles included, end as -1, for example "128"
    // with highest 127.
    return number >= lowest && number <= highest ? static_cast<int> (number) : -1;
}
} // namespace

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& tree, nmbl::StateLock& lock)
    : apvts (tree),
      stateLock (lock)
{
    for (auto& entry : atomicTable)
        entry.store (nullptr);
}

MidiLearnManager::~MidiLearnManager()
{
    stop();
}

void MidiLearnManager::start()
{
    ticker.start (1000 / kTimerHz);
}

void MidiLearnManager::stop()
{
    ticker.stop();
}

//==============================================================================
void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // The plain state member belongs to the message thread, so the audio thread reads only this
    // release/acquire mirror of it.
    const auto s = audioState.load (std::memory_order_acquire);
    if (midi.isEmpty())
        return;

    Controller controller {};

    if (s == static_cast<int> (State::listening))
    {
        // The first controller of a learn wins; the rest are ignored, and no mapped value moves meanwhile.
        for (const auto event : midi)
        {
            // Once a capture is stored, the next event returns here, so the captured atomics stay
            // unchanged until tick has read them and cleared the flag.
            if (hasCapture.load (std::memory_order_acquire))
                return;
            if (! readController (event, controller))
                continue;

            // The number and channel are written before the release store of hasCapture, so the
            // acquire load in tick sees both.
            capturedCc.store (controller.number, std::memory_order_relaxed);
            capturedChannel.store (controller.channel, std::memory_order_relaxed);
            hasCapture.store (true, std::memory_order_release);
        }
        return;
    }

    for (const auto event : midi)
    {
        if (! readController (event, controller) || controller.number >= kNumControllers)
            continue;

        auto* const parameter = atomicTable[static_cast<size_t> (tableIndex (controller.channel, controller.number))]
                                    .load (std::memory_order_acquire);
        if (parameter != nullptr)
            pushValue (parameter, static_cast<float> (controller.value) / 127.0f);
    }
}

bool MidiLearnManager::pushValue (juce::RangedAudioParameter* parameter, float value) noexcept
{
    const auto scope = pending.write (1);
    // write (1) gives a slot in one of the two blocks, or none when the queue already holds 512
    // values; the value is then dropped.
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    const auto index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
    pendingValues[static_cast<size_t> (index)] = { parameter, value };
    return true;
}

//==============================================================================
void MidiLearnManager::tick()
{
    // Queued values are delivered before a capture is handled, so controller moves from before the
    // capture arrive first.
    applyPendingValues();

    if (state == State::listening && hasCapture.load (std::memory_order_acquire))
    {
        learnedCc = capturedCc.load (std::memory_order_relaxed);
        learnedChannel = capturedChannel.load (std::memory_order_relaxed);
        hasCapture.store (false, std::memory_order_release);
        setStateAndNotify (State::captured);
    }
}

void MidiLearnManager::setPublisher (std::function<void (const nmbl::ParameterEdits&)> publisherToUse)
{
    publisher = std::move (publisherToUse);
}

void MidiLearnManager::applyPendingValues()
{
    nmbl::ParameterEdits edits;
    {
        // The read scope frees the slots when it ends, and the inner block closes it before the
        // publisher runs.
        const auto scope = pending.read (pending.getNumReady());
        scope.forEach ([&] (int index)
                       {
                           const auto& [parameter, value] = pendingValues[static_cast<size_t> (index)];
                           // set skips values that equal the parameter's current one, so only
                           // changed parameters are reported.
                           if (parameter != nullptr)
                               edits.set (*parameter, value);
                       });
    }

    // No gesture: controller movements are not undo steps.
    if (publisher)
        publisher (edits);
    else
        edits.notifyHere (apvts.processor.getParameters(), false);
}

void MidiLearnManager::setStateAndNotify (State newState)
{
    // Both copies are updated before onStateChange, so the callback and the next audio block see
    // the new state.
    state = newState;
    audioState.store (static_cast<int> (newState), std::memory_order_release);
    if (onStateChange)
        onStateChange();
}

void MidiLearnManager::setState (State newState)
{
    setStateAndNotify (newState);
}

void MidiLearnManager::startLearn()
{
    // Clearing a stale capture first stops a controller from an earlier learn from finishing this
    // one.
    hasCapture.store (false, std::memory_order_release);
    learnedCc = learnedChannel = -1;
    setStateAndNotify (State::listening);
}

void MidiLearnManager::cancel()
{
    hasCapture.store (false, std::memory_order_release);
    setStateAndNotify (State::idle);
}

void MidiLearnManager::completeLearn (const juce::String& paramID)
{
    // Only a learn that has captured a controller can be completed; otherwise the call changes
    // nothing and no state is announced.
    if (state != State::captured || learnedCc < 0 || paramID.isEmpty())
        return;

    auto overtaken = false;
    {
        const nmbl::StateLock::ScopedChange change { stateLock };
        overtaken = change.overtaken();
        if (! overtaken)
        {
            const auto cc = learnedCc, channel = learnedChannel;
            // Drops any mapping of the same controller and any earlier controller of this
            // parameter. Each controller then drives one parameter, and each parameter has one
            // controller.
            mappings.erase (std::remove_if (mappings.begin(),
                                            mappings.end(),
                                            [&] (const Mapping& m)
                                            { return (m.cc == cc && m.channel == channel) || m.paramID == paramID; }),
                            mappings.end());
            mappings.push_back ({ cc, channel, paramID });
            lastLearnedParamID = paramID;
            rebuildAtomicTable();
            saveToState();
        }
    }

    // A restore that ended while the learn waited brought mappings the learn never saw: it ends unassigned.
    if (overtaken)
    {
        cancel();
        return;
    }

    setStateAndNotify (State::assigned);
}

//==============================================================================
void MidiLearnManager::removeMapping (const juce::String& paramID)
{
    const nmbl::StateLock::ScopedChange change { stateLock };
    if (change.overtaken())
        return;

    // The size check lets a call that removed nothing skip the rebuild and leave the saved flag
    // untouched.
    const auto oldSize = mappings.size();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [&] (const Mapping& m) { return m.paramID == paramID; }),
                    mappings.end());
    if (mappings.size() == oldSize)
        return;

    rebuildAtomicTable();
    saveToState();
}

void MidiLearnManager::clearAllMappings()
{
    const nmbl::StateLock::ScopedChange change { stateLock };
    if (change.overtaken())
        return;

    mappings.clear();
    rebuildAtomicTable();
    saveToState();
}

bool MidiLearnManager::getMappingFor (const juce::String& paramID, int& cc, int& channel) const
{
    const nmbl::StateLock::ScopedRead reading { stateLock };
    for (const auto& m : mappings)
    {
        if (m.paramID == paramID)
        {
            cc = m.cc;
            channel = m.channel;
            return true;
        }
    }
    return false;
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::getMappings() const
{
    const nmbl::StateLock::ScopedRead reading { stateLock };
    return mappings;
}

void MidiLearnManager::rebuildAtomicTable()
{
    const nmbl::StateLock::ScopedChange change { stateLock };

    // Built aside and published entry by entry, so an unchanged mapping never
    // reads as empty to the audio thread while the table is rebuilt.
    std::array<juce::RangedAudioParameter*, kTableSize> table {};
    for (const auto& m : mappings)
    {
        // Out-of-range entries and parameter IDs the tree doesn't know leave their slot null
        // instead of failing.
        if (m.channel < 1 || m.channel > kNumChannels || m.cc < 0 || m.cc >= kNumControllers)
            continue;
        if (auto* const parameter = apvts.getParameter (m.paramID))
            table[static_cast<size_t> (tableIndex (m.channel, m.cc))] = parameter;
    }

    // Only changed slots are stored, so a slot whose mapping didn't change is never written during
    // a rebuild.
    for (size_t i = 0; i < table.size(); ++i)
        if (atomicTable[i].load (std::memory_order_relaxed) != table[i])
            atomicTable[i].store (table[i], std::memory_order_release);
}

void MidiLearnManager::saveToState()
{
    const nmbl::StateLock::ScopedChange change { stateLock };
    // Only the flag changes; stateElement builds the element from the live mappings each time it
    // is asked.
    mappingsSaved = true;
}

juce::ValueTree MidiLearnManager::stateElement() const
{
    const nmbl::StateLock::ScopedRead reading { stateLock };
    return mappingsSaved ? mappingsElement (mappings) : juce::ValueTree();
}

void MidiLearnManager::restoreFromState (const juce::ValueTree& element)
{
    const nmbl::StateLock::ScopedChange change { stateLock };

    mappings = mappingsFrom (element, apvts);
    // An invalid element yields no mappings, since it has no children to read, and clears the
    // flag, so later saves carry no element until a learn or edit sets it again.
    mappingsSaved = element.isValid();
    rebuildAtomicTable();
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::mappingsFrom (const juce::ValueTree& element,
                                                                       const juce::AudioProcessorValueTreeState& tree)
{
    std::vector<Mapping> result;

    for (const auto& child : element)
    {
        // Children of other types are skipped, as are entries with a bad number or an unknown
        // parameter on the next check.
        if (! child.hasType (mapType))
            continue;

        const Mapping m { wholeNumber (child.getProperty (ccProperty), 0, kNumControllers - 1),
                          wholeNumber (child.getProperty (channelProperty), 1, kNumChannels),
                          child.getProperty (paramProperty).toString() };
        if (m.cc < 0 || m.channel < 0 || tree.getParameter (m.paramID) == nullptr)
            continue;

        // What completeLearn removes before it adds.
        result.erase (std::remove_if (result.begin(),
                                      result.end(),
                                      [&] (const Mapping& earlier)
                                      {
                                          // For example, MAP cc 7 ch 1 for "mix" followed by MAP
                                          // cc 7 ch 1 for "size" leaves only the "size" mapping.
                                          return (earlier.cc == m.cc && earlier.channel == m.channel)
                                                 || earlier.paramID == m.paramID;
                                      }),
                      result.end());
        result.push_back (m);
    }

    return result;
}

juce::ValueTree MidiLearnManager::mappingsElement (const std::vector<Mapping>& mappings)
{
    juce::ValueTree element { mappingsType };
    for (const auto& m : mappings)
    {
        juce::ValueTree map { mapType };
        // Written as ints here; after an XML round trip they come back as digit strings, which
        // wholeNumber also accepts.
        map.setProperty (ccProperty, m.cc, nullptr);
        map.setProperty (channelProperty, m.channel, nullptr);
        map.setProperty (paramProperty, m.paramID, nullptr);
        element.appendChild (map, nullptr);
    }
    return element;
}
