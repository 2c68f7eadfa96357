#pragma once

#include "processor/HostEditHandler.h"
#include "processor/MidiLearnManager.h"
#include "processor/ParameterEdits.h"
#include "processor/Parameters.h"
#include "processor/ShimmerEngine.h"
#include "processor/StateLock.h"
#include "processor/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The plug-in's audio processor: what the host creates and talks to.

    No call from a host waits for another thread, and no lock of ours is held
    while JUCE or we call into the host: a change stores its values under the
    state lock and announces them after letting go (see nmbl::ParameterEdits).
*/
class NMBLProcessor : public juce::AudioProcessor,
                      public juce::VST3ClientExtensions
{
public:
    enum class Slot
    {
        A = 0,
        B = 1
    };

    NMBLProcessor();
    ~NMBLProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** JUCE's VST3 layer hands over the host's component handler here. */
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    //==============================================================================
    /** The settings record built from the current raw parameter values. */
    ShimmerSettings readSettings() const;

    /** The main menu's reset: one undo step back to "Init". */
    void resetToDefaults();

    /** Name of the user preset the settings came from; empty after a factory program.
        Host threads may change it, so it is only reached through these two calls. */
    juce::String getUserPresetName() const;
    void setUserPresetName (const juce::String& name);

    /** Where the settings came from: "user:<name>" or "program:<index>". */
    juce::String presetTag() const;

    /** Restores the user preset name or current program from a tag; other tags change nothing. */
    void applyPresetTag (const juce::String& tag);

    //==============================================================================
    /** Makes a compare slot the one being edited; the other keeps its settings and undo history. */
    void selectCompareSlot (Slot slot);

    /** The "A>B" key: slot B becomes slot A, as one undo step of B. */
    void copyAToB();

    /** A copy of the stored slot that is not being edited (empty values: never stored). Any thread. */
    nmbl::Snapshot getOtherSlot() const;

    /** The host chunk's "COMPARE" element, and reading one back (an invalid tree gives slot A
        and an empty other slot). Any thread. */
    juce::ValueTree writeCompare() const;
    void readCompare (const juce::ValueTree& compare);

    //==============================================================================
    /** The settings as a preset document, without the MIDI mappings; null when they cannot be read. */
    std::unique_ptr<juce::XmlElement> userPresetXml();

    /** Applies a preset document as one undo step and takes its name; false, changing
        nothing, when the root is not this plug-in's state. */
    bool loadUserPresetState (const juce::XmlElement& preset, const juce::String& presetName);

    /** What a restore keeps of a host chunk: the parts the state defines, each
        once. "program"; one "PARAM" per parameter, the first (as a preset is
        read), with its value as a number; the first "MIDI_MAPPINGS", holding
        only the mappings a learn could have made; the first "COMPARE". */
    juce::ValueTree stateFromChunk (const juce::ValueTree& chunk) const;

    static const juce::Identifier programProperty;

    /** Tells listeners and the host about values a change has stored, once the change has
        let go of the state lock. On the message thread JUCE tells the host, with one
        gesture per value when asked. On any other thread the host hears them on that
        thread through its component handler, and listeners hear them at the start of the
        next block, where JUCE's VST3 layer then picks up the current values (or, with an
        editor open and no blocks coming, on the message thread). */
    void announce (const nmbl::ParameterEdits& edits, bool withGestures);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    ShimmerEngine engine;

private:
    juce::String userPresetName; // guarded by presetNameLock
    std::atomic<int> currentProgram { 0 };

    // Held by every change of more than one part of what a host saves, by the
    // save and by the restore (see nmbl::StateLock).
    nmbl::StateLock stateLock;
    // Held only around the name: the undo history reads it from inside parameter listeners.
    mutable juce::CriticalSection presetNameLock;

public:
    static constexpr int kUndoCapacity = 128;
    nmbl::UndoHistory undoHistory { *this, kUndoCapacity, stateLock };
    MidiLearnManager midiLearn { apvts, stateLock };

    std::atomic<Slot> activeSlot { Slot::A }; // changed under stateLock

private:
    /** Stores the factory program's values, its number and no user preset name; no undo step.
        The caller holds the state lock and announces the edits after letting go of it. */
    void applyProgram (int index, nmbl::ParameterEdits& edits);

    /** A restore's values, stored as JUCE would bind the chunk's children to the parameters. */
    void restoreParameters (const juce::ValueTree& chunk, nmbl::ParameterEdits& edits);

    /** The live tree keeps its parameter children and takes every other child from the chunk. */
    void restoreOtherChildren (const juce::ValueTree& chunk);

    /** Tells listeners about values stored off the message thread: on the audio thread at
        the start of a block, or on the message thread, with an editor open, when no block
        came for a while. */
    void notifyOwedValues();

    /** Sends the parameters' current values to the host through its handler, on this thread. */
    void sendToHost (std::uint32_t indices);

    /** Notifies on the message thread, where JUCE tells the host from inside the notifications. */
    void notifyOnMessageThread (std::uint32_t indices, bool withGestures);

    struct OwedValuesTimer : private juce::Timer
    {
        explicit OwedValuesTimer (NMBLProcessor& processor);
        ~OwedValuesTimer() override;

    private:
        void timerCallback() override;

        NMBLProcessor& owner;
        std::uint64_t blocksAtLastTick = 0;
        std::uint32_t quietMs = 0;
    };

    nmbl::Snapshot otherSlot;                  // guarded by stateLock
    nmbl::UndoHistory::Stacks otherSlotStacks; // guarded by stateLock
    std::array<std::atomic<float>*, NMBLParams::numParameters> rawValues {};

    // The host's side of the host-thread path (see announce): its handler and its names
    // for the parameters, in index order.
    nmbl::HostEditHandler hostEdits;
    std::array<std::uint32_t, NMBLParams::numParameters> hostParameterIDs {};

    // Parameter indices as bit sets.
    std::atomic<std::uint32_t> owedToListeners { 0 };          // stored off the message thread, listeners not yet told
    std::atomic<std::uint32_t> notifyingOnMessageThread { 0 }; // the message thread is telling listeners now
    std::atomic<std::uint32_t> sentToHostSinceLastBlock { 0 };  // sent through the handler; a host may still hold them
    std::atomic<std::uint64_t> blocksProcessed { 0 };
    std::atomic<std::uint32_t> quietBeforeMessageThreadNotifiesMs { 200 };
    OwedValuesTimer owedValuesTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NMBLProcessor)
};
