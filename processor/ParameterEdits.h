#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace nmbl
{

/** True on JUCE's message thread (false when there is no message manager). */
inline bool isMessageThread()
{
    const auto* const manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

/** True on the message thread while it is a thread of the host's, so that the host
    may be called from it. On Linux a plug-in's JUCE runs its messages on a thread of
    its own until the host lends it its run loop (for the editor's window); a host's
    thread is never a juce::Thread of the plug-in's. */
inline bool isHostsMessageThread()
{
    return isMessageThread() && juce::Thread::getCurrentThread() == nullptr;
}

/** The parameter values one change of the settings sets.

    A change stores each value at once and tells nobody: the parameter's own
    value is what a save and the undo history read, so a change made under the
    state lock is whole to them. Listeners and the host hear about the values
    only after the change has let go of the lock, because JUCE calls into the
    host from inside those notifications, and a host may block there.

    Knows parameters by their index in the processor; up to 32 of them. No
    allocation, so the audio thread may use it too.
*/
class ParameterEdits
{
public:
    static constexpr int kMaxParameters = 32;

    /** Stores a normalised value without notifying anyone; remembers the parameter
        when the value differs from the one it had. */
    void set (juce::AudioProcessorParameter& parameter, float normalised)
    {
        if (parameter.getValue() == normalised)
            return;

        parameter.setValue (normalised);

        const auto index = parameter.getParameterIndex();
        jassert (juce::isPositiveAndBelow (index, kMaxParameters));
        if (juce::isPositiveAndBelow (index, kMaxParameters))
            touched |= std::uint32_t { 1 } << index;
    }

    std::uint32_t indices() const noexcept { return touched; }

    /** Tells the parameters' listeners (and through JUCE's plug-in layer, the host) on
        this thread, each with its current value, one gesture per parameter when asked. */
    void notifyHere (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool withGestures) const
    {
        notify (parameters, touched, withGestures);
    }

    /** The same for a set of indices (bit i: parameter i). */
    static void notify (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                        std::uint32_t indices,
                        bool withGestures)
    {
        for (int i = 0; i < juce::jmin (parameters.size(), kMaxParameters); ++i)
        {
            if (((indices >> i) & 1u) == 0)
                continue;

            auto* const parameter = parameters.getUnchecked (i);
            if (withGestures)
                parameter->beginChangeGesture();
            // The value it holds now: a later change may have moved it since it was stored.
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
            if (withGestures)
                parameter->endChangeGesture();
        }
    }

private:
    std::uint32_t touched = 0;
};

} // namespace nmbl
