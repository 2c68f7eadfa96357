// The engine at a live host's small blocks: the pitch voice now works as the
// input arrives, and the sound must be what it was with whole blocks.

#include "tests/processor/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace nmbl::test;

namespace
{
ShimmerSettings wetOnly (float shimmer, int interval)
{
    ShimmerSettings s;
    s.shimmer = shimmer;
    s.interval = interval;
    s.mix = 1.0f;
    return s;
}

Stereo renderAt (double rate, int blockSize, const Stereo& input, const ShimmerSettings& settings)
{
    ShimmerEngine engine;
    engine.prepare (rate, blockSize, 2, settings);
    auto s = input;
    renderEach (engine, s, blockSize, [&] (int) { return settings; });
    return s;
}

struct ClimbCase
{
    double rate;
    int interval;
    double firstPassDb, secondPassDb;
};
} // namespace

class EngineClimb : public ::testing::TestWithParam<ClimbCase>
{
};

TEST_P (EngineClimb, EachPassClimbsAsMuchAsBeforeAtSmallAndWholeBlocks)
{
    // A 440 Hz tone for 0.3 s; the first and second passes through the voice,
    // against the plain reverb's 440 Hz, over the tail from 1 s to 3 s. The
    // levels are those the engine gave when its voice worked in whole blocks.
    const auto [rate, interval, firstPassDb, secondPassDb] = GetParam();
    const auto second = (int) rate;
    Stereo input (3 * second);
    for (int i = 0; i < second * 3 / 10; ++i)
        input.left[(size_t) i] = input.right[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 440.0 * i / rate);

    const auto ratio = std::pow (2.0, nmbl::voicing::semitonesFor (interval) / 12.0);
    for (const auto blockSize : {32, 512})
    {
        const auto plain = renderAt (rate, blockSize, input, wetOnly (0.0f, interval));
        const auto shimmer = renderAt (rate, blockSize, input, wetOnly (1.0f, interval));

        const auto reference = bandEnergy (plain.left, 440.0, second, 3 * second, rate);
        const auto passDb = [&] (double frequency)
        { return decibels (bandEnergy (shimmer.left, frequency, second, 3 * second, rate) / reference); };

        EXPECT_NEAR (passDb (440.0 * ratio), firstPassDb, 1.0) << "block " << blockSize;
        EXPECT_NEAR (passDb (440.0 * ratio * ratio), secondPassDb, 1.0) << "block " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P (Intervals, EngineClimb,
                          ::testing::Values (ClimbCase{48000.0, 0, 11.70, 11.28}, ClimbCase{48000.0, 1, 10.52, 13.14},
                                             ClimbCase{48000.0, 2, 10.54, 5.39}, ClimbCase{96000.0, 0, 8.54, 5.28}));

TEST (EngineHostBlocks, SameOutputAfterEveryResetAtEveryBlockSize)
{
    // The Interval moves every 0.19 s, so the voice glides through ratios; a
    // reset after any history gives the first run's output again. (A reset
    // pre-rolls the voice at the interval last played: every run ends on the
    // one the engine was prepared with.)
    const auto input = noise (3 * (int) kRate, 0.2f, 3);
    const auto intervalAt = [] (int start)
    {
        auto s = wetOnly (0.8f, 0);
        s.mix = 0.5f;
        s.interval = (start / 9000) % 3;
        return s;
    };

    for (const auto blockSize : {32, 64, 128, 512, 37})
    {
        ShimmerEngine engine;
        engine.prepare (kRate, blockSize, 2, intervalAt (0));

        auto first = input;
        renderEach (engine, first, blockSize, intervalAt);

        for (const auto history : {0, 1})
        {
            engine.reset();
            auto again = input;
            renderEach (engine, again, blockSize, intervalAt);
            ASSERT_EQ (again.left, first.left) << blockSize << ", history " << history;
            ASSERT_EQ (again.right, first.right) << blockSize << ", history " << history;

            // Something else before the next reset.
            auto other = noise ((int) kRate, 0.3f, 9);
            renderEach (engine, other, blockSize, [] (int start) { return wetOnly (1.0f, 2 - (start / 4000) % 3); });
        }
    }
}

TEST (EngineHostBlocks, OutputDoesNotDependOnWhereTheHostCutsTheStream)
{
    // Every 0.1 s the settings move (tone glides, bloom gate, mix, interval,
    // freeze, bypass); a burst of noise, then its tail. Every cutting also
    // cuts where the settings move, as a host's blocks do.
    struct Step
    {
        float tone, bloom, mix;
        int interval;
        bool freeze, bypass;
    };
    const Step steps[]{{0.55f, 0.0f, 0.4f, 0, false, false}, {0.1f, 0.6f, 0.7f, 1, false, false},
                       {0.9f, 1.0f, 0.2f, 2, false, false},  {0.3f, 0.3f, 1.0f, 0, true, false},
                       {0.7f, 0.0f, 0.5f, 1, false, true},   {0.55f, 0.8f, 0.4f, 2, false, false}};

    for (const auto rate : {96000.0, 192000.0})
    {
        const auto period = (int) (0.1 * rate);
        const auto input = [&]
        {
            auto s = noise (8 * period, 0.3f, 5);
            for (int i = 3 * period; i < s.size(); ++i)
                s.left[(size_t) i] = s.right[(size_t) i] = 0.0f;
            return s;
        }();

        const auto settingsAt = [&] (int position)
        {
            const auto& step = steps[(size_t) std::min (position / period, 5)];
            auto s = defaultSettings();
            s.tone = step.tone;
            s.bloom = step.bloom;
            s.mix = step.mix;
            s.interval = step.interval;
            s.freeze = step.freeze;
            s.bypass = step.bypass;
            return s;
        };

        const auto run = [&] (const std::vector<int>& sizes)
        {
            ShimmerEngine engine;
            engine.prepare (rate, 512, 2, settingsAt (0));
            auto s = input;
            for (int start = 0, k = 0; start < s.size(); ++k)
            {
                const auto nextStep = (start / period + 1) * period;
                const auto n = std::min ({sizes[(size_t) k % sizes.size()], nextStep - start, s.size() - start});
                float* channels[]{s.left.data() + start, s.right.data() + start};
                juce::AudioBuffer<float> buffer (channels, 2, n);
                engine.process (buffer, settingsAt (start));
                start += n;
            }
            return s;
        };

        const auto whole = run ({512});
        for (const auto& sizes : {std::vector<int>{1}, std::vector<int>{37, 700, 1, 128, 5, 300}})
        {
            const auto cut = run (sizes);
            ASSERT_EQ (cut.left, whole.left) << rate << ", blocks of " << sizes.front();
            ASSERT_EQ (cut.right, whole.right) << rate << ", blocks of " << sizes.front();
        }
    }
}
