#pragma once

#include "processor/EditDelivery.h"
#include "processor/JuceRunning.h"
#include "processor/MidiLearnManager.h"
#include "processor/ParameterEdits.h"
#include "processor/Parameters.h"
#include "processor/ShimmerEngine.h"
#include "processor/StateLock.h"
#include "processor/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

/** The plug-in's audio processor: what the host creates and talks to.

    No call from a host waits for another thread, and no lock of ours is held
    while JUCE or we call into the host: a change stores its values under the
    state lock and delivers them after letting go (see nmbl::EditDelivery).
*/
class NMBLProcessor : public juce::AudioProcessor,
                      public juce::VST3ClientExtensions
{
    // First: every other member may need JUCE's messages and timers until it is gone.
    const nmbl::JuceRunning juceRunning { wrapperType };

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
    /** The settings record built from the parameters' current values. Any thread. */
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

    /** Runs inside every restore while it holds the state lock; tests keep a restore
        under way with it while another thread begins a change. */
    std::function<void()> whileRestoring;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    ShimmerEngine engine;

    /** How the values changes store reach the listeners and the host. */
    nmbl::EditDelivery delivery { apvts };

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
    /** Delivers a change's values as the user's own edits: one gesture each. */
    std::function<void (const nmbl::ParameterEdits&)> deliverWithGestures();

    /** Stores the current program's number; one picked on the message thread is the plug-in's
        own pick, which the host hears of (see nmbl::EditDelivery). */
    void setProgramNumber (int index);

    /** Stores the factory program's values, its number and no user preset name; no undo step.
        The caller holds the state lock and announces the edits after letting go of it. */
    void applyProgram (int index, nmbl::ParameterEdits& edits);

    /** A restore's values, stored as JUCE would bind the chunk's children to the parameters. */
    void restoreParameters (const juce::ValueTree& chunk, nmbl::ParameterEdits& edits);

    /** The saved state as a tree: the program and the parameters' values, and for the host's
        chunk the mappings and the compare element too. The caller holds the state lock. */
    juce::ValueTree currentState (bool forHost) const;

    nmbl::Snapshot otherSlot;                  // guarded by stateLock
    nmbl::UndoHistory::Stacks otherSlotStacks; // guarded by stateLock

    // What the settings record reads, in layout order.
    std::array<const juce::RangedAudioParameter*, NMBLParams::numParameters> settingsSource {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NMBLProcessor)
};
