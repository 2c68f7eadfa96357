#include "processor/HostEditHandler.h"

#if ! defined (DEVELOPMENT) && ! defined (RELEASE) && ! defined (_DEBUG) && ! defined (NDEBUG)
 #define DEVELOPMENT 0 // as JUCE's VST3 layer includes the SDK
#endif
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include <algorithm>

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

// JUCE's controller leaves the list under this lock as the first step of its terminate:
// while it is held, a controller found in the list keeps its parameters and its handler.
class ListenersHeld
{
public:
    explicit ListenersHeld (juce::AudioProcessor& p)
        : processor (p), lock (p.*reached (ProcessorListenerLock {}))
    {
    }

    // JUCE's edit controller is the SDK's EditController.
    Steinberg::Vst::EditController* editController() const
    {
        for (auto* listener : processor.*reached (ProcessorListeners {}))
            if (auto* const controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
                return static_cast<Steinberg::Vst::EditController*> (controller);
        return nullptr;
    }

private:
    juce::AudioProcessor& processor;
    const juce::ScopedLock lock;
};

// The copy the host reads with getParamNormalized, set as the SDK's own Parameter would set
// it. JUCE's override of setNormalized would also store the value into the processor.
struct ParameterCopy : Steinberg::Vst::Parameter
{
    static void set (Steinberg::Vst::Parameter& parameter, double normalised)
    {
        parameter.*(&ParameterCopy::valueNormalized) = juce::jlimit (0.0, 1.0, normalised);
    }
};

// The controller's parameter object, found through its virtual table. Named directly, the
// compiler may inline the SDK's own version, whose code only JUCE's VST3 layer links.
Steinberg::Vst::Parameter* parameterOf (Steinberg::Vst::EditController& controller, Steinberg::Vst::ParamID id)
{
    Steinberg::Vst::Parameter* (Steinberg::Vst::EditController::*const find) (Steinberg::Vst::ParamID) =
        &Steinberg::Vst::EditController::getParameterObject;
    return (controller.*find) (id);
}

// JUCE's VST3 layer names its program parameter 'prst'.
constexpr Steinberg::Vst::ParamID kProgramParameterID = 0x70727374;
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
    connectingThread = juce::Thread::getCurrentThreadId();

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

void HostEditHandler::takeControllersHandler()
{
    if (juce::Thread::getCurrentThreadId() != connectingThread.load())
        return;

    const ListenersHeld held { processor };
    const auto* const controller = held.editController();
    auto* const handler = controller != nullptr ? controller->getComponentHandler() : nullptr;
    if (handler == nullptr)
        return;

    const juce::ScopedLock lock (takeLock);
    if (std::find (taken.begin(), taken.end(), handler) == taken.end())
    {
        handler->addRef();
        taken.push_back (handler);
    }
}

bool HostEditHandler::holds (Steinberg::Vst::IComponentHandler* handler) const
{
    const juce::ScopedLock lock (takeLock);
    return std::find (taken.begin(), taken.end(), handler) != taken.end();
}

HostEditHandler::Link HostEditHandler::link() const
{
    const ListenersHeld held { processor };
    if (const auto* const controller = held.editController())
    {
        // Only the handler the controller names now, and only one held here: a handler the
        // host gave meanwhile may be going again on another thread.
        auto* const named = controller->getComponentHandler();
        return { processor, named != nullptr && holds (named) ? named : nullptr };
    }

    // A VST3 host without JUCE's controller has terminated it.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        return { processor, nullptr };

    const juce::ScopedLock lock (takeLock);
    return { processor, handedOver };
}

//==============================================================================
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
    const ListenersHeld held { processor };
    if (auto* const controller = held.editController())
        if (auto* const parameter = parameterOf (*controller, parameterID))
            ParameterCopy::set (*parameter, normalised);
}

void HostEditHandler::Link::setControllersProgram (int program) const
{
    const ListenersHeld held { processor };
    auto* const controller = held.editController();
    auto* const parameter = controller != nullptr ? parameterOf (*controller, kProgramParameterID) : nullptr;
    if (parameter != nullptr && (parameter->getInfo().flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
        ParameterCopy::set (*parameter, parameter->toNormalized (program));
}

} // namespace nmbl
