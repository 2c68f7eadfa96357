/*
 * Drives NMBLProcessor the way a host does and checks its identity and bus reporting, the
 * bus-layout rule, the tail length derived from shimmer, size and freeze, the program interface
 * backed by the factory presets, reset, and engine preparation. It also checks that processBlock
 * neither allocates nor locks, and that program changes coming from a non-message thread work.
 * Each test builds its own processor and sets parameters through apvts. The layout helper builds a
 * BusesLayout with one input bus and one output bus for the bus tests.
 */
#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// A disabled set gives a bus with no channels, which the bus tests use for their refused cases.
juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

TEST (Processor, Identity)
{
    NMBLProcessor p;
    EXPECT_EQ (p.getName(), "Nimbrel Shimmer Reverb Effect");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (Processor, BusRule)
{
    NMBLProcessor p;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only matching mono or matching stereo is accepted. Mismatched sides, a disabled input and
    // layouts with more than two channels are all refused.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout with an input bus but no output bus at all is refused as well, checked here through
    // isBusesLayoutSupported directly.
    juce::AudioProcessor::BusesLayout noOutputs;
    noOutputs.inputBuses.add (Set::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutputs));
}

TEST (Processor, TailTime)
{
    NMBLProcessor p;
    // Takes a plain value and converts it to normalised, so the parameter's own range and mapping
    // apply.
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    EXPECT_NEAR (p.getTailLengthSeconds(), 8.70, 0.01); // defaults: (1 + 0.8) × 4.78 + 0.1

    set ("shimmer", 0.0f);
    set ("size", 0.0f);
    // With shimmer and size both at zero, the tail is 1.3 s.
    EXPECT_NEAR (p.getTailLengthSeconds(), 1.3, 1.0e-6);

    set ("shimmer", 1.0f);
    set ("size", 1.0f);
    // With shimmer and size both at maximum, the tail reaches exactly 30 s.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 30.0);

    set ("shimmer", 0.0f);
    set ("size", 0.0f);
    set ("freeze", 1.0f);
    // Freeze gives 30 s even with shimmer and size at zero, so freeze wins over the computed
    // length.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 30.0);
}

TEST (Processor, Programs)
{
    NMBLProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 15);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_EQ (p.getProgramName (3), "Pad / Fifth Pad");
    // Indices past either end of the table give an empty name rather than failing.
    EXPECT_EQ (p.getProgramName (15), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    // Program 5 is Endless Guitar; its output of 0.5 shows that the preset was actually applied.
    EXPECT_NEAR (p.readSettings().outputDb, 0.5f, 1.0e-5f);

    const auto before = p.readSettings();
    // Both out-of-range indices are ignored: the current program and the parameter values stay as
    // they were.
    p.setCurrentProgram (15);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (p.readSettings().shimmer, before.shimmer);

    // Renaming a program has no effect, so the factory name remains.
    p.changeProgramName (5, "Renamed");
    EXPECT_EQ (p.getProgramName (5), "Guitar / Endless Guitar");
}

TEST (Processor, ProgramChangeClearsUserPresetName)
{
    NMBLProcessor p;
    p.setUserPresetName ("My Pad");
    p.setCurrentProgram (2);
    EXPECT_TRUE (p.getUserPresetName().isEmpty());
}

TEST (Processor, ResetToDefaultsGoesToInitButKeepsBypass)
{
    NMBLProcessor p;
    // Program 14 moves the values away from Init, and bypass and freeze are then turned on, so
    // reset has to clear freeze while keeping bypass.
    p.setCurrentProgram (14);
    p.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    p.apvts.getParameter ("freeze")->setValueNotifyingHost (1.0f);
    p.resetToDefaults();

    const auto s = p.readSettings();
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_NEAR (s.shimmer, 0.4f, 1.0e-6f);
    EXPECT_NEAR (s.size, 0.6f, 1.0e-6f);
    EXPECT_NEAR (s.mix, 0.4f, 1.0e-6f);
    EXPECT_FALSE (s.freeze);
    EXPECT_TRUE (s.bypass);
}

TEST (Processor, PreparesTheEngineForTheOutputChannels)
{
    struct Case
    {
        Set layoutSet;
        int engineChannels;
    };
    // The engine's channel count follows the output layout, 2 for stereo and 1 for mono, and the
    // sample rate is passed through unchanged.
    for (const auto& c : { Case { Set::stereo(), 2 }, Case { Set::mono(), 1 } })
    {
        NMBLProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layout (c.layoutSet, c.layoutSet)));
        p.prepareToPlay (44100.0, 256);
        EXPECT_EQ (p.engine.getNumChannels(), c.engineChannels) << c.layoutSet.getDescription();
        EXPECT_EQ (p.engine.getSampleRate(), 44100.0);
    }

    // The bus rule refuses a layout without outputs, but a host may still prepare one.
    struct AnyLayout : NMBLProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };
    // This subclass accepts any layout, so a layout with zero channels can be set; preparing it
    // still gives the engine one channel, not zero.
    AnyLayout p;
    ASSERT_TRUE (p.setBusesLayout (layout (Set::disabled(), Set::disabled())));
    ASSERT_EQ (p.getTotalNumOutputChannels(), 0);
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.engine.getNumChannels(), 1);
}

TEST (Processor, ProcessBlockNeitherAllocatesNorLocks)
{
    NMBLProcessor p;
    p.prepareToPlay (48000.0, 1024);

    // One 2 x 1024 buffer is allocated up front; each block reuses its pointers with a shorter
    // length, and it is built before the counter, so only processBlock is counted.
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    // The fixed seed makes the noise the same on every run.
    juce::Random random (7);

    // The sizes cover a single sample and an odd length, as well as the prepared maximum of 1024.
    for (const int size : { 1, 13, 512, 1024 })
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, size);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                block.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        const nmbl::test::AllocationCounter counter;
        p.processBlock (block, midi);
        EXPECT_EQ (counter.allocations(), 0u) << size;
        EXPECT_EQ (counter.locks(), 0u) << size;
    }
}

TEST (Processor, ProgramChangeFromAnotherThreadIsSafe)
{
    NMBLProcessor p;
    std::atomic<bool> done { false };
    // The host thread sends 200 program changes, cycling through indices 0 to 14.
    std::thread host ([&p, &done]
                      {
                          for (int i = 0; i < 200; ++i)
                              p.setCurrentProgram (i % 15);
                          done = true;
                      });

    // The message thread keeps its loop running, as in a host: a host thread's program change is applied there.
    while (! done.load())
    {
        // Reads and writes on this thread overlap the host thread's changes. Pumping for 1 ms at a
        // time lets whatever the processor queued for the message thread run.
        juce::ignoreUnused (p.getUserPresetName(), p.getCurrentProgram());
        p.setUserPresetName ("x");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();
    // The last index sent is 199 % 15 = 4.
    EXPECT_EQ (p.getCurrentProgram(), 199 % 15);
}
} // namespace
