#pragma once

#include <juce_core/juce_core.h>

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

/** The VST3 host's own component handler, which JUCE's VST3 layer hands over.

    Through it a change made on a host thread reaches the host on that same
    thread, as the host's own edits do. JUCE would otherwise queue such values
    and send them as output changes of a later block, after whatever the host
    did meanwhile (a restore, say).
*/
class HostEditHandler
{
public:
    HostEditHandler() = default;
    ~HostEditHandler();

    /** Takes the handler from a host object; keeps a reference until destruction, as a
        thread may still be using it when the host hands over another. */
    void take (Steinberg::FUnknown* hostObject);

    bool isSet() const noexcept { return handler.load() != nullptr; }

    /** One edit as a host expects it from its user interface: begin, value, end. */
    void edit (std::uint32_t parameterID, double normalised) const;

private:
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };
    std::vector<Steinberg::Vst::IComponentHandler*> taken; // guarded by takeLock
    juce::CriticalSection takeLock;

    JUCE_DECLARE_NON_COPYABLE (HostEditHandler)
};

} // namespace nmbl
