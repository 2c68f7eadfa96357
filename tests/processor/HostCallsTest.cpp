#include "processor/PluginProcessor.h"
#include "tests/processor/ModelHost.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

// The host's threads call the plug-in while the message thread is inside one of
// the host's edits: nothing of the plug-in's may then wait for the message thread,
// or the two wait for each other.
namespace
{
using Slot = NMBLProcessor::Slot;
using nmbl::test::AudioThread;
using nmbl::test::Clock;
using nmbl::test::hostID;
using nmbl::test::kNoWaitMs;
using nmbl::test::ModelHost;
using nmbl::test::msSince;
using nmbl::test::processOneBlock;
using nmbl::test::Watchdog;

// Slot B holds program 14, slot A program 3: switching moves most values.
void furnish (NMBLProcessor& p)
{
    p.setCurrentProgram (3);
    p.selectCompareSlot (Slot::B);
    p.setCurrentProgram (14);
    p.selectCompareSlot (Slot::A);
}

// A host thread takes the host's lock and waits until the message thread, switching
// slots, is inside one of the host's edits and blocked on that lock; then it runs
// the calls under test, still holding the lock. True when they returned.
bool whileTheMessageThreadWaitsInTheHost (NMBLProcessor& p,
                                          ModelHost& host,
                                          const char* what,
                                          const std::function<void()>& calls,
                                          const std::function<void()>& beforeTakingTheLock = [] {})
{
    std::atomic<bool> holding { false }, finished { false };
    std::thread hostThread ([&]
                            {
                                beforeTakingTheLock();
                                const std::lock_guard<std::recursive_mutex> held (host.lock);
                                holding = true;
                                while (! host.messageThreadWaiting.load())
                                    std::this_thread::yield();

                                const Watchdog watchdog (what);
                                calls();
                                finished = true;
                            });

    while (! holding.load())
        std::this_thread::yield();

    {
        const Watchdog watchdog ("the message thread's slot switch");
        p.selectCompareSlot (Slot::B);
    }
    hostThread.join();
    return finished.load();
}

struct HostThreadCall
{
    const char* name;
    std::function<void (NMBLProcessor&, const juce::MemoryBlock& saved)> call;
};

void PrintTo (const HostThreadCall& c, std::ostream* os)
{
    *os << c.name;
}

class HostThreadHoldingItsLock : public ::testing::TestWithParam<HostThreadCall>
{
};

// The message thread switches slots; JUCE tells the host from inside the switch's
// notifications and the host blocks, because its own thread holds its lock and
// calls the plug-in. That call must return at once.
TEST_P (HostThreadHoldingItsLock, ReturnsWhileTheMessageThreadWaitsForTheHost)
{
    ModelHost host;
    NMBLProcessor p;
    furnish (p);
    const auto saved = nmbl::test::chunkOf (p);
    host.attach (p);

    std::atomic<double> callMs { -1.0 };
    const auto finished = whileTheMessageThreadWaitsInTheHost (p,
                                                               host,
                                                               GetParam().name,
                                                               [&]
                                                               {
                                                                   const auto start = Clock::now();
                                                                   GetParam().call (p, saved);
                                                                   callMs = msSince (start);
                                                               });

    ASSERT_TRUE (finished);
    EXPECT_LT (callMs.load(), kNoWaitMs) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (
    HostCalls, HostThreadHoldingItsLock,
    ::testing::Values (HostThreadCall { "setCurrentProgram",
                                        [] (NMBLProcessor& p, const auto&) { p.setCurrentProgram (5); } },
                       HostThreadCall { "getStateInformation",
                                        [] (NMBLProcessor& p, const auto&)
                                        { juce::ignoreUnused (nmbl::test::chunkOf (p)); } },
                       HostThreadCall { "setStateInformation",
                                        [] (NMBLProcessor& p, const auto& saved) { nmbl::test::restore (p, saved); } }),
    [] (const auto& test) { return std::string (test.param.name); });

// A host's audio callback holds its lock while it changes the program and processes;
// the message thread is inside an edit, waiting for that lock. Neither the program
// change nor the block may wait for the message thread.
TEST (HostCalls, AudioThreadHoldingTheHostsLockNeverWaitsForTheMessageThread)
{
    ModelHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    furnish (p);
    host.attach (p);

    std::atomic<double> programMs { -1.0 }, blockMs { -1.0 };
    const auto finished = whileTheMessageThreadWaitsInTheHost (
        p,
        host,
        "the audio thread's program change and block",
        [&]
        {
            auto start = Clock::now();
            p.setCurrentProgram (9);
            programMs = msSince (start);
            start = Clock::now();
            processOneBlock (p);
            blockMs = msSince (start);
        },
        [&] { processOneBlock (p); }); // a block before: this thread is the host's audio thread

    ASSERT_TRUE (finished);
    EXPECT_LT (programMs.load(), kNoWaitMs);
    EXPECT_LT (blockMs.load(), kNoWaitMs);
}

//==============================================================================
// A program change on a host thread reaches the host on that thread, through its
// handler, as its own edits do, and the engine at once. JUCE would otherwise send
// the values as output changes of a later block, after whatever the host did
// meanwhile.
TEST (HostCalls, HostThreadProgramChangeReachesTheHostOnThatThread)
{
    ModelHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    AudioThread audio (p);
    audio.processOneBlock();
    host.attach (p);

    std::thread::id hostThreadID;
    std::thread hostThread ([&]
                            {
                                hostThreadID = std::this_thread::get_id();
                                p.setCurrentProgram (3);
                            });
    hostThread.join();

    EXPECT_TRUE (host.apart().isEmpty()) << host.apart().joinIntoString ("; ");
    EXPECT_EQ (host.editThreads.size(), 5u) << "Fifth Pad moves five values away from the defaults";
    for (const auto& [index, thread] : host.editThreads)
        EXPECT_EQ (thread, hostThreadID) << NMBLParams::ids[(size_t) index];

    EXPECT_NEAR (p.readSettings().shimmer, 0.65f, 1.0e-6f);
    EXPECT_NEAR (p.readSettings().mix, 0.55f, 1.0e-6f);
    EXPECT_EQ (p.readSettings().interval, 1);
}

// A host may queue the edits it hears for its next block, as Ardour 7 does, and
// apply them then, after a restore that came in between: the restored values must
// be the last it queued.
TEST (HostCalls, EditsAHostQueuedDoNotOutliveARestore)
{
    struct QueueingHost : ModelHost
    {
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
        {
            queue.emplace_back (id, (float) v);
            return Steinberg::kResultOk;
        }

        // What the host does at the start of its next block: the last queued value of each.
        void applyQueue (NMBLProcessor& p)
        {
            std::map<Steinberg::Vst::ParamID, float> last;
            for (const auto& [id, value] : queue)
                last[id] = value;
            queue.clear();
            for (int i = 0; i < NMBLParams::numParameters; ++i)
            {
                if (const auto it = last.find (hostID (i)); it != last.end())
                    p.getParameters()[i]->setValueNotifyingHost (it->second);
            }
        }

        std::vector<std::pair<Steinberg::Vst::ParamID, float>> queue;
    };

    NMBLProcessor source;
    source.setCurrentProgram (3);
    nmbl::test::gesture (source, "shimmer", 1.0f);
    nmbl::test::gesture (source, "mix", 1.0f);
    const auto saved = nmbl::test::chunkOf (source);
    const auto expected = nmbl::test::values (source);

    // Reopening: a new instance, the program first, then the project's state, then audio.
    QueueingHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    host.attach (p);
    AudioThread audio (p);
    std::thread ([&]
                 {
                     p.setCurrentProgram (3);
                     nmbl::test::restore (p, saved);
                 })
        .join();

    ASSERT_FALSE (host.queue.empty());
    host.applyQueue (p);
    audio.processOneBlock();
    EXPECT_EQ (nmbl::test::values (p), expected);
}

} // namespace
