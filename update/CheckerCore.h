#pragma once

#include "update/Connection.h"
#include "update/Version.h"

#include <juce_events/juce_events.h>

namespace tollmere::update
{

namespace core_detail
{
    /** Keeps a worker that did not end in time until its work returns, so that
        it is never killed in the middle of a request or a file write. */
    void abandonThread (std::unique_ptr<juce::Thread> thread);

    /** Deletes the abandoned workers whose work has returned. */
    void reapAbandonedThreads();

    /** How many abandoned workers are still running. */
    int abandonedThreadsRunning();

    /** Paces progress reports: the first at once, then at most one every 80 ms,
        and always the one at the expected size. */
    struct ProgressPacer
    {
        bool due (juce::int64 bytes, juce::int64 expectedSize);

        juce::uint32 lastPostMs = juce::Time::getMillisecondCounter() - 1000;
    };
}

/** The update checker's worker machinery: one job at a time on its own thread,
    results handed back to the message thread only while the job is current.

    The checker derives from it (CheckerCore<UpdateChecker>) and is weak-referenceable. */
template <typename Owner>
class CheckerCore
{
public:
    /** One worker thread; its work runs once and the thread ends when it returns. */
    class Job final : public juce::Thread
    {
    public:
        Job (std::function<void (Job&)> work, int generationOfJob, juce::WeakReference<Owner> ownerToPostTo)
            : juce::Thread ("Tollmere updater"),
              body (std::move (work)),
              generation (generationOfJob),
              owner (std::move (ownerToPostTo))
        {
        }

        ~Job() override = default;

        void run() override
        {
            if (body != nullptr)
                body (*this);
        }

        std::function<void (Job&)> body;
        const int generation;
        Connection connection;

        // The job's own copy of the checker's weak reference, so that posting
        // never touches a checker that may be gone.
        const juce::WeakReference<Owner> owner;
    };

    /** How long stopJob waits for a worker before leaving it to end on its own. */
    static constexpr int kStopWaitMs = 8000;

    virtual ~CheckerCore()
    {
        stopJob();
    }

    /** The update list's address held to the address rule against its own host. */
    static bool urlAllowedForManifest (const juce::String& address, bool allowLocalHttp)
    {
        return core_detail::urlAllowedForManifest (address, allowLocalHttp);
    }

    /** Stops the running job and starts the work on a new one. Message thread. */
    void startJob (std::function<void (Job&)> work)
    {
        stopJob();
        core_detail::reapAbandonedThreads();

        if (weakSelf.get() == nullptr)
            weakSelf = static_cast<Owner*> (this);

        ++generation;
        job = std::make_unique<Job> (std::move (work), generation, weakSelf);
        job->startThread();
    }

    /** Cancels the running job and waits up to 8 s for it; its results are
        dropped from now on. Message thread. */
    void stopJob()
    {
        if (job == nullptr)
            return;

        job->signalThreadShouldExit();
        job->connection.cancel();

        // Thread::stopThread would kill a worker that overruns; leave it to
        // finish instead: its results are dropped by the generation below.
        if (job->waitForThreadToExit (kStopWaitMs))
            job.reset();
        else
            core_detail::abandonThread (std::move (job));

        ++generation;
    }

    /** Hands a result to the message thread; it runs only while the checker
        lives and no job has been started or stopped since. Worker thread. */
    static void post (Job& from, std::function<void (Owner&)> result)
    {
        juce::MessageManager::callAsync ([owner = from.owner, generationOfJob = from.generation, result = std::move (result)]
        {
            if (auto* checker = owner.get())
                if (static_cast<CheckerCore&> (*checker).generation == generationOfJob)
                    result (*checker);
        });
    }

    /** The progress callback of a download: false once the job is asked to
        exit; otherwise posts apply (bytes, fraction) at a paced rate. */
    static std::function<bool (juce::int64)> progressReporter (Job& from, juce::int64 expectedSize,
                                                             std::function<void (Owner&, juce::int64, double)> apply)
    {
        return [&from, expectedSize, apply = std::move (apply), pacer = core_detail::ProgressPacer()] (juce::int64 bytes) mutable
        {
            if (from.threadShouldExit())
                return false;

            if (pacer.due (bytes, expectedSize))
            {
                const auto fraction = expectedSize < 1 ? 0.0 : (double) bytes / (double) expectedSize;
                post (from, [apply, bytes, fraction] (Owner& checker) { apply (checker, bytes, fraction); });
            }

            return true;
        };
    }

protected:
    CheckerCore() = default;

    std::unique_ptr<Job> job;
    int generation = 0;
    juce::WeakReference<Owner> weakSelf;

private:
    JUCE_DECLARE_NON_COPYABLE (CheckerCore)
};

} // namespace tollmere::update
