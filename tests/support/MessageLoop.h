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

/** Counts the turns a timer of the given period has had on the message thread since it
    was made: what the loop actually did, where a loaded machine stretches the time.
    JUCE calls every timer that is due in the same pass, so one of the same period turns
    as often as another, a pass behind at most. Message thread. */
class LoopTicks : private juce::Timer
{
public:
    explicit LoopTicks (int periodMs) { startTimer (periodMs); }
    ~LoopTicks() override { stopTimer(); }

    int count() const { return ticks; }

private:
    void timerCallback() override { ++ticks; }

    int ticks = 0;
};

/** Runs the message loop until a timer of the given period has turned that many times,
    however long that takes: for checks that something does not happen, or has settled. */
inline void pumpForTicks (int periodMs, int turns)
{
    const LoopTicks ticks (periodMs);
    pumpUntil ([&] { return ticks.count() >= turns; });
}
} // namespace nmbl::test
