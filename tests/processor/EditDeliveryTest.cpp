#include "editor/CorvelEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/ModelHost.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

// Values the plug-in stores on one thread reach the engine at once, the listeners
// on the message thread, and the host once, with its last word the newest value;
// meanwhile the audio thread waits for no one.
namespace
{
using Slot = NMBLProcessor::Slot;
using nmbl::test::AudioThread;
using nmbl::test::chunkOf;
using nmbl::test::Clock;
using nmbl::test::gesture;
using nmbl::test::isMessageThread;
using nmbl::test::kNoWaitMs;
using nmbl::test::kTickMs;
using nmbl::test::LoopTicks;
using nmbl::test::ModelHost;
using nmbl::test::msSince;
using nmbl::test::processOneBlock;
using nmbl::test::pumpForTicks;
using nmbl::test::pumpUntil;
using nmbl::test::restore;
using nmbl::test::setMappings;
using nmbl::test::Watchdog;

juce::MemoryBlock chunkOfProgram (int program)
{
    NMBLProcessor p;
    p.setCurrentProgram (program);
    setMappings (p, { { 7, 1, "mix" } });
    return chunkOf (p);
}

// Counts the changes of a tree made on threads other than the message thread.
struct TreeWatch : private juce::ValueTree::Listener
{
    explicit TreeWatch (juce::ValueTree& treeToWatch)
        : tree (treeToWatch)
    {
        tree.addListener (this);
    }

    ~TreeWatch() override { tree.removeListener (this); }

    std::atomic<int> offMessageThread { 0 };

private:
    void changed()
    {
        if (! isMessageThread())
            ++offMessageThread;
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }

    juce::ValueTree& tree;
};

//==============================================================================
// A host restores on threads of its own while JUCE's tree state writes its tree on
// the message thread. Two threads walking the tree's listeners at once corrupt
// them, and the host crashes later, on closing the project: only the message
// thread changes the tree.
TEST (JucesTree, OnlyTheMessageThreadChangesIt)
{
    const auto chunk = chunkOfProgram (4);

    NMBLProcessor p;
    {
        const TreeWatch watch (p.apvts.state);
        std::atomic<bool> done { false };
        std::thread host ([&]
                          {
                              while (! done.load())
                                  restore (p, chunk);
                          });

        auto& shimmer = *p.apvts.getParameter ("shimmer");
        const auto start = Clock::now();
        for (auto i = 0; msSince (start) < 2000.0; ++i)
        {
            shimmer.setValueNotifyingHost ((float) (i % 100) / 100.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        done = true;
        host.join();
        EXPECT_EQ (watch.offMessageThread.load(), 0);
    }

    EXPECT_EQ (p.midiLearn.getMappings(), (std::vector<MidiLearnManager::Mapping> { { 7, 1, "mix" } }));
} // the processor and its tree go, as on closing a project

//==============================================================================
// JUCE holds a parameter's listener lock while it calls the host for a knob drag.
// The host may be slow there, or wait for its audio thread: a block after another
// thread's change must not wait for that lock.
TEST (AudioThread, NeverWaitsForAMessageThreadInsideTheHost)
{
    for (const auto audioHoldsTheHostsLock : { false, true })
    {
        const auto order = audioHoldsTheHostsLock ? "audio callback holding the host's lock" : "slow host";
        ModelHost host;
        NMBLProcessor p;
        p.prepareToPlay (48000.0, 64);
        host.attach (p);
        processOneBlock (p);

        std::thread ([&] { p.setCurrentProgram (3); }).join(); // moves "mix" too
        host.messageThreadWaiting = false;
        if (! audioHoldsTheHostsLock)
            host.holdEdits();

        std::atomic<double> blockMs { -1.0 };
        std::thread audio ([&]
                           {
                               std::unique_lock<std::recursive_mutex> held (host.lock, std::defer_lock);
                               if (audioHoldsTheHostsLock)
                                   held.lock();
                               while (! (audioHoldsTheHostsLock ? host.messageThreadWaiting.load() : host.editWaiting.load()))
                                   std::this_thread::yield();

                               const Watchdog watchdog (order);
                               const auto start = Clock::now();
                               processOneBlock (p);
                               blockMs = msSince (start);
                               if (! audioHoldsTheHostsLock)
                                   host.releaseEdits();
                           });

        {
            const Watchdog watchdog ("the knob drag");
            gesture (p, "mix", 0.9f);
        }
        audio.join();

        EXPECT_GE (blockMs.load(), 0.0) << order;
        EXPECT_LT (blockMs.load(), kNoWaitMs) << order;
    }
}

// Counted on the block after a host thread's program change and restore: the
// audio thread tells no listener, and so takes no lock and allocates nothing,
// whoever listens (JUCE's VST3 layer, an open editor).
TEST (AudioThread, TakesNoLockForValuesAnotherThreadStored)
{
    const auto chunk = chunkOfProgram (8);

    for (const auto withLayer : { false, true })
    {
        for (const auto withEditor : { false, true })
        {
            ModelHost host;
            NMBLProcessor p;
            p.prepareToPlay (48000.0, 256);
            if (withLayer)
                host.attach (p);
            std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? p.createEditorIfNeeded() : nullptr);

            std::size_t allocations = 0, locks = 0;
            AudioThread audio ([&]
                               {
                                   juce::AudioBuffer<float> buffer (2, 256);
                                   buffer.clear();
                                   juce::MidiBuffer midi;
                                   const nmbl::test::AllocationCounter counter;
                                   p.processBlock (buffer, midi);
                                   allocations = counter.allocations();
                                   locks = counter.locks();
                               });
            audio.processOneBlock();

            std::thread ([&]
                         {
                             p.setCurrentProgram (3);
                             restore (p, chunk);
                         })
                .join();
            audio.processOneBlock();

            const auto name = juce::String (withLayer ? "JUCE's VST3 layer" : "no layer")
                              + (withEditor ? ", editor open" : ", no editor");
            EXPECT_EQ (allocations, 0u) << name;
            EXPECT_EQ (locks, 0u) << name;

            if (editor != nullptr)
                p.editorBeingDeleted (editor.get());
        }
    }
}

//==============================================================================
// JUCE's VST3 layer sends what it hears off the message thread as output changes
// at the end of the process call, which the host hands its edit controller later.
// A change the message thread makes during that block reaches the host first: the
// older value must not follow it.
struct MessageThreadChange
{
    const char* name;
    std::function<void (NMBLProcessor&)> run;
};

void PrintTo (const MessageThreadChange& c, std::ostream* os)
{
    *os << c.name;
}

class ChangeDuringTheNextBlock : public ::testing::TestWithParam<MessageThreadChange>
{
};

TEST_P (ChangeDuringTheNextBlock, LeavesTheHostWithTheNewestValues)
{
    ModelHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 4096);
    gesture (p, "shimmer", 0.2f); // a step to undo
    p.selectCompareSlot (Slot::B);
    p.setCurrentProgram (14);
    p.selectCompareSlot (Slot::A);
    host.attach (p);
    host.process (4096);

    std::thread ([&] { p.setCurrentProgram (3); }).join();

    std::atomic<bool> inBlock { false }, changed { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 4096);
                           buffer.clear();
                           juce::MidiBuffer midi;
                           p.processBlock (buffer, midi);
                           inBlock = true;
                           while (! changed.load())
                               std::this_thread::yield();
                           host.endOfProcess();
                       });

    while (! inBlock.load())
        std::this_thread::yield();
    GetParam().run (p);
    changed = true;
    audio.join();

    host.timerTick();
    pumpForTicks (5);
    EXPECT_TRUE (host.apart().isEmpty()) << host.apart().joinIntoString ("; ");
}

INSTANTIATE_TEST_SUITE_P (
    EditDelivery, ChangeDuringTheNextBlock,
    ::testing::Values (MessageThreadChange { "A/B switch", [] (NMBLProcessor& p) { p.selectCompareSlot (Slot::B); } },
                       MessageThreadChange { "undo", [] (NMBLProcessor& p) { p.undoHistory.undo(); } },
                       MessageThreadChange { "editor program change", [] (NMBLProcessor& p) { p.setCurrentProgram (5); } },
                       MessageThreadChange { "knob drag", [] (NMBLProcessor& p) { gesture (p, "shimmer", 0.7f); } }),
    [] (const auto& test) { return juce::String (test.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzAB").toStdString(); });

// Every operation, from the message thread, a host thread and the audio thread at
// once; after a quiet block and a few ticks, host and plug-in agree.
TEST (EditDelivery, HostAndPlugInAgreeAfterEveryOperationFromThreeThreads)
{
    const auto project = chunkOfProgram (11);

    ModelHost host;
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 256);
    setMappings (p, { { 1, 1, "shimmer" } });
    host.attach (p);

    constexpr int kRounds = 12;
    for (auto round = 0; round < kRounds; ++round)
    {
        std::atomic<bool> stop { false };

        std::thread hostThread ([&, round]
                                {
                                    std::mt19937 random ((unsigned) round);
                                    while (! stop.load())
                                    {
                                        switch (random() % 3)
                                        {
                                            case 0: p.setCurrentProgram ((int) (random() % 15)); break;
                                            case 1:
                                                restore (p, project);
                                                host.readBack();
                                                break;
                                            default: juce::ignoreUnused (chunkOf (p)); break;
                                        }
                                        std::this_thread::sleep_for (std::chrono::microseconds (300));
                                    }
                                });

        std::thread audio ([&, round]
                           {
                               std::mt19937 random ((unsigned) round + 100);
                               juce::AudioBuffer<float> buffer (2, 256);
                               while (! stop.load())
                               {
                                   buffer.clear();
                                   juce::MidiBuffer midi;
                                   if (random() % 3 == 0)
                                       midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) (random() % 128)), 0);
                                   if (random() % 50 == 0)
                                       p.setCurrentProgram ((int) (random() % 15));
                                   p.processBlock (buffer, midi);
                                   host.endOfProcess();
                                   std::this_thread::sleep_for (std::chrono::microseconds (200));
                               }
                           });

        std::mt19937 random ((unsigned) round + 200);
        const auto start = Clock::now();
        while (msSince (start) < 250.0)
        {
            switch (random() % 7)
            {
                case 0: p.selectCompareSlot (random() % 2 == 0 ? Slot::A : Slot::B); break;
                case 1: p.copyAToB(); break;
                case 2: p.undoHistory.undo(); break;
                case 3: p.undoHistory.redo(); break;
                case 4: p.setCurrentProgram ((int) (random() % 15)); break;
                case 5: p.resetToDefaults(); break;
                default:
                    gesture (p, NMBLParams::ids[random() % NMBLParams::numParameters], (float) (random() % 101) / 100.0f);
                    break;
            }
            host.timerTick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        stop = true;
        hostThread.join();
        audio.join();

        // Quiet: a block, the host's timer, a few ticks of the message loop.
        host.process (256);
        host.timerTick();
        pumpForTicks (5);
        EXPECT_TRUE (host.apart().isEmpty()) << "round " << round << ": " << host.apart().joinIntoString ("; ");
    }
}

//==============================================================================
// With no block and no message loop, what a host thread restored is what the
// engine is prepared with and what the tail is measured from.
TEST (EditDelivery, TheEngineAndTheTailFollowARestoreWithNoBlock)
{
    NMBLProcessor frozen;
    gesture (frozen, "freeze", 1.0f);
    const auto frozenChunk = chunkOf (frozen);

    NMBLProcessor p;
    EXPECT_NEAR (p.getTailLengthSeconds(), 8.7, 0.05);
    std::thread ([&] { restore (p, frozenChunk); }).join();
    EXPECT_EQ (p.getTailLengthSeconds(), 30.0);

    // Program 8 falls an octave with a darker tone.
    const auto lowGlow = chunkOfProgram (8);
    NMBLProcessor onHostThread, onMessageThread;
    std::thread ([&] { restore (onHostThread, lowGlow); }).join();
    restore (onMessageThread, lowGlow);

    const auto settings = onHostThread.readSettings();
    EXPECT_EQ (settings.interval, 2);
    EXPECT_FLOAT_EQ (settings.tone, 0.3f);

    // Prepared with the same settings, the two sound the same from the first sample.
    constexpr int kBlock = 512;
    juce::Random random (7);
    juce::AudioBuffer<float> a (2, kBlock), b (2, kBlock);
    onHostThread.prepareToPlay (48000.0, kBlock);
    onMessageThread.prepareToPlay (48000.0, kBlock);
    auto largest = 0.0f;
    for (auto block = 0; block < 96; ++block)
    {
        for (auto ch = 0; ch < 2; ++ch)
            for (auto i = 0; i < kBlock; ++i)
                a.setSample (ch, i, block < 24 ? random.nextFloat() * 0.5f - 0.25f : 0.0f);
        b.makeCopyOf (a);
        juce::MidiBuffer midi;
        onHostThread.processBlock (a, midi);
        onMessageThread.processBlock (b, midi);
        for (auto ch = 0; ch < 2; ++ch)
            for (auto i = 0; i < kBlock; ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    EXPECT_EQ (largest, 0.0f);
}

// The editor and JUCE's tree hear a host thread's change on the message thread at
// the next tick, blocks or none, editor or none; the host hears it once, on the host's
// thread. Ticks are counted, not milliseconds: a loaded machine runs them late.
TEST (EditDelivery, ListenersHearAHostThreadChangeAtTheNextTick)
{
    for (const auto withEditor : { true, false })
    {
        ModelHost host;
        NMBLProcessor p;
        p.prepareToPlay (48000.0, 32768); // blocks 0.7 s apart, and none comes
        host.attach (p);
        std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? p.createEditorIfNeeded() : nullptr);
        auto* const mixKnob = editor != nullptr ? dynamic_cast<CorvelEditor&> (*editor).knobFor ("mix") : nullptr;
        const TreeWatch watch (p.apvts.state);

        std::thread ([&] { p.setCurrentProgram (3); }).join();
        const LoopTicks ticks (kTickMs);

        const auto heard = [&]
        {
            const auto child = p.apvts.state.getChildWithProperty ("id", "mix");
            return std::abs (p.apvts.getRawParameterValue ("mix")->load() - 0.55f) < 1.0e-6f
                   && std::abs ((float) child.getProperty ("value") - 0.55f) < 1.0e-6f
                   && (mixKnob == nullptr || std::abs (mixKnob->getValue() - 0.55) < 1.0e-6);
        };
        const auto name = withEditor ? "editor open" : "no editor";
        ASSERT_TRUE (pumpUntil (heard)) << name;
        // The plug-in's next tick; a timer of the same period may turn once before it.
        EXPECT_LE (ticks.count(), 2) << name;

        pumpForTicks (10);
        EXPECT_EQ (host.edits.load(), 5) << name << ": the host is told once";
        EXPECT_EQ (watch.offMessageThread.load(), 0) << name;

        if (editor != nullptr)
            p.editorBeingDeleted (editor.get());
    }
}
} // namespace
