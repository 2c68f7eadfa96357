#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace nmbl::test
{
/** Runs the message loop until the condition holds; false when it never does.
    Generous: a loaded machine running the suite in parallel can be slow to deliver events. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

/** Runs the message loop for a while, whatever happens meanwhile. */
inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}
} // namespace nmbl::test
