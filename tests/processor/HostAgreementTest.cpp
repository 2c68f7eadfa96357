#include "processor/PluginProcessor.h"
#include "tests/processor/ModelHost.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

// What the plug-in knows of the values its host holds: a value the host set itself is
// the host's own, whatever the parameter stores of it, and two sends that crossed
// leave nothing known, so the plug-in settles them.
namespace
{
using nmbl::test::Clock;
using nmbl::test::gesture;
using nmbl::test::hostAgrees;
using nmbl::test::hostID;
using nmbl::test::isMessageThread;
using nmbl::test::kTickMs;
using nmbl::test::LoopTicks;
using nmbl::test::ModelHost;
using nmbl::test::msSince;
using nmbl::test::pumpForTicks;
using nmbl::test::pumpUntil;

int indexOf (const char* id)
{
    for (int i = 0; i < NMBLParams::numParameters; ++i)
        if (juce::String (NMBLParams::ids[(size_t) i]) == id)
            return i;
    return -1;
}

// Ticks enough for the plug-in to find host and plug-in apart twice and act.
constexpr int kSettleTicks = 6;

//==============================================================================
// What the tests count as agreement, as the plug-in counts it: the host may hold a
// value as it was passed, which its parameter stores rounded or snapped; any other
// value is a disagreement, however close.
struct Holding
{
    const char* name;
    const char* id;
    float held;   // what the host holds
    float stored; // what the parameter is given; it may store something else
    bool agree;
};

TEST (HostAgreement, IsTheValueTheParameterStoresOfTheHosts)
{
    ModelHost host;
    NMBLProcessor p;
    host.attach (p);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Holding cases[] = {
        { "INPUT 0.15 as a knob passed it, stored rounded through dB", "input", 0.15f, 0.15f, true },
        { "OUTPUT 0.15 as a knob passed it", "output", 0.15f, 0.15f, true },
        { "INPUT 0.12 as a knob passed it", "input", 0.12f, 0.12f, true },
        { "INTERVAL 0.3, between choices, snapped to FIFTH", "interval", 0.3f, 0.3f, true },
        { "INPUT host 0.20, plug-in 0.15", "input", 0.20f, 0.15f, false },
        { "INTERVAL host LOW, plug-in FIFTH", "interval", 1.0f, 0.5f, false },
        { "MIX one float apart: its range keeps every value", "mix", std::nextafter (0.3f, 1.0f), 0.3f, false },
        { "INTERVAL host not known (a choice snaps it to the current one)", "interval", nan, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        auto& parameter = *p.apvts.getParameter (c.id);
        parameter.setValueNotifyingHost (c.stored);
        host.values[indexOf (c.id)] = c.held;

        if (c.agree)
        {
            EXPECT_NE (parameter.getValue(), c.held) << c.name << ": the parameter must not keep the value as given";
        }
        EXPECT_EQ (hostAgrees (parameter, c.held, parameter.getValue()), c.agree) << c.name;
        EXPECT_EQ (host.apart().size(), c.agree ? 0 : 1) << c.name << ": " << host.apart().joinIntoString ("; ");

        host.readBack();
    }
}

//==============================================================================
struct OwnValue
{
    const char* name;
    const char* id;
    float value;
    bool byAutomation; // at the start of a process call; else from the host's own controls
};

// The message thread is the host's, so the plug-in would settle any difference it saw.
TEST (HostsOwnValues, NeverComeBackToTheHostAsEdits)
{
    ModelHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    host.attach (p);

    const auto set = [&] (const char* id, float value, bool byAutomation)
    {
        if (byAutomation)
            std::thread ([&] { host.setOwnValue (indexOf (id), value); host.process(); }).join();
        else
            host.setOwnValue (indexOf (id), value);
    };

    const OwnValue cases[] = {
        { "INTERVAL 0.3 by automation (snaps to FIFTH)", "interval", 0.3f, true },
        { "INTERVAL 0.8 from the host's controls (snaps to LOW)", "interval", 0.8f, false },
        { "OUTPUT 0.123456789 from the host's controls (rounds through dB)", "output", 0.123456789f, false },
        { "INPUT 0.987654321 by automation", "input", 0.987654321f, true },
        { "FREEZE 0.7 from the host's controls (a switch keeps it as it is)", "freeze", 0.7f, false },
    };

    for (const auto& c : cases)
    {
        const auto before = host.edits.load();
        set (c.id, c.value, c.byAutomation);
        pumpForTicks (kSettleTicks);
        EXPECT_EQ (host.edits.load(), before) << c.name;
    }

    // Random gains, a good part of which the parameters round.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto rounded = 0;
    const auto before = host.edits.load();
    for (auto i = 0; i < 24; ++i)
    {
        for (const auto* id : { "input", "output" })
        {
            const auto value = unit (random);
            set (id, value, i % 2 == 0);
            if (p.apvts.getParameter (id)->getValue() != value)
                ++rounded;
        }
        pumpForTicks (3);
    }
    EXPECT_EQ (host.edits.load(), before) << rounded << " of 48 values stored rounded";
    EXPECT_GT (rounded, 0) << "the sweep needs values the parameters round";

    // The plug-in's own changes still reach the host.
    const auto beforeDrag = host.edits.load();
    gesture (p, "output", 0.3f);
    EXPECT_EQ (host.edits.load(), beforeDrag + 1);
    pumpForTicks (kSettleTicks);
    EXPECT_EQ (host.edits.load(), beforeDrag + 1) << "and once";
    EXPECT_NEAR (host.values[indexOf ("output")], 0.3f, 1.0e-6f);
}

//==============================================================================
// A host whose endEdit takes 20 ms when a thread of its own other than the message
// thread edits.
struct SlowEndEditHost : ModelHost
{
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override
    {
        if (! isMessageThread())
        {
            insideEndEdit = id;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            insideEndEdit = 0;
        }
        return Steinberg::kResultOk;
    }

    std::atomic<Steinberg::Vst::ParamID> insideEndEdit { 0 };
};

// When the message thread's next notification of the parameter begins, a host thread
// changes the program and is inside its slow endEdit for that parameter before the
// notification goes on to JUCE's layer: the notification reaches the host inside it.
class CrossingOnce : private juce::AudioProcessorParameter::Listener
{
public:
    CrossingOnce (NMBLProcessor& processor, SlowEndEditHost& slowHost, const char* id, int program)
        : p (processor), host (slowHost), parameter (*p.apvts.getParameter (id)), index (indexOf (id)), hostsProgram (program)
    {
        parameter.addListener (this);
    }

    ~CrossingOnce() override
    {
        parameter.removeListener (this);
        if (hostThread.joinable())
            hostThread.join();
    }

    void arm() { armed = true; }

    void join()
    {
        if (hostThread.joinable())
            hostThread.join();
    }

    std::atomic<bool> crossed { false };

private:
    void parameterValueChanged (int, float) override
    {
        if (! isMessageThread() || ! armed.exchange (false))
            return;

        hostThread = std::thread ([this] { p.setCurrentProgram (hostsProgram); });
        const auto start = Clock::now();
        while (host.insideEndEdit.load() != hostID (index) && msSince (start) < 10000.0)
            std::this_thread::yield();
        crossed = host.insideEndEdit.load() == hostID (index);
    }

    void parameterGestureChanged (int, bool) override {}

    NMBLProcessor& p;
    SlowEndEditHost& host;
    juce::AudioProcessorParameter& parameter;
    const int index;
    const int hostsProgram;
    std::atomic<bool> armed { false };
    std::thread hostThread;
};

struct CrossedOrder
{
    const char* name;
    std::function<void (NMBLProcessor&, SlowEndEditHost&, CrossingOnce&)> run;
};

void PrintTo (const CrossedOrder& o, std::ostream* os)
{
    *os << o.name;
}

class SendsThatCrossed : public ::testing::TestWithParam<CrossedOrder>
{
};

TEST_P (SendsThatCrossed, EndWithTheHostHoldingThePluginsValue)
{
    SlowEndEditHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 64);
    CrossingOnce crossing (p, host, "mix", 3);

    GetParam().run (p, host, crossing);
    crossing.join();
    ASSERT_TRUE (crossing.crossed.load()) << "the order was not forced";

    // Two ticks apart, then the plug-in tells the host; a timer of the same period may
    // turn once before the first of them.
    const LoopTicks ticks (kTickMs);
    EXPECT_TRUE (pumpUntil ([&] { return host.apart().isEmpty(); })) << host.apart().joinIntoString ("; ");
    EXPECT_LE (ticks.count(), 3);
}

INSTANTIATE_TEST_SUITE_P (
    EditDelivery, SendsThatCrossed,
    ::testing::Values (
        // The knob's value was stored before the program's; its notification comes after.
        CrossedOrder { "knob drag",
                       [] (NMBLProcessor& p, SlowEndEditHost& host, CrossingOnce& crossing)
                       {
                           host.attach (p);
                           crossing.arm();
                           gesture (p, "mix", 0.9f);
                       } },
        // The plug-in tells the host what it missed (a program changed before the host
        // gave a handler), reading the value just before the host thread's program.
        CrossedOrder { "re-send",
                       [] (NMBLProcessor& p, SlowEndEditHost& host, CrossingOnce& crossing)
                       {
                           std::thread ([&] { p.setCurrentProgram (1); }).join();
                           host.attach (p);
                           crossing.arm();
                           pumpUntil ([&] { return crossing.crossed.load(); });
                       } }),
    [] (const auto& test) { return juce::String (test.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString(); });
} // namespace
