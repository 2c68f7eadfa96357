/*
 * Drives CheckerCore through a minimal derived checker that only collects the strings its posted
 * callbacks add. Jobs run on a worker thread and post callbacks for the message thread. Each test
 * waits for the worker to end, then pumps the loop so that queued callbacks run. The tests expect
 * callbacks from a replaced or stopped job, or for a destroyed checker, to be dropped. They also
 * expect a stop to end network waits quickly and to leave a stuck worker running instead of
 * killing it, and progress reports to be paced.
 */
#include "TestServer.h"
#include "update/CheckerCore.h"

#include <gtest/gtest.h>

namespace tollmere::update
{
namespace
{

/** The smallest owner of the worker machinery: it records what reaches it. */
struct FakeChecker final : public CheckerCore<FakeChecker>
{
    // Gives the base a weak reference to this object. The destroyed-checker test relies on posted
    // callbacks finding that reference gone.
    FakeChecker()            { weakSelf = this; }
    // Stops the worker while results still exists, since callbacks write there.
    ~FakeChecker() override  { stopJob(); }

    using CheckerCore::generation;
    using CheckerCore::job;

    juce::StringArray results;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FakeChecker)
};

using Job = FakeChecker::Job;

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// An ASSERT inside a void helper returns only from the helper, and the test goes on. Waiting for
// the thread to end means its post is already queued before pump runs.
void waitForWorker (FakeChecker& checker)
{
    ASSERT_NE (checker.job, nullptr);
    ASSERT_TRUE (checker.job->waitForThreadToExit (10000));
}

// Stopping with no job leaves the generation at 0. The numbers that follow show that starting over
// a running job counts both a stop and a start: 1, then 3, then 4 after the final stop.
TEST (CheckerCore, GenerationCountsStartsAndStops)
{
    FakeChecker checker;
    checker.stopJob();
    EXPECT_EQ (checker.generation, 0);

    checker.startJob ([] (Job&) {});
    EXPECT_EQ (checker.generation, 1);
    EXPECT_EQ (checker.job->getThreadName(), "Tollmere updater");
    EXPECT_EQ (checker.job->generation, 1);

    checker.startJob ([] (Job&) {});
    EXPECT_EQ (checker.generation, 3);

    checker.stopJob();
    EXPECT_EQ (checker.generation, 4);
    EXPECT_EQ (checker.job, nullptr);
}

TEST (CheckerCore, ResultsOfACurrentJobArrive)
{
    FakeChecker checker;
    checker.startJob ([] (Job& job) { Job::Thread::sleep (1); FakeChecker::post (job, [] (FakeChecker& c) { c.results.add ("done"); }); });
    waitForWorker (checker);
    pump (100);
    EXPECT_EQ (checker.results, juce::StringArray ("done"));
}

TEST (CheckerCore, StaleResultsAreDropped)
{
    FakeChecker checker;

    // A result posted by a job that a newer job replaced.
    checker.startJob ([] (Job& job) { FakeChecker::post (job, [] (FakeChecker& c) { c.results.add ("old"); }); });
    waitForWorker (checker);
    // When pump delivers the first job's callback, the generation has moved from 1 to 3, so only
    // "new" is kept.
    checker.startJob ([] (Job& job) { FakeChecker::post (job, [] (FakeChecker& c) { c.results.add ("new"); }); });
    waitForWorker (checker);
    pump (100);
    EXPECT_EQ (checker.results, juce::StringArray ("new"));

    // A result posted by a job that was stopped.
    checker.startJob ([] (Job& job) { FakeChecker::post (job, [] (FakeChecker& c) { c.results.add ("stopped"); }); });
    waitForWorker (checker);
    // The job posted before this stop. The stop advances the generation, so the queued callback is
    // dropped.
    checker.stopJob();
    pump (100);
    EXPECT_EQ (checker.results, juce::StringArray ("new"));
}

TEST (CheckerCore, ResultsForADestroyedCheckerDoNothing)
{
    // Shared, so the counter outlives the checker; the callback, if it ran at all, would touch
    // only this.
    auto ran = std::make_shared<std::atomic<int>> (0);

    {
        FakeChecker checker;
        checker.startJob ([ran] (Job& job) { FakeChecker::post (job, [ran] (FakeChecker&) { ++*ran; }); });
        waitForWorker (checker);
    }

    pump (100);
    EXPECT_EQ (ran->load(), 0);
}

TEST (CheckerCore, StopDuringASlowTransferOrAStalledReplyEndsQuicklyAndPostsNothing)
{
    const nmbl::test::TestServer server;
    ASSERT_TRUE (server.isRunning());

    // "/slow" is stopped while the reply is being read, "/hang" while it is still awaited.
    for (const auto* path : { "/slow", "/hang" })
    {
        FakeChecker checker;
        auto error = std::make_shared<juce::String>();
        const auto address = server.url (path);

        checker.startJob ([address, error] (Job& job)
        {
            // A limit a hundred times the manifest's keeps the size check from ending the transfer
            // before the stop does.
            const auto got = job.connection.get (address, 100 * kManifestByteLimit);
            *error = got.error;   // read only after the thread has ended
            FakeChecker::post (job, [] (FakeChecker& c) { c.results.add ("finished"); });
        });

        // Gives the request time to reach the slow body or the stalled reply before the stop.
        juce::Thread::sleep (700);
        const auto stoppedAt = juce::Time::getMillisecondCounterHiRes();
        checker.stopJob();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - stoppedAt, 2000.0) << path;
        EXPECT_EQ (*error, "cancelled") << path;

        pump (100);
        EXPECT_TRUE (checker.results.isEmpty()) << path;
    }
}

TEST (CheckerCore, StuckWorkerIsLeftToFinishNotKilled)
{
    auto release = std::make_shared<juce::WaitableEvent>();
    auto finished = std::make_shared<std::atomic<bool>> (false);

    FakeChecker checker;
    checker.startJob ([release, finished] (Job& job)
    {
        release->wait (60000);   // ignores every request to stop
        *finished = true;
        FakeChecker::post (job, [] (FakeChecker& c) { c.results.add ("late"); });
    });

    const auto stoppedAt = juce::Time::getMillisecondCounterHiRes();
    checker.stopJob();
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - stoppedAt;

    // The test expects stopJob to block for between 7.9 and 9.5 seconds before giving up. It then
    // expects job to be cleared and one abandoned thread to be counted.
    EXPECT_GE (waitedMs, 7900.0);
    EXPECT_LT (waitedMs, 9500.0);
    EXPECT_EQ (checker.job, nullptr);
    EXPECT_EQ (core_detail::abandonedThreadsRunning(), 1);

    // The worker is still alive and completes its work once it can.
    release->signal();

    // Polls for up to 2 seconds, 100 turns of 20 ms, for the released worker to end.
    for (int i = 0; i < 100 && core_detail::abandonedThreadsRunning() > 0; ++i)
        juce::Thread::sleep (20);

    EXPECT_TRUE (finished->load());
    EXPECT_EQ (core_detail::abandonedThreadsRunning(), 0);
    core_detail::reapAbandonedThreads();

    pump (100);
    // "late" was posted after the stop had moved the generation on, so it is dropped.
    EXPECT_TRUE (checker.results.isEmpty());
}

TEST (CheckerCore, ProgressIsPacedAndStopsWithTheJob)
{
    core_detail::ProgressPacer pacer;
    EXPECT_TRUE (pacer.due (1, 1000));      // the first report goes at once
    EXPECT_FALSE (pacer.due (2, 1000));     // then no more than one per 80 ms
    EXPECT_TRUE (pacer.due (1000, 1000));   // but the last always
    juce::Thread::sleep (100);
    EXPECT_TRUE (pacer.due (3, 1000));

    FakeChecker checker;
    auto answers = std::make_shared<std::vector<bool>>();

    checker.startJob ([answers] (Job& job)
    {
        auto report = FakeChecker::progressReporter (job, 4, [] (FakeChecker& c, juce::int64 bytes, double fraction)
                                                    { c.results.add (juce::String (bytes) + "=" + juce::String (fraction, 2)); });
        answers->push_back (report (1));
        answers->push_back (report (2));
        answers->push_back (report (4));
        job.signalThreadShouldExit();
        answers->push_back (report (4));
    });

    waitForWorker (checker);
    pump (100);
    // The reporter's answer means "keep going", not "a report was posted". report(2) answers true
    // although pacing sends nothing, and after the exit request even the final report answers
    // false. Fractions are bytes over the total of 4: 1 gives 0.25 and 4 gives 1.00.
    EXPECT_EQ (*answers, (std::vector<bool> { true, true, true, false }));
    EXPECT_EQ (checker.results, juce::StringArray ({ "1=0.25", "4=1.00" }));
}

} // namespace
} // namespace tollmere::update
