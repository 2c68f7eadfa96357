#include "processor/PluginProcessor.h"
#include "tests/processor/ModelHost.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// A host may destroy the processor on a thread of its own (JUCE's edit controller drops
// its reference in terminate without the message manager's lock) while the processor's
// own ticks run on the message thread. Nothing may then run on freed memory.
namespace
{
using nmbl::test::Clock;
using nmbl::test::msSince;
using nmbl::test::pumpUntil;

juce::MemoryBlock chunkOfProgram (int program)
{
    NMBLProcessor p;
    p.setCurrentProgram (program);
    nmbl::test::setMappings (p, { { 7, 1, "mix" } });
    return nmbl::test::chunkOf (p);
}

// A tick held on the message thread (in the editor, say) while a host thread destroys the processor.
struct HeldTick
{
    std::atomic<bool> inside { false };
    std::atomic<double> leftAtMs { -1.0 };
    Clock::time_point start = Clock::now();

    void hold()
    {
        inside = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        leftAtMs = msSince (start);
    }
};

struct DeliveryListener : nmbl::EditDelivery::Listener
{
    explicit DeliveryListener (HeldTick& t) : tick (t) {}
    void valuesDelivered (std::uint32_t) override { tick.hold(); }
    HeldTick& tick;
};

struct TickHolder
{
    const char* name;
    // Arms the processor so that its next tick calls HeldTick::hold on the message thread.
    std::function<void (NMBLProcessor&, HeldTick&, std::unique_ptr<nmbl::EditDelivery::Listener>&)> arm;
};

void PrintTo (const TickHolder& h, std::ostream* os)
{
    *os << h.name;
}

class DestroyedOnAHostThread : public ::testing::TestWithParam<TickHolder>
{
};

// The destructor returns only once the tick has left, and the tick finds the processor whole.
TEST_P (DestroyedOnAHostThread, WhileATickIsHeldWaitsForIt)
{
    HeldTick tick;
    std::unique_ptr<nmbl::EditDelivery::Listener> listener;
    auto p = std::make_unique<NMBLProcessor>();
    GetParam().arm (*p, tick, listener);

    std::atomic<double> destroyedAtMs { -1.0 };
    std::thread host ([&]
                      {
                          while (! tick.inside.load())
                              std::this_thread::yield();
                          p.reset();
                          destroyedAtMs = msSince (tick.start);
                      });

    ASSERT_TRUE (pumpUntil ([&] { return destroyedAtMs.load() >= 0.0; }));
    host.join();
    nmbl::test::pumpFor (50); // what the processor left to the message thread

    EXPECT_GE (tick.leftAtMs.load(), 0.0);
    EXPECT_GE (destroyedAtMs.load(), tick.leftAtMs.load()) << "the processor went while its tick ran";
}

INSTANTIATE_TEST_SUITE_P (
    Ticks, DestroyedOnAHostThread,
    ::testing::Values (
        TickHolder { "delivery",
                     [] (NMBLProcessor& p, HeldTick& tick, auto& listener)
                     {
                         // A host thread's change reaches the listeners at the next tick.
                         listener = std::make_unique<DeliveryListener> (tick);
                         p.delivery.addListener (listener.get());
                         std::thread ([&p] { p.setCurrentProgram (3); }).join();
                     } },
        TickHolder { "MIDI learn",
                     [] (NMBLProcessor& p, HeldTick& tick, auto&)
                     {
                         // A captured controller is announced at the next tick.
                         p.midiLearn.onStateChange = [&tick, &p]
                         {
                             if (p.midiLearn.getState() == MidiLearnManager::State::captured)
                                 tick.hold();
                         };
                         p.midiLearn.startLearn();
                         juce::MidiBuffer midi;
                         midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
                         p.midiLearn.processMidi (midi);
                     } }),
    [] (const auto& test) { return juce::String (test.param.name).removeCharacters (" ").toStdString(); });

//==============================================================================
// JUCE's plug-in message thread on Linux: a thread of the plug-in's own that runs the
// message loop until the host lends its run loop.
class PluginMessageThread : public juce::Thread
{
public:
    PluginMessageThread() : juce::Thread ("Plugin Message Thread") { startThread(); }

    ~PluginMessageThread() override
    {
        signalThreadShouldExit();
        stopThread (5000);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        while (! threadShouldExit())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
};

// As hosts load projects and close them soon after: host threads create processors,
// restore them and destroy them, while the plug-in's own thread runs their ticks. Run
// under ThreadSanitizer, any tick on freed memory is reported.
TEST (DestroyedOnAHostThread, WhileThePluginsOwnThreadTicks)
{
    const auto chunk = chunkOfProgram (9);
    // Three seconds of it, and a dozen processors on each host thread however slow the machine.
    constexpr int kEach = 12;

    {
        const PluginMessageThread messageThread;

        std::vector<std::thread> hosts;
        for (auto h = 0; h < 4; ++h)
            hosts.emplace_back ([&, h]
                                {
                                    std::mt19937 random ((unsigned) h);
                                    const auto start = Clock::now();
                                    for (auto made = 0; made < kEach || msSince (start) < 3000.0; ++made)
                                    {
                                        auto p = std::make_unique<NMBLProcessor>();
                                        for (auto r = 0; r < 3; ++r)
                                        {
                                            nmbl::test::restore (*p, chunk);
                                            std::this_thread::sleep_for (std::chrono::milliseconds (random() % 22));
                                        }
                                        p.reset();
                                    }
                                });
        for (auto& t : hosts)
            t.join();
    }
}
} // namespace
