/*
 * Tests the MIDI learn manager that a processor owns. A learn starts listening, takes the first
 * controller message from a MIDI block, turns to captured on a later message-thread check, and
 * becomes an assignment once completeLearn names a parameter. Mapped controller values are queued
 * from the MIDI path and applied by applyPendingValues or the manager's timer. Mappings are saved
 * in the host chunk and checked on restore. The fixture records every state change, so the tests
 * can check the order of states, and other tests cover the audio-thread limits and races with
 * table rebuilds and host restores.
 */
#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using State = MidiLearnManager::State;

// Builds one MIDI buffer of controller messages at sample positions 0, 1, 2…, so events keep the
// order they are listed in.
juce::MidiBuffer controllers (std::initializer_list<std::array<int, 3>> events) // channel, number, value
{
    juce::MidiBuffer buffer;
    auto position = 0;
    for (const auto& e : events)
        buffer.addEvent (juce::MidiMessage::controllerEvent (e[0], e[1], e[2]), position++);
    return buffer;
}

using nmbl::test::pumpUntil;

// Three turns of a timer at the manager's rate, for checks that something does NOT
// happen: counted, so that a loaded machine cannot make them fewer.
void pumpTicks()
{
    // The integer division gives one timer period in whole milliseconds; the three periods are
    // counted rather than timed.
    nmbl::test::pumpForTicks (1000 / MidiLearnManager::kTimerHz, 3);
}

/** Counts every value change and gesture of one parameter. */
struct ParameterSpy : private juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so a spy must not outlive
    // its parameter.
    explicit ParameterSpy (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterSpy() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& parameter;
    // Atomic because a parameter can notify from the audio thread while the test reads the counts
    // on another thread.
    std::atomic<int> values { 0 }, gestures { 0 };
};

class MidiLearnTest : public ::testing::Test
{
protected:
    MidiLearnTest()
    {
        // Stores each new state as its integer: listening, captured and assigned record as 1, 2
        // and 3, and idle as 0.
        midiLearn.onStateChange = [this] { states.add (static_cast<int> (midiLearn.getState())); };
    }

    // Members are destroyed in reverse order, so states goes before processor; clearing the
    // callback keeps a late state change from writing into it.
    ~MidiLearnTest() override { midiLearn.onStateChange = nullptr; }

    float value (const char* id) { return processor.apvts.getParameter (id)->getValue(); }

    // The whole learn flow as the editor runs it.
    void learn (int channel, int number, const juce::String& paramID)
    {
        midiLearn.startLearn();
        midiLearn.processMidi (controllers ({ { channel, number, 0 } }));
        // A failed ASSERT here only leaves this helper, so the test goes on to completeLearn and
        // then fails on the state check.
        ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::captured; }));
        midiLearn.completeLearn (paramID);
        ASSERT_EQ (midiLearn.getState(), State::assigned);
    }

    // The host chunk's "MIDI_MAPPINGS", invalid when it carries none.
    juce::ValueTree mappingsElement() { return chunkTree (processor).getChildWithName ("MIDI_MAPPINGS"); }

    // Parses the processor's binary chunk as XML; an unreadable chunk gives an invalid tree rather
    // than a null dereference.
    static juce::ValueTree chunkTree (NMBLProcessor& p)
    {
        const auto chunk = nmbl::test::chunkOf (p);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    NMBLProcessor processor;
    MidiLearnManager& midiLearn = processor.midiLearn;
    juce::Array<int> states;
};

//==============================================================================
TEST_F (MidiLearnTest, ListeningCapturesTheFirstControllerOnly)
{
    midiLearn.startLearn();
    // startLearn switches to listening at once; only capture waits for the timer.
    EXPECT_EQ (midiLearn.getState(), State::listening);

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (3, 60, 0.5f), 0);
    block.addEvent (juce::MidiMessage::pitchWheel (3, 9000), 1);
    // The note and the pitch wheel come first, and none of them is captured: the first controller
    // event, channel 10 number 7, is the one learned.
    block.addEvent (juce::MidiMessage::controllerEvent (10, 7, 100), 2);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 3);
    midiLearn.processMidi (block);
    midiLearn.processMidi (controllers ({ { 2, 2, 5 } })); // a later block before the timer ran

    ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::captured; }));
    midiLearn.completeLearn ("mix");

    const std::vector<MidiLearnManager::Mapping> expected { { 7, 10, "mix" } };
    EXPECT_EQ (midiLearn.getMappings(), expected);
    EXPECT_EQ (midiLearn.getState(), State::assigned);
    EXPECT_EQ (midiLearn.getLastLearnedParamID(), "mix");
    // Exactly three state changes, listening, captured and assigned, with no repeats from the
    // extra block.
    EXPECT_EQ (states, (juce::Array<int> { 1, 2, 3 }));

    // The -5 starting values show whether getMappingFor wrote to its outputs.
    int cc = -5, channel = -5;
    EXPECT_TRUE (midiLearn.getMappingFor ("mix", cc, channel));
    EXPECT_EQ (cc, 7);
    EXPECT_EQ (channel, 10);
    EXPECT_FALSE (midiLearn.getMappingFor ("size", cc, channel));
    EXPECT_EQ (cc, 7) << "untouched without a mapping";
}

TEST_F (MidiLearnTest, CompleteLearnNeedsACaptureAndAnID)
{
    midiLearn.startLearn();
    midiLearn.completeLearn ("mix"); // still listening
    EXPECT_EQ (midiLearn.getState(), State::listening);

    midiLearn.processMidi (controllers ({ { 1, 4, 0 } }));
    ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::captured; }));
    // An empty ID leaves the capture in place, so the user can still pick a parameter.
    midiLearn.completeLearn ({});
    EXPECT_EQ (midiLearn.getState(), State::captured);
    EXPECT_TRUE (midiLearn.getMappings().empty());

    midiLearn.cancel();
    EXPECT_EQ (midiLearn.getState(), State::idle);
    midiLearn.completeLearn ("mix");
    EXPECT_TRUE (midiLearn.getMappings().empty());
    // cancel fires onStateChange (the 0), and completeLearn while idle adds nothing.
    EXPECT_EQ (states, (juce::Array<int> { 1, 2, 0 }));
}

TEST_F (MidiLearnTest, OneParameterPerControllerAndOneControllerPerParameter)
{
    learn (1, 1, "shimmer");
    // Learning the same controller for a new parameter drops the shimmer mapping and keeps only
    // mix.
    learn (1, 1, "mix"); // the controller moves to mix
    EXPECT_EQ (midiLearn.getMappings(), (std::vector<MidiLearnManager::Mapping> { { 1, 1, "mix" } }));

    learn (1, 2, "mix"); // mix answers to controller 2 only
    learn (5, 2, "size"); // same number on another channel is another controller
    EXPECT_EQ (midiLearn.getMappings(),
               (std::vector<MidiLearnManager::Mapping> { { 2, 1, "mix" }, { 2, 5, "size" } }));

    const auto shimmer = value ("shimmer"), mix = value ("mix");
    // Controller 1 on channel 1 is no longer mapped after the re-learns, so neither parameter may
    // move.
    midiLearn.processMidi (controllers ({ { 1, 1, 127 } }));
    pumpTicks();
    EXPECT_FLOAT_EQ (value ("shimmer"), shimmer);
    EXPECT_FLOAT_EQ (value ("mix"), mix);

    midiLearn.removeMapping ("mix");
    EXPECT_EQ (midiLearn.getMappings(), (std::vector<MidiLearnManager::Mapping> { { 2, 5, "size" } }));
    // Removing a mapping leaves the learn state as it was.
    EXPECT_EQ (midiLearn.getState(), State::assigned);
}

//==============================================================================
TEST_F (MidiLearnTest, MappedControllersDriveTheParameterFromTheAudioThreadWithoutGestures)
{
    learn (3, 21, "tone");
    processor.prepareToPlay (48000.0, 256);
    ParameterSpy spy { *processor.apvts.getParameter ("tone") };
    // The undo count is read here so the test can show that controller-driven changes add no undo
    // steps.
    const auto undoSteps = processor.undoHistory.getStacks().undo.size();

    struct Case
    {
        int controllerValue;
        float expected;
    };
    // Values map linearly over 0–127: 127 gives 1.0, 0 gives 0.0 and 64 gives 64/127, about 0.504.
    for (const auto c : { Case { 127, 1.0f }, Case { 0, 0.0f }, Case { 64, 64.0f / 127.0f } })
    {
        // A separate thread stands in for the host's audio thread; the parameter is only checked
        // after the message loop has been pumped.
        std::thread audio ([&]
                           {
                               juce::AudioBuffer<float> buffer (2, 256);
                               buffer.clear();
                               auto midi = controllers ({ { 3, 21, c.controllerValue } });
                               processor.processBlock (buffer, midi);
                           });
        audio.join();
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (value ("tone") - c.expected) < 1.0e-6f; }))
            << "controller value " << c.controllerValue;
    }

    EXPECT_EQ (spy.gestures.load(), 0);
    EXPECT_EQ (processor.undoHistory.getStacks().undo.size(), undoSteps);

    // Other channels, other numbers and other kinds of messages leave it alone.
    midiLearn.processMidi (controllers ({ { 4, 21, 127 }, { 3, 22, 127 } }));
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (3, 21, 1.0f), 0);
    midiLearn.processMidi (notes);
    pumpTicks();
    // Channel 4, number 22 and a note with number 21 all leave tone at the last mapped value,
    // 64/127.
    EXPECT_FLOAT_EQ (value ("tone"), 64.0f / 127.0f);
}

TEST_F (MidiLearnTest, MappedControllerWaitsWhileListeningAndWorksWhenCapturedOrIdle)
{
    learn (1, 9, "bloom");
    midiLearn.startLearn();
    // The capture check in the timer only looks once the first controller has landed.
    midiLearn.processMidi (controllers ({ { 1, 9, 127 } }));
    ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::captured; }));
    EXPECT_FLOAT_EQ (value ("bloom"), 0.0f) << "no mapped value while listening";

    midiLearn.processMidi (controllers ({ { 1, 9, 127 } }));
    // While captured, the mapped controller drives its parameter again, here to 127/127 = 1.0.
    EXPECT_TRUE (pumpUntil ([this] { return value ("bloom") == 1.0f; })) << "captured";

    midiLearn.cancel();
    midiLearn.processMidi (controllers ({ { 1, 9, 0 } }));
    EXPECT_TRUE (pumpUntil ([this] { return value ("bloom") == 0.0f; })) << "idle";
}

TEST_F (MidiLearnTest, QueueHolds512ValuesBetweenTicks)
{
    learn (1, 1, "shimmer");

    // 600 values within one timer period: the 512 that fit are applied, the rest dropped.
    // Controller value i % 128 makes the 511th, 512th and 513th distinguishable.
    juce::MidiBuffer burst;
    for (auto i = 0; i < 600; ++i)
        burst.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), i);

    midiLearn.processMidi (burst);
    // Drains the queue directly instead of waiting for a timer tick.
    midiLearn.applyPendingValues();

    // The 512th value is the last applied: the 513th would give 0, the 600th 87/127.
    EXPECT_FLOAT_EQ (value ("shimmer"), static_cast<float> (511 % 128) / 127.0f);

    auto* const mix = processor.apvts.getParameter ("mix");
    // Fills the queue to capacity with direct pushes, each of which must succeed.
    for (auto i = 0; i < MidiLearnManager::kQueueCapacity; ++i)
        ASSERT_TRUE (midiLearn.pushValue (mix, 0.5f)) << i;
    // A full queue refuses the push rather than overwriting an entry.
    EXPECT_FALSE (midiLearn.pushValue (mix, 0.5f));
    midiLearn.applyPendingValues();
    // Draining frees the whole queue, so the next push fits again.
    EXPECT_TRUE (midiLearn.pushValue (mix, 0.25f));
}

//==============================================================================
TEST_F (MidiLearnTest, MappingsTravelInTheHostChunk)
{
    learn (2, 74, "size");
    learn (16, 0, "interval");

    const auto chunk = chunkTree (processor);
    auto element = chunk.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (element.isValid());
    EXPECT_EQ (chunk.indexOf (element), chunk.getNumChildren() - 2) << "just before the compare element";
    // The mappings exist only in the chunk the processor writes, not in the parameter state tree.
    EXPECT_FALSE (processor.apvts.state.getChildWithName ("MIDI_MAPPINGS").isValid()) << "JUCE's tree holds none";
    ASSERT_EQ (element.getNumChildren(), 2);
    const auto first = element.getChild (0);
    EXPECT_EQ (first.getType().toString(), "MAP");
    EXPECT_EQ (static_cast<int> (first["cc"]), 74);
    EXPECT_EQ (static_cast<int> (first["ch"]), 2);
    EXPECT_EQ (first["param"].toString(), "size");
    // A mapping is stored with exactly three properties: cc, ch and param.
    EXPECT_EQ (first.getNumProperties(), 3);

    // A fresh processor restores them from the chunk.
    NMBLProcessor restored;
    nmbl::test::restore (restored, nmbl::test::chunkOf (processor));
    EXPECT_EQ (restored.midiLearn.getMappings(), midiLearn.getMappings());
    // Channel 16, controller 0 at 127 must set interval to 1.0 in the restored processor.
    restored.midiLearn.processMidi (controllers ({ { 16, 0, 127 } }));
    restored.midiLearn.applyPendingValues();
    EXPECT_FLOAT_EQ (restored.apvts.getParameter ("interval")->getValue(), 1.0f);

    midiLearn.clearAllMappings();
    EXPECT_TRUE (midiLearn.getMappings().empty());
    // Clearing writes an empty MIDI_MAPPINGS element instead of removing it.
    EXPECT_EQ (mappingsElement().getNumChildren(), 0);

    // A chunk without the element restores no mappings, and saves none.
    NMBLProcessor fresh;
    const auto withoutMappings = nmbl::test::chunkOf (fresh);
    ASSERT_FALSE (chunkTree (fresh).getChildWithName ("MIDI_MAPPINGS").isValid());
    learn (1, 3, "mix");
    // Restoring a chunk that lacks the element removes the mapping just learned, and later saves
    // then leave the element out.
    nmbl::test::restore (processor, withoutMappings);
    EXPECT_TRUE (midiLearn.getMappings().empty());
    EXPECT_FALSE (mappingsElement().isValid());
}

TEST_F (MidiLearnTest, ClearingNothingStillStoresAnEmptyElement)
{
    ASSERT_FALSE (mappingsElement().isValid());
    midiLearn.clearAllMappings();
    ASSERT_TRUE (mappingsElement().isValid());
    EXPECT_EQ (mappingsElement().getNumChildren(), 0);
    // Clearing an empty set of mappings still stores the element, but fires no state change.
    EXPECT_TRUE (states.isEmpty());
}

// A learn maps one controller message, and replaces every earlier mapping of
// its controller or its parameter: a restore keeps nothing else.
TEST_F (MidiLearnTest, RestoredMappingsAreOnlyThoseALearnCouldHaveMade)
{
    using Mapping = MidiLearnManager::Mapping;

    struct Map
    {
        const char* type;
        juce::var cc, ch; // void: missing
        const char* param;
    };

    struct Case
    {
        const char* name;
        std::vector<Map> stored;
        std::vector<Mapping> kept;
    };

    const Case cases[] = {
        { "the ends of the ranges", { { "MAP", "0", "1", "mix" }, { "MAP", "127", "16", "size" } },
          { { 0, 1, "mix" }, { 127, 16, "size" } } },
        { "numbers as a live tree holds them", { { "MAP", 7, 2, "tone" } }, { { 7, 2, "tone" } } },
        { "controllers out of range",
          { { "MAP", "999", "1", "mix" }, { "MAP", "128", "1", "mix" }, { "MAP", "-1", "1", "mix" } },
          {} },
        { "channels out of range or missing",
          { { "MAP", "5", "0", "mix" }, { "MAP", "5", "17", "mix" }, { "MAP", "5", {}, "mix" } },
          {} },
        { "no whole numbers",
          { { "MAP", "1e3", "1", "mix" }, { "MAP", "7.0", "1", "mix" }, { "MAP", " 7", "1", "mix" },
            { "MAP", "7", "1x", "mix" }, { "MAP", 7.5, 1, "mix" }, { "MAP", "", "1", "mix" } },
          {} },
        { "no parameter", { { "MAP", "5", "1", "nope" }, { "MAP", "5", "1", "" } }, {} },
        { "another element", { { "OTHER", "6", "1", "size" } }, {} },
        { "one controller for two parameters", { { "MAP", "7", "1", "mix" }, { "MAP", "7", "1", "size" } },
          { { 7, 1, "size" } } },
        { "two controllers for one parameter",
          { { "MAP", "7", "1", "mix" }, { "MAP", "8", "1", "size" }, { "MAP", "9", "2", "mix" } },
          { { 8, 1, "size" }, { 9, 2, "mix" } } },
        { "one controller on two channels", { { "MAP", "7", "1", "mix" }, { "MAP", "7", "2", "size" } },
          { { 7, 1, "mix" }, { 7, 2, "size" } } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree element { "MIDI_MAPPINGS" };
        for (const auto& m : c.stored)
        {
            // Every entry gets a param property; cc and ch are only added when present, which
            // models missing attributes.
            juce::ValueTree map { m.type, { { "param", m.param } } };
            if (! m.cc.isVoid())
                map.setProperty ("cc", m.cc, nullptr);
            if (! m.ch.isVoid())
                map.setProperty ("ch", m.ch, nullptr);
            element.appendChild (map, nullptr);
        }

        // The same manager is restored for every case, so each case's kept list also shows that a
        // restore replaces all earlier mappings.
        midiLearn.restoreFromState (element);
        EXPECT_EQ (midiLearn.getMappings(), c.kept) << c.name;
    }

    // Restoring mappings never moves the learn state away from idle.
    EXPECT_EQ (midiLearn.getState(), State::idle);
}

//==============================================================================
TEST_F (MidiLearnTest, AudioThreadNeitherAllocatesNorLocks)
{
    learn (1, 1, "mix");
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    // A sysex payload of 64 bytes, sent again below trimmed to 20 bytes, so large and small sysex
    // messages both pass through the MIDI path.
    juce::HeapBlock<juce::uint8> sysexData (64);
    for (auto i = 0; i < 64; ++i)
        sysexData[i] = static_cast<juce::uint8> (i);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysexData.get(), 64), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 2);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysexData.get(), 20), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 1, 90), 4);

    processor.processBlock (buffer, midi); // first block out of the way

    for (const auto listening : { false, true })
    {
        if (listening)
            midiLearn.startLearn();

        // The counter covers only the eight blocks below, once in each learn state.
        const nmbl::test::AllocationCounter counter;
        for (auto block = 0; block < 8; ++block)
        {
            processor.processBlock (buffer, midi);
            // processMidi is also called directly, so the manager's own MIDI path is measured
            // apart from processBlock.
            midiLearn.processMidi (midi);
        }
        EXPECT_EQ (counter.allocations(), 0u) << (listening ? "listening" : "mapped");
        EXPECT_EQ (counter.locks(), 0u) << (listening ? "listening" : "mapped");
    }

    EXPECT_EQ (midi.getNumEvents(), 5) << "the block's MIDI is left as it came";
    // The listening pass saw a controller, so a capture must follow once the timer runs.
    ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::captured; }));
    midiLearn.cancel();
}

// Values keep arriving while the message thread rebuilds the controller table
// (every learn, removal and restore does): none of them may be lost.
TEST_F (MidiLearnTest, RebuildingTheTableLosesNoValues)
{
    learn (1, 1, "mix");
    // Two learned entries make each rebuild replace more than a single slot.
    learn (1, 2, "size"); // a table with more than one entry to rebuild
    const auto& mix = *processor.apvts.getParameter ("mix");

    // Here the audio thread also drains the queue after every block (it stays
    // the queue's only reader), so each block must move the parameter to its value.
    constexpr auto kBlocks = 200000;
    std::atomic<bool> done { false };
    std::atomic<int> lost { 0 };
    std::thread audio ([&]
                       {
                           // Alternating 64 and 65 means every block must change mix, so a value
                           // dropped or sent to a stale table shows up as a mismatch.
                           const juce::MidiBuffer midi[] = { controllers ({ { 1, 1, 64 } }),
                                                             controllers ({ { 1, 1, 65 } }) };
                           for (auto i = 0; i < kBlocks; ++i)
                           {
                               midiLearn.processMidi (midi[i % 2]);
                               midiLearn.applyPendingValues();
                               // Block i expects (64 + i % 2) / 127: block 0 expects 64/127 and
                               // block 1 expects 65/127.
                               if (mix.getValue() != (float) (64 + i % 2) / 127.0f)
                                   ++lost;
                           }
                           done = true;
                       });

    auto rebuilds = 0;
    while (! done)
    {
        // Rebuilds run on this thread for as long as the audio thread is running blocks.
        midiLearn.rebuildAtomicTable();
        ++rebuilds;
    }
    audio.join();

    // More than ten rebuilds shows that the rebuilds really overlapped the audio thread's blocks.
    EXPECT_GT (rebuilds, 10);
    EXPECT_EQ (lost.load(), 0);
}

// A host restores state on its own thread while the editor learns and looks
// mappings up on the message thread.
TEST_F (MidiLearnTest, RestoreFromAHostThreadDoesNotRaceTheMessageThread)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          // Restores the manager's own saved element over and over, so mappings
                          // stay the same while the state is replaced concurrently.
                          while (! done)
                              midiLearn.restoreFromState (midiLearn.stateElement());
                      });

    for (auto i = 0; i < 200; ++i)
    {
        // Even passes learn mix and odd passes learn size, on controller i % 128 of channel 1.
        learn (1, i % 128, i % 2 == 0 ? "mix" : "size");
        int cc = 0, channel = 0;
        midiLearn.getMappingFor ("mix", cc, channel);
        if (i % 10 == 0)
            midiLearn.removeMapping ("size");
    }

    done = true;
    host.join();
    midiLearn.restoreFromState (midiLearn.stateElement());
    // The last removal is at i = 190 and size is learned again from 191 on, so mix (cc 70) and
    // size (cc 71) remain.
    EXPECT_EQ (midiLearn.getMappings().size(), 2u);
}
} // namespace
