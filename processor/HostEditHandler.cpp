#include "processor/HostEditHandler.h"

#if ! defined (DEVELOPMENT) && ! defined (RELEASE) && ! defined (_DEBUG) && ! defined (NDEBUG)
 #define DEVELOPMENT 0 // as JUCE's VST3 layer includes the SDK
#endif
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

namespace nmbl
{
namespace
{
// JUCE's edit controller listens to the processor, and JUCE 7.0.5 keeps a processor's
// listeners and their lock private. An explicit instantiation may name private
// members: these two reach the list and its lock, and nothing else.
template <typename Tag, typename Tag::Member member>
struct Reach
{
    friend typename Tag::Member reached (Tag) { return member; }
};

struct ProcessorListeners
{
    using Member = juce::Array<juce::AudioProcessorListener*> juce::AudioProcessor::*;
    friend Member reached (ProcessorListeners);
};

struct ProcessorListenerLock
{
    using Member = juce::CriticalSection juce::AudioProcessor::*;
    friend Member reached (ProcessorListenerLock);
};

template struct Reach<ProcessorListeners, &juce::AudioProcessor::listeners>;
template struct Reach<ProcessorListenerLock, &juce::AudioProcessor::listenerLock>;

// Referenced, so that a controller the host terminates meanwhile stays whole while it is used.
// The listener lock is the one JUCE's controller takes to leave the list on terminate.
Steinberg::Vst::IEditController* findEditController (juce::AudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.*reached (ProcessorListenerLock {}));
    for (auto* listener : processor.*reached (ProcessorListeners {}))
    {
        if (auto* const controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
        {
            controller->addRef();
            return controller;
        }
    }
    return nullptr;
}

// JUCE's edit controller is the SDK's EditController, which keeps the handler the host set.
Steinberg::Vst::IComponentHandler* handlerOf (Steinberg::Vst::IEditController* controller)
{
    return controller != nullptr ? static_cast<Steinberg::Vst::EditController*> (controller)->getComponentHandler()
                                 : nullptr;
}
} // namespace

HostEditHandler::HostEditHandler (juce::AudioProcessor& processorToReach)
    : processor (processorToReach)
{
}

HostEditHandler::~HostEditHandler()
{
    for (auto* h : taken)
        h->release();
}

void HostEditHandler::take (Steinberg::FUnknown* hostObject)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;
    if (hostObject != nullptr)
    {
        void* object = nullptr;
        const auto result = hostObject->queryInterface (INLINE_UID_OF (Steinberg::Vst::IComponentHandler), &object);
        if (result == Steinberg::kResultOk)
            found = static_cast<Steinberg::Vst::IComponentHandler*> (object);
    }

    const juce::ScopedLock lock (takeLock);
    if (found != nullptr)
        taken.push_back (found);
    handedOver = found;
}

HostEditHandler::Link HostEditHandler::link() const
{
    auto* const controller = findEditController (processor);
    auto* handler = handlerOf (controller);
    if (handler == nullptr)
        handler = handedOver.load();
    if (handler != nullptr)
        handler->addRef();
    return { controller, handler };
}

//==============================================================================
HostEditHandler::Link::Link (Steinberg::Vst::IEditController* controllerFound,
                             Steinberg::Vst::IComponentHandler* handlerFound)
    : controller (controllerFound),
      handler (handlerFound)
{
}

HostEditHandler::Link::Link (Link&& other) noexcept
    : controller (std::exchange (other.controller, nullptr)),
      handler (std::exchange (other.handler, nullptr))
{
}

HostEditHandler::Link::~Link()
{
    if (handler != nullptr)
        handler->release();
    if (controller != nullptr)
        controller->release();
}

void HostEditHandler::Link::edit (std::uint32_t parameterID, double normalised) const
{
    setControllersCopy (parameterID, normalised);

    if (handler != nullptr)
    {
        handler->beginEdit (parameterID);
        handler->performEdit (parameterID, normalised);
        handler->endEdit (parameterID);
    }
}

void HostEditHandler::Link::setControllersCopy (std::uint32_t parameterID, double normalised) const
{
    if (controller != nullptr)
        controller->setParamNormalized (parameterID, normalised);
}

} // namespace nmbl
