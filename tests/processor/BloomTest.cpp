#include "tests/processor/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace nmbl::test;

namespace
{
constexpr int kSecond = (int) kRate;

/** Feeds a steady 1 kHz sine (both channels) of the given mean square in dB. */
void feedSine (ShimmerEngine& engine, double meanSquareDb, int numSamples, const ShimmerSettings& settings = {},
               int blockSize = 512)
{
    const auto amplitude = (float) std::sqrt (2.0 * std::pow (10.0, meanSquareDb / 10.0));
    Stereo s (numSamples);
    for (int i = 0; i < numSamples; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * 1000.0 * i / kRate);
    render (engine, s, blockSize, settings);
}

void feedSilence (ShimmerEngine& engine, int numSamples, const ShimmerSettings& settings = {})
{
    Stereo s (numSamples);
    render (engine, s, 512, settings);
}

std::unique_ptr<ShimmerEngine> engineWith (bool autoLevel, const ShimmerSettings& settings = {})
{
    ShimmerEngine::Options options;
    options.autoLevel = autoLevel;
    auto engine = std::make_unique<ShimmerEngine> (options);
    engine->prepare (kRate, 512, 2, settings);
    return engine;
}

ShimmerSettings bloomAt (float bloom, bool freeze = false)
{
    ShimmerSettings s;
    s.bloom = bloom;
    s.freeze = freeze;
    return s;
}
} // namespace

struct LevelCase
{
    double meanSquareDb, expectedGainDb;
};

class BloomFollowerLevels : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (BloomFollowerLevels, SteadyInputSettlesOnTheTargetWithinTheLimits)
{
    auto engine = engineWith (true);
    feedSine (*engine, GetParam().meanSquareDb, 5 * kSecond);
    EXPECT_NEAR (engine->autoGainDb.load(), GetParam().expectedGainDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Levels, BloomFollowerLevels,
                          ::testing::Values (LevelCase{-40.0, 15.0}, LevelCase{-19.75, 0.0}, LevelCase{-4.75, -15.0},
                                             LevelCase{-1.0, -15.0}, LevelCase{-30.0, 10.25}));

TEST (BloomFollower, LongMeanNeedsATenthOfASecondOfCountedWindows)
{
    auto engine = engineWith (true);
    feedSilence (*engine, kSecond); // silence is not counted
    EXPECT_EQ (engine->autoGainDb.load(), 0.0f);

    feedSine (*engine, -40.0, 37 * 128, {}, 128);
    EXPECT_EQ (engine->autoGainDb.load(), 0.0f);
    feedSine (*engine, -40.0, 128, {}, 128);
    EXPECT_EQ (engine->autoGainDb.load(), 15.0f);
}

TEST (BloomFollower, QuietPassagesDoNotPullTheGainUp)
{
    auto engine = engineWith (true);
    feedSine (*engine, -20.0, 5 * kSecond);
    const auto settled = engine->autoGainDb.load();
    EXPECT_NEAR (settled, 0.25f, 0.1f);

    // 15 dB below: the short mean follows, but once it is 10 dB under the long
    // mean it no longer moves it; only the way down leaves a trace (followed
    // freely, 3 s would raise the gain by about 14 dB).
    feedSine (*engine, -35.0, 3 * kSecond);
    const auto afterQuiet = engine->autoGainDb.load();
    EXPECT_GT (afterQuiet, settled);
    EXPECT_LT (afterQuiet, settled + 2.0f);

    // 25 dB below: not measured at all; silence likewise.
    feedSine (*engine, -45.0, 3 * kSecond);
    feedSilence (*engine, kSecond);
    EXPECT_EQ (engine->autoGainDb.load(), afterQuiet);

    engine->reset();
    EXPECT_EQ (engine->autoGainDb.load(), 0.0f);
    feedSilence (*engine, kSecond);
    EXPECT_EQ (engine->autoGainDb.load(), 0.0f);
}

TEST (BloomFollower, OffKeepsZeroDecibels)
{
    auto engine = engineWith (false);
    feedSine (*engine, -40.0, 2 * kSecond);
    EXPECT_EQ (engine->autoGainDb.load(), 0.0f);
}

// The gate listens to the mid signal after the automatic gain; with that gain
// off, the thresholds below are the input's own levels.

TEST (BloomGate, BloomZeroPassesEverything)
{
    auto engine = engineWith (false, bloomAt (0.0f));
    feedSilence (*engine, kSecond, bloomAt (0.0f));
    EXPECT_EQ (engine->getBloomGain(), 1.0f);
}

TEST (BloomGate, SilenceAfterResetFadesOutWithinThreeTenthsOfASecond)
{
    auto engine = engineWith (false, bloomAt (0.5f));
    feedSilence (*engine, (int) (0.29 * kRate), bloomAt (0.5f));
    EXPECT_GT (engine->getBloomGain(), 0.0f);
    feedSilence (*engine, (int) (0.02 * kRate), bloomAt (0.5f));
    EXPECT_EQ (engine->getBloomGain(), 0.0f);
}

TEST (BloomGate, PhraseSwellsInOverTwiceTheBloomAndFadesAfterTheHold)
{
    const auto bloom = bloomAt (1.0f);
    auto engine = engineWith (false, bloom);
    feedSilence (*engine, kSecond / 2, bloom);
    ASSERT_EQ (engine->getBloomGain(), 0.0f);

    // A note at -30 dB (above the -42 dB open threshold) rises to 1 over 2 s.
    feedSine (*engine, -30.0, (int) (1.9 * kRate), bloom);
    EXPECT_TRUE (engine->isGateOpen());
    EXPECT_NEAR (engine->getBloomGain(), 0.95f, 0.01f);
    feedSine (*engine, -30.0, (int) (0.2 * kRate), bloom);
    EXPECT_EQ (engine->getBloomGain(), 1.0f);

    // Then silence: held open for 0.45 s, then down to 0 over 0.3 s.
    feedSilence (*engine, (int) (0.4 * kRate), bloom);
    EXPECT_TRUE (engine->isGateOpen());
    EXPECT_EQ (engine->getBloomGain(), 1.0f);
    feedSilence (*engine, (int) (0.2 * kRate), bloom);
    EXPECT_FALSE (engine->isGateOpen());
    EXPECT_LT (engine->getBloomGain(), 1.0f);
    feedSilence (*engine, (int) (0.3 * kRate), bloom);
    EXPECT_EQ (engine->getBloomGain(), 0.0f);
}

TEST (BloomGate, LevelBetweenTheThresholdsKeepsTheGateAsItIs)
{
    const auto bloom = bloomAt (0.25f);
    auto engine = engineWith (false, bloom);
    feedSine (*engine, -30.0, kSecond, bloom);
    ASSERT_TRUE (engine->isGateOpen());

    // Peak about -46 dB: below the open threshold, above the close threshold.
    feedSine (*engine, -49.0, 2 * kSecond, bloom);
    EXPECT_TRUE (engine->isGateOpen());
    EXPECT_EQ (engine->getBloomGain(), 1.0f);
}

TEST (BloomGate, FreezeOpensItAtOnce)
{
    auto engine = engineWith (false, bloomAt (1.0f));
    feedSilence (*engine, kSecond, bloomAt (1.0f));
    ASSERT_EQ (engine->getBloomGain(), 0.0f);

    feedSilence (*engine, 1, bloomAt (1.0f, true));
    EXPECT_EQ (engine->getBloomGain(), 1.0f);
    EXPECT_FALSE (engine->isGateOpen()); // the gate's state still follows the signal
}
