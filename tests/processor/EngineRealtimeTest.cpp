/*
 * Runs the shimmer engine through six settings scenarios, in mono and stereo, and checks that no
 * process call allocates or locks. Each scenario gives settings per block index, so parameters
 * change from one call to the next. The buffers and their views are built before the counters
 * start, so only processing is counted.
 */
#include "processor/ShimmerEngine.h"
#include "tests/processor/VoiceMallocCounter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// The name labels failures; settingsAt is called once per process call with the block index.
struct Scenario
{
    const char* name;
    std::function<ShimmerSettings (int block)> settingsAt;
};

// Every continuous control at its top, with 24 dB of input and output gain: the "most expensive"
// case.
ShimmerSettings loudest()
{
    ShimmerSettings s;
    s.shimmer = 1.0f;
    s.size = 1.0f;
    s.bloom = 1.0f;
    s.tone = 1.0f;
    s.mix = 1.0f;
    s.inputDb = 24.0f;
    s.outputDb = 24.0f;
    return s;
}

const Scenario scenarios[]{
    {"defaults", [] (int) { return ShimmerSettings{}; }},
    {"most expensive", [] (int) { return loudest(); }},
    {"interval changes",
     [] (int b)
     {
         auto s = loudest();
         // Cycles 0, 1, 2, 3 from block to block; block 5 gives 1.
         s.interval = b % 4;
         return s;
     }},
    {"freeze toggles",
     [] (int b)
     {
         auto s = loudest();
         // Flips every three blocks: blocks 0–2 unfrozen, 3–5 frozen.
         s.freeze = (b / 3) % 2 == 1;
         return s;
     }},
    {"bypass toggles",
     [] (int b)
     {
         ShimmerSettings s;
         s.bypass = (b / 2) % 2 == 1;
         return s;
     }},
    {"everything moves",
     [] (int b)
     {
         ShimmerSettings s;
         s.shimmer = (float) (b % 7) / 6.0f;
         s.size = (float) (b % 5) / 4.0f;
         s.bloom = (float) (b % 3) / 2.0f;
         s.tone = (float) (b % 11) / 10.0f;
         s.interval = b % 3;
         s.freeze = b % 13 == 0;
         s.mix = (float) (b % 4) / 3.0f;
         // Steps 6 dB from -24 to +24; block 5 gives +6 in and -6 out.
         s.inputDb = (float) (b % 9) * 6.0f - 24.0f;
         s.outputDb = -s.inputDb;
         s.bypass = b % 17 == 0;
         return s;
     }},
};
} // namespace

TEST (EngineRealtime, ProcessNeverAllocatesOrLocks)
{
    const int blockSizes[]{512, 1, 37, 1300, 4096, 256};

    for (const auto& scenario : scenarios)
    {
        for (const auto channels : {1, 2})
        {
            ShimmerEngine engine;
            // Prepared for 512 samples, yet it is fed blocks of up to 4096 and views with either
            // channel count.
            engine.prepare (48000.0, 512, channels, scenario.settingsAt (0));

            juce::AudioBuffer<float> stereo (2, 4096), mono (1, 4096);
            for (auto* buffer : {&stereo, &mono})
                for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
                    for (int i = 0; i < 4096; ++i)
                        buffer->setSample (ch, i, 0.5f * (float) std::sin (i * 0.031 * (ch + 1)));

            // Views of every block size, made before counting.
            std::vector<juce::AudioBuffer<float>> views;
            for (const auto size : blockSizes)
            {
                // Each view points into the shared storage, so no sample data is copied.
                views.emplace_back (stereo.getArrayOfWritePointers(), 2, size);
                views.emplace_back (mono.getArrayOfWritePointers(), 1, size);
            }

            const nmbl::test::AllocationCounter counter;
            const nmbl::test::MallocCounter mallocs;
            for (int block = 0; block < 96; ++block)
                engine.process (views[(size_t) block % views.size()], scenario.settingsAt (block));

            EXPECT_EQ (counter.allocations(), 0u) << scenario.name << ", " << channels << " channels";
            EXPECT_EQ (mallocs.allocations(), 0u) << scenario.name << ", " << channels << " channels";
            EXPECT_EQ (counter.locks(), 0u) << scenario.name << ", " << channels << " channels";
        }
    }
}
