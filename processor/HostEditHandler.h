#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Steinberg
{
class FUnknown;
namespace Vst
{
class IComponentHandler;
} // namespace Vst
} // namespace Steinberg

namespace nmbl
{

/** The way to a VST3 host for a value the plug-in changes on one of the host's threads:
    the host's component handler, and the copy of every value that JUCE's edit controller
    keeps (what the host reads back with getParamNormalized).

    Through it a change made on a host thread reaches the host on that same thread, as
    the host's own edits do, with the edit controller's copy set first, as JUCE's own
    message-thread path sets it. JUCE would otherwise queue such values and send them as
    output changes of a later block, after whatever the host did meanwhile (a restore, say).

    What the host may do on its other threads meanwhile decides how each is reached:
    - The edit controller is reached only while the processor's listener lock is held and
      the controller is among the listeners: JUCE's controller leaves the list under that
      lock as the first step of its terminate, before it frees its parameters. So nothing
      here reaches a controller the host is terminating or has terminated.
    - Its copy is set as a plain value, never through JUCE's setParamNormalized, which also
      stores the value into the processor (a value read a moment earlier would overwrite a
      newer one another thread stored meanwhile).
    - The host's handler is only used while this object holds a reference to it, taken
      where the host cannot be changing it. JUCE hands over the one the host gave before
      connecting. One the host gave afterwards (Qtractor does) is read from the edit
      controller only inside the host's own call to it, on the thread that connected it:
      the host's user-interface thread, where VST3 hosts set and take back their handler.
      (A host that changes its handler on another thread at that very moment would race
      JUCE's own controller, which reads its handler in such calls too.) A handler is
      used only while the edit controller still names it, so one the host took back is
      called no more; without a controller (terminated) no VST3 host is called.
*/
class HostEditHandler
{
public:
    explicit HostEditHandler (juce::AudioProcessor& processorToReach);
    ~HostEditHandler();

    /** Takes the handler JUCE's VST3 layer hands over as the host connects its edit
        controller (none when the host gives it later); keeps a reference until destruction,
        as a thread may still be using it when the host hands over another. */
    void take (Steinberg::FUnknown* hostObject);

    /** Takes the handler the host gave JUCE's edit controller, when this is the thread that
        connected it. Only from inside the host's own call to the edit controller. */
    void takeControllersHandler();

    /** The host as this thread can reach it now. */
    class Link
    {
    public:
        /** True when an edit reaches the host. */
        bool reachesHost() const noexcept { return handler != nullptr; }

        /** One edit as a host expects it from its user interface (begin, value, end), with
            the edit controller's copy set before. */
        void edit (std::uint32_t parameterID, double normalised) const;

        /** Sets the edit controller's copy alone. */
        void setControllersCopy (std::uint32_t parameterID, double normalised) const;

        /** Sets the edit controller's copy of JUCE's program parameter. */
        void setControllersProgram (int program) const;

    private:
        friend class HostEditHandler;
        Link (juce::AudioProcessor& processorToReach, Steinberg::Vst::IComponentHandler* handlerFound)
            : processor (processorToReach), handler (handlerFound)
        {
        }

        juce::AudioProcessor& processor;
        Steinberg::Vst::IComponentHandler* handler = nullptr; // kept alive by the HostEditHandler
    };

    /** Not for the audio thread's blocks: it takes the processor's listener lock. */
    Link link() const;

private:
    bool holds (Steinberg::Vst::IComponentHandler* handler) const;

    juce::AudioProcessor& processor;
    std::atomic<juce::Thread::ThreadID> connectingThread { nullptr };
    Steinberg::Vst::IComponentHandler* handedOver = nullptr; // guarded by takeLock
    std::vector<Steinberg::Vst::IComponentHandler*> taken;   // referenced; guarded by takeLock
    juce::CriticalSection takeLock;

    JUCE_DECLARE_NON_COPYABLE (HostEditHandler)
};

} // namespace nmbl
