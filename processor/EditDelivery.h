#pragma once

#include "processor/HostEditHandler.h"
#include "processor/ParameterEdits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace nmbl
{

/** How a value the plug-in stores itself (a program, a restore, undo, A/B, a preset
    file, a MIDI-learned controller) reaches the engine, the listeners and the host,
    from whichever thread stored it.

    1. A change stores its values in the parameters and tells no one
       (ParameterEdits). The engine and every reader of settings read the parameters,
       so a value counts at once, on every thread.
    2. The host hears each value once, from the thread that changed it, and only from
       a thread of the host's:
       - the message thread while it is the host's: JUCE's notification, with a
         gesture when asked. JUCE's plug-in layer calls the host from inside it, and
         every listener hears it there too.
       - any other thread: the host's component handler, on that thread.
       A value is read as it is sent, so a send never carries an older value than
       one sent before it.
    3. The listeners rule 2 did not reach, JUCE's parameter tree and the editor, are
       told directly on the message thread within one tick. Through JUCE's
       notification its VST3 layer would tell the host a second time.
    4. The audio thread tells no one: no listener, no lock, no allocation for values
       other threads stored.
    5. What the host was last told of each parameter is kept, from JUCE's
       notifications as from ours. Where it differs from the parameter for two ticks
       with no send under way, the message thread, while it is the host's, tells the
       host the current value. This settles two threads' sends that crossed, reaches
       a host that gave no handler, and brings the host up to date once it lends the
       plug-in its thread: until then (Linux, without the host's run loop) the message
       thread is JUCE's own and tells the host nothing.
*/
class EditDelivery : private juce::AudioProcessorListener,
                     private juce::Timer
{
public:
    /** Told on the message thread about values that reached the parameters without JUCE's notification. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Bit i stands for the parameter with index i. */
        virtual void valuesDelivered (std::uint32_t indices) = 0;
    };

    static constexpr int kTickMs = 20;

    explicit EditDelivery (juce::AudioProcessorValueTreeState& tree);
    ~EditDelivery() override;

    /** The host's component handler, as JUCE's VST3 layer hands it over. */
    void takeHostHandler (Steinberg::FUnknown* hostObject);

    /** The values a change stored, once the change has let go of the state lock. Any thread. */
    void deliver (const ParameterEdits& edits, bool withGestures);

    /** The values a restore stored. The host reads every value back after its restore
        (JUCE tells it nothing from inside one); the listeners are told as after a change. */
    void deliverRestored (const ParameterEdits& edits);

    /** The audio thread, as each block starts. Lock-free. */
    void blockStarting() noexcept;

    /** Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    static constexpr int kMaxParameters = ParameterEdits::kMaxParameters;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void timerCallback() override;

    void sendToHost (std::uint32_t indices);
    /** JUCE's notification on the host's message thread (which also tells the host),
        our own on a message thread that is not the host's, the next tick elsewhere. */
    void reachListeners (std::uint32_t indices, bool withGestures);
    void tellListeners (std::uint32_t indices);
    void updateTree (int index);
    void settleHost();

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    int count = 0;
    std::array<juce::RangedAudioParameter*, kMaxParameters> parameters {};
    std::array<std::atomic<float>*, kMaxParameters> rawValues {};
    std::array<std::uint32_t, kMaxParameters> hostIDs {}; // JUCE's VST3 layer's names for them

    HostEditHandler hostHandler;
    std::array<std::atomic<float>, kMaxParameters> toldToHost {};
    std::array<std::atomic<int>, kMaxParameters> sending {};

    // Parameter indices as bit sets.
    std::atomic<std::uint32_t> owedToListeners { 0 };
    std::atomic<std::uint32_t> sentSinceLastBlock { 0 }; // a host may still hold them queued

    // Message thread: parameters found apart from the host at the last tick, and their values then.
    std::uint32_t apart = 0;
    std::array<float, kMaxParameters> apartValues {};

    std::vector<Listener*> listeners; // message thread

    JUCE_DECLARE_NON_COPYABLE (EditDelivery)
};

} // namespace nmbl
