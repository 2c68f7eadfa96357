#include "processor/Ticker.h"

#include "processor/ParameterEdits.h"

#include <mutex>

namespace nmbl
{

class Ticker::Clock final : public juce::Timer,
                            public std::enable_shared_from_this<Clock>
{
public:
    explicit Clock (std::function<void()> f)
        : onTick (std::move (f))
    {
    }

    ~Clock() override { stopTimer(); }

    void timerCallback() override
    {
        // A tick may stop its own ticker, whose owner then lets go of it.
        const auto keptAlive = shared_from_this();
        const std::lock_guard<std::recursive_mutex> held (running);
        if (! stopped)
            onTick();
    }

    void stopTicks()
    {
        {
            // Recursive, so a tick may stop it; another thread waits here for a tick under way.
            const std::lock_guard<std::recursive_mutex> held (running);
            stopped = true;
        }
        stopTimer();
    }

private:
    std::function<void()> onTick;
    std::recursive_mutex running;
    bool stopped = false; // guarded by running
};

Ticker::Ticker (std::function<void()> onTick)
    : clock (std::make_shared<Clock> (std::move (onTick)))
{
}

Ticker::~Ticker()
{
    stop();
}

void Ticker::start (int intervalMs)
{
    if (clock != nullptr)
        clock->startTimer (intervalMs);
}

void Ticker::stop()
{
    if (clock == nullptr)
        return;

    clock->stopTicks();

    // JUCE's timer thread may have picked this timer just before it stopped and still
    // call it on the message thread: the clock is let go there, after that call.
    auto last = std::move (clock);
    if (! isMessageThread())
        juce::MessageManager::callAsync ([last] {});
}

} // namespace nmbl
