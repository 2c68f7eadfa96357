#include "processor/HostEditHandler.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace nmbl
{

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
    handler = found;
}

void HostEditHandler::edit (std::uint32_t parameterID, double normalised) const
{
    if (auto* const h = handler.load())
    {
        h->beginEdit (parameterID);
        h->performEdit (parameterID, normalised);
        h->endEdit (parameterID);
    }
}

} // namespace nmbl
