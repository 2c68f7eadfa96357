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
class IEditController;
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

    JUCE 7.0.5 hands the plug-in the handler only when its edit controller is connected to
    the component; a host that sets the handler afterwards (Qtractor does) gives it to the
    edit controller alone. So the edit controller's own handler comes first, and the one
    handed over is kept for when there is no edit controller to ask.
*/
class HostEditHandler
{
public:
    explicit HostEditHandler (juce::AudioProcessor& processorToReach);
    ~HostEditHandler();

    /** Takes the handler from a host object; keeps a reference until destruction, as a
        thread may still be using it when the host hands over another. */
    void take (Steinberg::FUnknown* hostObject);

    /** The host as this thread can reach it now; holds what it found until it goes. */
    class Link
    {
    public:
        Link (Link&& other) noexcept;
        Link& operator= (Link&&) = delete;
        ~Link();

        /** True when an edit reaches the host. */
        bool reachesHost() const noexcept { return handler != nullptr; }

        /** One edit as a host expects it from its user interface (begin, value, end), with
            the edit controller's copy set before. */
        void edit (std::uint32_t parameterID, double normalised) const;

        /** Sets the edit controller's copy alone. */
        void setControllersCopy (std::uint32_t parameterID, double normalised) const;

    private:
        friend class HostEditHandler;
        Link (Steinberg::Vst::IEditController* controllerFound, Steinberg::Vst::IComponentHandler* handlerFound);

        Steinberg::Vst::IEditController* controller = nullptr; // referenced
        Steinberg::Vst::IComponentHandler* handler = nullptr;  // referenced

        JUCE_DECLARE_NON_COPYABLE (Link)
    };

    /** Not for the audio thread's blocks: it takes the processor's listener lock. */
    Link link() const;

private:
    juce::AudioProcessor& processor;
    std::atomic<Steinberg::Vst::IComponentHandler*> handedOver { nullptr };
    std::vector<Steinberg::Vst::IComponentHandler*> taken; // guarded by takeLock
    juce::CriticalSection takeLock;

    JUCE_DECLARE_NON_COPYABLE (HostEditHandler)
};

} // namespace nmbl
