#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

// A host as the plug-in meets it through JUCE's VST3 layer: values the message
// thread sets reach it as edits from inside JUCE's parameter notifications, and
// it hands the plug-in its component handler. This host guards its copy of the
// values with one lock per plug-in, taken in every edit, and its own threads
// call the plug-in while they hold it. Nothing of the plug-in's may then wait
// for the message thread, or the two wait for each other.
namespace
{
using Slot = NMBLProcessor::Slot;
using Clock = std::chrono::steady_clock;

bool isMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

// How the host knows a parameter: JUCE's hash of its ID, sign bit cleared.
Steinberg::Vst::ParamID hostID (int index)
{
    return static_cast<Steinberg::uint32> (juce::String (NMBLParams::ids[(size_t) index]).hashCode()) & 0x7fffffffu;
}

class LockingHost : public juce::AudioProcessorListener,
                    public Steinberg::Vst::IComponentHandler
{
public:
    explicit LockingHost (NMBLProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
        // As JUCE's VST3 layer hands it over.
        if (auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&processor))
            extensions->setIComponentHandler (this);
    }

    ~LockingHost() override { processor.removeListener (this); }

    LockingHost (const LockingHost&) = delete;

    std::recursive_mutex lock;             // the host's per-plug-in lock
    std::atomic<bool> messageThreadWaiting { false };

    /** Values as the host holds them, by parameter index, and on which thread each edit came. */
    std::map<int, float> values;
    std::map<int, std::thread::id> editThreads;

    // JUCE's VST3 layer: on the message thread a value goes to the host at once; elsewhere
    // it goes out as an output change of a later block, which this host does not process.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (isMessageThread())
            edit (index, value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        if (isMessageThread())
            enter();
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // The component handler.
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
    {
        for (int i = 0; i < NMBLParams::numParameters; ++i)
            if (id == hostID (i))
                edit (i, (float) v);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (std::memcmp (queried, INLINE_UID_OF (Steinberg::Vst::IComponentHandler), sizeof (Steinberg::TUID)) == 0
            || std::memcmp (queried, INLINE_UID_OF (Steinberg::FUnknown), sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

private:
    void enter()
    {
        if (isMessageThread())
            messageThreadWaiting = true;
        const std::lock_guard<std::recursive_mutex> held (lock);
    }

    void edit (int index, float value)
    {
        enter();
        const std::lock_guard<std::recursive_mutex> held (lock);
        values[index] = value;
        editThreads[index] = std::this_thread::get_id();
    }

    NMBLProcessor& processor;
    std::atomic<int> references { 1 };
};

// A deadlock cannot be undone in-process: report it and end the test program.
class Watchdog
{
public:
    explicit Watchdog (const char* what)
        : thread ([this, what]
                  {
                      std::unique_lock<std::mutex> l (m);
                      if (! cv.wait_for (l, std::chrono::seconds (20), [this] { return done; }))
                      {
                          std::fprintf (stderr, "DEADLOCK: %s did not return\n", what);
                          std::fflush (stderr);
                          std::_Exit (1);
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Generous for a loaded machine and sanitizers; waiting for the message thread took 1 s or forever.
constexpr double kNoWaitMs = 250.0;

// Slot B holds program 14, slot A program 3: switching moves most values.
void furnish (NMBLProcessor& p)
{
    p.setCurrentProgram (3);
    p.selectCompareSlot (Slot::B);
    p.setCurrentProgram (14);
    p.selectCompareSlot (Slot::A);
}

void processOneBlock (NMBLProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// A host's audio thread: one thread for the test's life, running a block when asked.
class AudioThread
{
public:
    explicit AudioThread (NMBLProcessor& p)
        : processor (p), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> l (m);
            quit = true;
        }
        cv.notify_all();
        thread.join();
    }

    void processOneBlock()
    {
        std::unique_lock<std::mutex> l (m);
        ++asked;
        cv.notify_all();
        cv.wait (l, [this] { return done == asked; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l (m);
        for (;;)
        {
            cv.wait (l, [this] { return quit || done < asked; });
            if (quit)
                return;
            l.unlock();
            ::processOneBlock (processor);
            l.lock();
            ++done;
            cv.notify_all();
        }
    }

    NMBLProcessor& processor;
    std::mutex m;
    std::condition_variable cv;
    int asked = 0, done = 0;
    bool quit = false;
    std::thread thread;
};

// A host thread takes the host's lock and waits until the message thread, switching
// slots, is inside one of the host's edits and blocked on that lock; then it runs
// the calls under test, still holding the lock. True when they returned.
bool whileTheMessageThreadWaitsInTheHost (NMBLProcessor& p,
                                          LockingHost& host,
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
    NMBLProcessor p;
    furnish (p);
    const auto saved = nmbl::test::chunkOf (p);
    LockingHost host (p);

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
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    furnish (p);
    LockingHost host (p);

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
// handler, as its own edits do; listeners hear it at the next block. JUCE would
// otherwise send the values as output changes of a later block, after whatever
// the host did meanwhile.
TEST (HostCalls, HostThreadProgramChangeReachesTheHostOnThatThread)
{
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    AudioThread audio (p);
    audio.processOneBlock();
    LockingHost host (p);

    std::thread::id hostThreadID;
    std::thread hostThread ([&]
                            {
                                hostThreadID = std::this_thread::get_id();
                                p.setCurrentProgram (3);
                            });
    hostThread.join();

    const auto values = nmbl::test::values (p);
    for (const auto& [index, value] : host.values)
    {
        EXPECT_EQ (value, values[(size_t) index]) << NMBLParams::ids[(size_t) index];
        EXPECT_EQ (host.editThreads[index], hostThreadID) << NMBLParams::ids[(size_t) index];
    }
    EXPECT_EQ (host.values.size(), 5u) << "Fifth Pad moves five values away from the defaults";

    // The engine follows from the next block on.
    audio.processOneBlock();
    EXPECT_NEAR (p.readSettings().shimmer, 0.65f, 1.0e-6f);
    EXPECT_NEAR (p.readSettings().mix, 0.55f, 1.0e-6f);
    EXPECT_EQ (p.readSettings().interval, 1);
}

// A host may queue the edits it hears for its next block, as Ardour 7 does, and
// apply them then, after a restore that came in between: the restored values must
// be the last it queued.
TEST (HostCalls, EditsAHostQueuedDoNotOutliveARestore)
{
    struct QueueingHost : LockingHost
    {
        using LockingHost::LockingHost;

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
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    QueueingHost host (p);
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

// Values stored off the message thread reach listeners once: at the next block,
// or, while an editor is open and no block comes, on the message thread.
TEST (HostCalls, ListenersHearHostThreadValuesAtTheNextBlockOrFromTheMessageThread)
{
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int> count { 0 };
        std::atomic<bool> onMessageThread { false };
        void parameterValueChanged (int, float) override
        {
            ++count;
            onMessageThread = isMessageThread();
        }
        void parameterGestureChanged (int, bool) override {}
    };

    for (const bool blocksCome : { true, false })
    {
        NMBLProcessor p;
        p.prepareToPlay (48000.0, 64);
        AudioThread audio (p);
        Heard heard;
        p.apvts.getParameter ("mix")->addListener (&heard);

        if (blocksCome)
        {
            audio.processOneBlock();
            std::thread ([&] { p.setCurrentProgram (3); }).join();
            EXPECT_EQ (heard.count.load(), 0);
            audio.processOneBlock();
            EXPECT_EQ (heard.count.load(), 1);
            EXPECT_FALSE (heard.onMessageThread.load());
        }
        else
        {
            // The message thread tells no one while no editor is open: it is not the host's.
            nmbl::test::onHostThread ([&] { p.setCurrentProgram (3); });
            nmbl::test::pumpUntil ([] { return false; }, 400);
            EXPECT_EQ (heard.count.load(), 0);

            const std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
            EXPECT_TRUE (nmbl::test::pumpUntil ([&] { return heard.count.load() > 0; }));
            EXPECT_TRUE (heard.onMessageThread.load());
            p.editorBeingDeleted (editor.get());
        }

        audio.processOneBlock();
        EXPECT_EQ (heard.count.load(), 1) << "told once";
        EXPECT_NEAR (p.apvts.getRawParameterValue ("mix")->load(), 0.55f, 1.0e-6f);
        p.apvts.getParameter ("mix")->removeListener (&heard);
    }
}
} // namespace
