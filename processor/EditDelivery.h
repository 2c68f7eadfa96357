#pragma once

#include "processor/HostEditHandler.h"
#include "processor/ParameterEdits.h"
#include "processor/Ticker.h"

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
         gesture when asked. JUCE's plug-in layer sets its edit controller's copy and
         calls the host from inside it, and every listener hears it there too.
       - any other thread: the same on that thread, through HostEditHandler: the edit
         controller's copy, then the host's component handler. The copy is set as a
         plain value (never stored back into the processor), only while JUCE's
         controller is connected and not terminating. The handler is one held by
         reference and still named by the controller: the one JUCE hands over if the
         host set it before connecting, or the one taken from the controller inside
         the host's own call to it on the thread that connected it (a program pick
         through its program parameter).
       - where no handler may be used there: the edit controller's copy, and JUCE's
         notification on that thread, which JUCE's layer sends as output changes of
         the next block. Not every host takes those: what it holds is then not known
         (rule 5). A restore sends none: the host reads it back (rule 6).
       A value is read as it is sent, so a send never carries an older value than
       one sent before it.
    3. The listeners rule 2 did not reach, JUCE's parameter tree and the editor, are
       told directly on the message thread within one tick. Through JUCE's
       notification its VST3 layer would tell the host a second time.
    4. The audio thread tells no one: no listener, no lock, no allocation for values
       other threads stored.
    5. What the host holds of each parameter is recorded, from every send: ours, and
       JUCE's notifications, whose sends to the host this class brackets (it hears a
       notification as a parameter listener before JUCE's layer sends it, and as a
       processor listener after). A value the host set itself (its automation, its
       own controls) counts as it sent it.
       - The host agrees with the plug-in when it holds the same value, or one the
         parameter stores as that value: a choice snaps, a range with a conversion
         rounds. So the host's own values never come back to it as our edits.
       - Two sends of one parameter that overlap may reach the host in either order:
         the record is then "not known" and never claims an agreement.
       - Where host and plug-in disagree for two ticks with no send under way, the
         message thread, while it is the host's, tells the host the current value.
         This settles crossed sends, reaches a host that took no edit, and brings the
         host up to date once it lends the plug-in its thread: until then (Linux,
         without the host's run loop) the message thread is JUCE's own and tells the
         host nothing.
    6. After a restore the host reads every value back: VST3 hosts follow the
       component's setState with the edit controller's setComponentState, where JUCE
       reads the values and asks the host to restart them (kParamValuesChanged). So a
       restore records the restored values as the host's and sends nothing, except
       again the values sent since the last block, which a host may still hold queued
       for it (Ardour 7 does) to apply over the restore. It sets the edit controller's
       copies itself, the program's among them, for a host that reads them without
       setComponentState.
    7. A program the plug-in picks itself on the message thread (the editor's menu and
       keys, reset, undo, redo, A/B, a preset file) reaches the host's program
       parameter through JUCE's layer (updateHostDisplay with the program changed) at
       the next tick while the message thread is the host's. JUCE's layer sends it only
       when its controller's copy differs: a pick the host made through that parameter
       is in the copy by then, so the host never hears its own pick back. A host
       thread's program change is the host's own pick.
    8. The tick runs on the message thread and only while the owner is whole: the
       owner starts it last in its constructor and stops it first in its destructor.
       JUCE's timer does not wait for a tick under way when it stops, and JUCE's edit
       controller may drop the last reference to the processor on a host thread, so
       stop() waits for a running tick (see Ticker). A tick may be inside the editor or
       the host meanwhile: the destructor holds nothing such a tick can wait for.
       JUCE's tree state has a timer of its own with the same fault: it is kept
       stopped, and the tick runs its flush.
*/
class EditDelivery : private juce::AudioProcessorListener,
                     private juce::AudioProcessorParameter::Listener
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

    /** Starts the tick; the owner calls it once it is whole. */
    void start();

    /** Once this returns no tick runs or starts; the owner calls it first on destruction. Any thread. */
    void stop();

    /** The host's component handler, as JUCE's VST3 layer hands it over. */
    void takeHostHandler (Steinberg::FUnknown* hostObject);

    /** Said from inside the host's own call to JUCE's edit controller: the handler the host
        gave the controller may be taken here (see HostEditHandler). */
    void hostCallsItsController();

    /** The current program changed on the message thread (see rule 7). Any thread. */
    void programChanged() noexcept;

    /** The values a change stored, once the change has let go of the state lock. Any thread. */
    void deliver (const ParameterEdits& edits, bool withGestures);

    /** The values a restore stored, and its program (see rule 6). */
    void deliverRestored (const ParameterEdits& edits);

    /** The audio thread, as each block starts. Lock-free. */
    void blockStarting() noexcept;

    /** Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    static constexpr int kMaxParameters = ParameterEdits::kMaxParameters;

    /** One send of a parameter's value to the host, under way. */
    struct Send
    {
        int index = -1;
        std::uint32_t ticket = 0;
        bool crowded = false; // another send of the parameter was under way when it began
    };

    // JUCE's notification: parameter listeners hear it first, processor listeners last.
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void tick();

    Send beginSend (int index) noexcept;
    void endSend (const Send& send, float valueSent) noexcept;
    bool hostAgrees (int index, float held, float value) const;

    void sendToHost (const HostEditHandler::Link& link, std::uint32_t indices);
    void setControllersCopies (const HostEditHandler::Link& link, std::uint32_t indices) const;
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

    HostEditHandler host { processor };

    // What the host holds of each parameter; NaN while that is not known.
    std::array<std::atomic<float>, kMaxParameters> heldByHost {};
    std::array<std::atomic<std::uint32_t>, kMaxParameters> sendsBegun {};
    std::array<std::atomic<int>, kMaxParameters> sendsUnderWay {};

    // The JUCE notification of each parameter under way, and how deeply nested on its
    // thread. JUCE holds the parameter's listener lock from its first listener to its last.
    std::array<Send, kMaxParameters> notifying {};
    std::array<int, kMaxParameters> notifyingDepth {};

    // Parameter indices as bit sets.
    std::atomic<std::uint32_t> owedToListeners { 0 };
    std::atomic<std::uint32_t> sentSinceLastBlock { 0 }; // a host may still hold them queued
    std::atomic<bool> programOwed { false };

    // Message thread: parameters found apart from the host at the last tick, and their values then.
    std::uint32_t apart = 0;
    std::array<float, kMaxParameters> apartValues {};

    std::vector<Listener*> listeners; // message thread

    Ticker ticker { [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE (EditDelivery)
};

} // namespace nmbl
