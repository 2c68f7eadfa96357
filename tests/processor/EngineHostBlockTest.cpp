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
