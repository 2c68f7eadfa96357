#include "processor/LiveShifter.h"
#include "processor/RbVoice.h"
#include "tests/processor/VoiceMallocCounter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <utility>
#include <vector>

using nmbl::RbVoice;

TEST (VoiceRealtime, ABareStretcherAllocatesWhereTheShifterDoesNot)
{
    // The same stretcher set-up as the shifter's, without its warm-up: its
    // first output and its first extreme ratios allocate. This is what the
    // shifter's warm-up moves off the audio thread (and shows the counter works).
    using RubberBand::RubberBandStretcher;
    RubberBandStretcher stretcher (
        48000, 1,
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
            RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionPitchHighConsistency |
            RubberBandStretcher::OptionThreadingNever | RubberBandStretcher::OptionFormantPreserved);
    stretcher.setMaxProcessSize (512);

    std::vector<float> block (512, 0.25f), out (8192);
    const float* input[]{block.data()};
    float* output[]{out.data()};

    const nmbl::test::MallocCounter mallocs;
    for (const auto scale : {1.0, 8.0, 0.125})
    {
        stretcher.setPitchScale (scale);
        for (int i = 0; i < 8; ++i)
        {
            stretcher.process (input, 512, false);
            if (const auto available = stretcher.available(); available > 0)
                stretcher.retrieve (output, std::min<size_t> ((size_t) available, out.size()));
        }
    }
    EXPECT_GT (mallocs.allocations(), 0u);
}

TEST (VoiceRealtime, ShiftingNeverAllocatesOrLocksAtAnyRatio)
{
    // 96 kHz runs the stretcher behind half-band filters.
    for (const auto& [rate, channels] : {std::pair{48000.0, 1}, {48000.0, 2}, {96000.0, 1}, {96000.0, 2}})
    {
        RbVoice voice;
        voice.prepare (rate, channels, false);

        std::vector<float> in (4096), outL (4096), outR (4096);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.4f * (float) std::sin ((double) i * 0.07);
        const float* input[]{in.data(), in.data()};
        float* output[]{outL.data(), outR.data()};

        // Each held long enough for the glide to arrive, the extremes and their neighbours included.
        constexpr double step = 1.0 / 8192.0;
        const double ratios[]{2.0, 0.125, 8.0, 0.5, 1.4983, 1.0, 3.0, 0.25, 8.0 - step, 0.125 + step, 1.0 / 3.0};
        const int pieces[]{512, 1, 37, 300, 4096, 129};

        const nmbl::test::AllocationCounter counter;
        const nmbl::test::MallocCounter mallocs;
        for (int round = 0; round < 11 * 24; ++round)
        {
            voice.requestedRatio = RbVoice::quantise (ratios[round / 24]);
            voice.process (input, output, pieces[round % 6]);
        }

        EXPECT_EQ (counter.allocations(), 0u) << rate << ", " << channels;
        EXPECT_EQ (mallocs.allocations(), 0u) << rate << ", " << channels;
        EXPECT_EQ (counter.locks(), 0u) << rate << ", " << channels;
    }
}

TEST (VoiceRealtime, TheShifterItselfNeverAllocatesAfterAReset)
{
    // Without its warm-up, the stretcher allocates on its first output and on
    // its first extreme ratios; with it, not at all.
    auto logger = std::shared_ptr<nmbl::LiveShifter::Logger>{};
    nmbl::LiveShifter shifter (44100, 2, logger, nmbl::LiveShifter::OptionFormantPreserved);
    shifter.reset();

    std::vector<float> block (shifter.getBlockSize(), 0.25f), outL (block.size()), outR (block.size());
    const float* input[]{block.data(), block.data()};
    float* output[]{outL.data(), outR.data()};

    const nmbl::test::MallocCounter mallocs;
    const nmbl::test::AllocationCounter counter;
    for (const auto scale : {1.0, 8.0, 0.125, 2.0, 0.5, 1.0})
    {
        shifter.setPitchScale (scale);
        for (int i = 0; i < 8; ++i)
            shifter.shift (input, output);
    }
    EXPECT_EQ (mallocs.allocations(), 0u);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}
