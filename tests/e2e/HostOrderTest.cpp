// The bundle as a VST3 host drives it through the bare SDK interfaces, in the two
// orders hosts set the two halves up in. Qtractor connects the component and the
// edit controller first and hands the controller its component handler after:
// JUCE 7.0.5 passes the handler on to the plug-in only while connecting, so there
// the plug-in holds none. Other hosts give the handler first.
//
// After a program change or a restore made on one of the host's threads and one
// block, the host's copy (see BareHost.h) and the controller must both hold what the
// plug-in holds.

#include "tests/e2e/BareHost.h"

namespace
{
using namespace nmbl::barehost;

class BareHost : public ::testing::TestWithParam<HandlerGiven>
{
protected:
    void SetUp() override
    {
        loadingThread = std::this_thread::get_id();
        ASSERT_NO_FATAL_FAILURE (bundle.load());
        ASSERT_NO_FATAL_FAILURE (plugin.load (GetParam()));
        ASSERT_NO_FATAL_FAILURE (plugin.startProcessing());
    }

    void TearDown() override
    {
        plugin.unload();
        bundle.unload();

        // The host owns the thread that loaded the plug-in, the threads it started and
        // its audio thread; the plug-in's own message thread is none of them.
        plugin.expectCallsOnlyOn ({ loadingThread, hostThread.id() });
    }

    std::thread::id loadingThread;
    HostThread hostThread { "host thread" };
    Bundle bundle;
    HostedPlugin plugin { bundle };
};

//==============================================================================
// A program picked through the program parameter from a host thread that is not the
// one that loaded the plug-in. 14 moves several values away from the defaults, 8
// moves the choice and others back.
TEST_P (BareHost, ProgramPickedOnAHostThreadReachesTheHostAndTheController)
{
    for (const auto pick : { 14, 8 })
    {
        hostThread.run ([this, pick] { plugin.pickProgram (pick); });
        plugin.processBlock();
        plugin.expectHostAndControllerHoldThePlugin ("program " + std::to_string (pick) + " picked on a host thread");
    }
}

// A restore on a host thread of a state the host's copy and the controller no longer
// hold: every value differs between the saved edits and the later ones.
TEST_P (BareHost, RestoreOnAHostThreadReachesTheHostAndTheController)
{
    const double saved[] = { 0.21, 0.33, 0.47, 0.62, 1.0, 1.0, 0.77, 0.31, 0.69, 0.0 };
    const double later[] = { 0.58, 0.81, 0.12, 0.27, 0.5, 0.0, 0.36, 0.64, 0.42, 1.0 };

    plugin.hostEdits (saved);
    const auto state = plugin.saveState();
    const auto savedSide = readChunk (state);
    ASSERT_EQ (savedSide.values.size(), kNumOwn);
    for (size_t i = 0; i < kNumOwn; ++i)
        ASSERT_TRUE (sameSetting (plugin.hosted[i].steps, savedSide.values[i], saved[i]))
            << plugin.hosted[i].title << ": the host's edit to " << shown (saved[i]) << " left the plug-in at "
            << shown (savedSide.values[i]);

    plugin.hostEdits (later);
    hostThread.run ([this, &state] { plugin.restoreState (state); });
    plugin.processBlock();

    const auto now = plugin.pluginSide();
    ASSERT_EQ (now.values.size(), kNumOwn);
    for (size_t i = 0; i < kNumOwn; ++i)
        if (! sameSetting (plugin.hosted[i].steps, now.values[i], saved[i]))
            ADD_FAILURE() << plugin.hosted[i].title << ": the restore left the plug-in at " << shown (now.values[i])
                          << ", the saved value is " << shown (saved[i]);
    plugin.expectHostAndControllerHoldThePlugin ("a restore on a host thread");
}

INSTANTIATE_TEST_SUITE_P (Orders, BareHost, bothOrders(), orderName);

} // namespace
