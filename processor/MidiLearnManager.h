#pragma once

#include "processor/ParameterEdits.h"
#include "processor/StateLock.h"
#include "processor/Ticker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

/** Binds MIDI controllers to parameters.

    The audio thread only looks controllers up in a lock-free table and queues
    values; a 60 Hz message-thread tick applies them (without gestures, so they
    make no undo steps) and runs the learn flow. The mappings are part of what a
    host saves: its chunk carries them as "MIDI_MAPPINGS".
*/
class MidiLearnManager
{
public:
    enum class State
    {
        idle = 0,
        listening = 1,
        captured = 2,
        assigned = 3
    };

    struct Mapping
    {
        int cc = -1;      // controller number 0 … 127
        int channel = -1; // MIDI channel 1 … 16
        juce::String paramID;

        bool operator== (const Mapping& other) const
        {
            return cc == other.cc && channel == other.channel && paramID == other.paramID;
        }
    };

    static constexpr int kNumChannels = 16;
    static constexpr int kNumControllers = 128;
    static constexpr int kTableSize = kNumChannels * kNumControllers;
    static constexpr int kQueueCapacity = 512; // values held between two timer ticks
    static constexpr int kTimerHz = 60;

    static const juce::Identifier mappingsType; // "MIDI_MAPPINGS"
    static const juce::Identifier mapType;      // "MAP"

    /** The mappings belong to the owner's state, so every change of them holds the
        owner's state lock. */
    MidiLearnManager (juce::AudioProcessorValueTreeState& tree, nmbl::StateLock& stateLock);
    ~MidiLearnManager();

    /** Starts the 60 Hz tick; the owner calls it once it is whole. */
    void start();

    /** Once this returns no tick runs or starts (see nmbl::Ticker); the owner calls it
        first on destruction. Any thread. */
    void stop();

    /** Called after every change of the learn state, on the message thread. */
    std::function<void()> onStateChange;

    /** How the values the timer stores are delivered to listeners and the host; without
        one, JUCE is told on the message thread. */
    void setPublisher (std::function<void (const nmbl::ParameterEdits&)> publisher);

    //==============================================================================
    /** Audio thread: captures or queues the block's controller messages. No locks, no allocation. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Queues one value the way the audio thread does; false when the queue is full. */
    bool pushValue (juce::RangedAudioParameter* parameter, float value) noexcept;

    //==============================================================================
    /** Stores every queued value in its parameter and delivers them, without gestures. */
    void applyPendingValues();

    void startLearn();
    void completeLearn (const juce::String& paramID);
    void cancel();
    void setState (State newState);
    State getState() const noexcept { return state; }
    juce::String getLastLearnedParamID() const { return lastLearnedParamID; }

    /** Removes every mapping of the parameter; saves when any was removed. Like every
        edit of the mappings, does nothing when a restore ended while it waited. */
    void removeMapping (const juce::String& paramID);

    /** Removes every mapping and stores an empty "MIDI_MAPPINGS". */
    void clearAllMappings();

    /** The first mapping of the parameter; false (references untouched) without one. */
    bool getMappingFor (const juce::String& paramID, int& cc, int& channel) const;

    /** A copy of the mappings in order of learning. */
    std::vector<Mapping> getMappings() const;

    /** Republishes the controller table from the mappings. */
    void rebuildAtomicTable();

    /** Makes the mappings part of the saved state: from now on the host's chunk carries
        "MIDI_MAPPINGS", empty or not. */
    void saveToState();

    /** The saved state's "MIDI_MAPPINGS", or an invalid tree while the state carries none. */
    juce::ValueTree stateElement() const;

    /** Reads the mappings back from a restored chunk's "MIDI_MAPPINGS" (none, and none
        saved, when it is invalid). May run on the host's thread while the message thread
        uses the manager. */
    void restoreFromState (const juce::ValueTree& element);

    /** The mappings of a "MIDI_MAPPINGS" element that a learn could have made, in
        order: "MAP" children with a whole controller number 0 … 127, a whole channel
        1 … 16 and a parameter of the tree. As after learning them one by one, a
        later mapping replaces every earlier one of its controller or its parameter. */
    static std::vector<Mapping> mappingsFrom (const juce::ValueTree& element,
                                              const juce::AudioProcessorValueTreeState& tree);

    /** The "MIDI_MAPPINGS" element that stores the mappings. */
    static juce::ValueTree mappingsElement (const std::vector<Mapping>& mappings);

private:
    void tick();
    void setStateAndNotify (State newState);

    juce::AudioProcessorValueTreeState& apvts;
    std::function<void (const nmbl::ParameterEdits&)> publisher;
    std::vector<Mapping> mappings; // guarded by stateLock
    bool mappingsSaved = false;    // guarded by stateLock
    std::array<std::atomic<juce::RangedAudioParameter*>, kTableSize> atomicTable {};

    // JUCE's fifo keeps one slot free, so it gets one more than it must hold.
    juce::AbstractFifo pending { kQueueCapacity + 1 };
    std::array<std::pair<juce::RangedAudioParameter*, float>, kQueueCapacity + 1> pendingValues {};

    std::atomic<bool> hasCapture { false };
    std::atomic<int> capturedCc { -1 }, capturedChannel { -1 };
    std::atomic<int> audioState { static_cast<int> (State::idle) };
    State state = State::idle;
    juce::String lastLearnedParamID;
    int learnedCc = -1, learnedChannel = -1;

    // Guards the mappings and the table rebuild between the message thread and a host
    // thread saving or restoring state. Never taken by the audio thread.
    nmbl::StateLock& stateLock;

    nmbl::Ticker ticker { [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
