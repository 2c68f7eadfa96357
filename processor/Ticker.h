#pragma once

#include <functional>
#include <memory>

namespace nmbl
{

/** A timer on the message thread that its owner may stop, and then be destroyed, on any thread.

    JUCE 7.0.5's Timer lets go of its lock before it calls back, so stopTimer can return
    while a callback runs, or is about to start, on the message thread; an owner
    destroyed on a host thread is then freed under its own tick. Here stop() waits for a
    tick that is running, and the timer object itself is let go on the message thread,
    after any call JUCE's timer thread may still make into it.

    JUCE must stay initialised while a ticker lives (see JuceRunning): a timer stopped
    after JUCE shut down and started again would be taken out of the new start's list.
*/
class Ticker
{
public:
    explicit Ticker (std::function<void()> onTick);
    ~Ticker();

    /** Starts ticking. Any thread; once. */
    void start (int intervalMs);

    /** Once this returns, no tick runs or starts. Waits for a tick under way on another
        thread, so the caller must hold nothing that a tick may wait for; from inside a
        tick, it returns at once. Any thread. */
    void stop();

private:
    class Clock;
    std::shared_ptr<Clock> clock;

    Ticker (const Ticker&) = delete;
    Ticker& operator= (const Ticker&) = delete;
};

} // namespace nmbl
