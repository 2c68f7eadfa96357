/*
 * Keeps worker threads that did not stop in time until their work returns, deletes them once they
 * have ended, and paces download progress reports. The abandoned threads sit in one function-local
 * static list guarded by its own mutex. abandonThread adds to the list after reaping,
 * reapAbandonedThreads removes the threads that have ended, and abandonedThreadsRunning counts
 * those still running. ProgressPacer keeps only the time of its last report.
 */
#include "update/CheckerCore.h"

#include <algorithm>
#include <mutex>

namespace tollmere::update::core_detail
{

namespace
{
    constexpr juce::uint32 kProgressIntervalMs = 79;

    struct Abandoned
    {
        std::mutex mutex;
        std::vector<std::unique_ptr<juce::Thread>> threads;

        ~Abandoned()
        {
            // At unload, a worker that is still running is let go rather than
            // waited for without end (a Thread's destructor would wait forever).
            for (auto& thread : threads)
                if (thread->isThreadRunning() && ! thread->waitForThreadToExit (1000))
                    thread.release();
        }

        std::vector<std::unique_ptr<juce::Thread>> takeFinished()
        {
            std::vector<std::unique_ptr<juce::Thread>> finished;
            const std::scoped_lock sl (mutex);

            for (auto it = threads.begin(); it != threads.end();)
            {
                if (! (*it)->isThreadRunning())
                {
                    finished.push_back (std::move (*it));
                    it = threads.erase (it);
                }
                else
                {
                    ++it;
                }
            }

            return finished;
        }
    };

    Abandoned& abandoned()
    {
        static Abandoned instance;
        return instance;
    }
}

void abandonThread (std::unique_ptr<juce::Thread> thread)
{
    if (thread == nullptr)
        return;

    // Reaping before adding keeps the list from growing with threads that have already ended.
    reapAbandonedThreads();
    const std::scoped_lock sl (abandoned().mutex);
    abandoned().threads.push_back (std::move (thread));
}

void reapAbandonedThreads()
{
    // Destroyed outside the lock; each has ended, so this does not wait.
    abandoned().takeFinished();
}

int abandonedThreadsRunning()
{
    auto& a = abandoned();
    const std::scoped_lock sl (a.mutex);
    return (int) std::count_if (a.threads.begin(), a.threads.end(),
                                [] (const auto& t) { return t->isThreadRunning(); });
}

bool ProgressPacer::due (juce::int64 bytes, juce::int64 expectedSize)
{
    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction keeps the gap right when the millisecond counter wraps. A gap of 80 ms
    // is due and one of 79 is not. Reaching exactly the expected size is always reported, so the
    // last fraction reaches 1.0.
    if (now - lastPostMs > kProgressIntervalMs || bytes == expectedSize)
    {
        lastPostMs = now;
        return true;
    }

    return false;
}

} // namespace tollmere::update::core_detail
