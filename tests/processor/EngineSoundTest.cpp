/*
 * Checks what the shimmer engine does to sound: pitched feedback at each interval and at two
 * sample rates, freeze holding its tail and taking nothing new in, bypass reaching the dry signal
 * exactly and without a step, the wet path's make-up gain, and non-finite or huge input. Each test
 * renders through a freshly prepared engine in 512-sample blocks, via run for fixed settings or
 * runEach for settings that change mid-stream. It then compares energy measures between two
 * renders that differ in one setting. Because each render starts from a new engine, no state
 * carries from one render to the next.
 */
#include "tests/processor/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace nmbl::test;

namespace
{
// One second in samples at the test rate: 48000.
constexpr int kSecond = (int) kRate;

// The engine is prepared with the same settings it then renders with, so it starts already at
// them. The input is copied and processed in place, leaving the caller's signal intact.
Stereo run (const Stereo& input, const ShimmerSettings& settings, const ShimmerEngine::Options& options = {})
{
    ShimmerEngine engine (options);
    engine.prepare (kRate, 512, 2, settings);
    auto s = input;
    render (engine, s, 512, settings);
    return s;
}

// The engine is prepared with the settings for sample 0. settingsAt is then asked once per block
// with that block's start sample, so any change lands on a multiple of 512.
template <typename SettingsAt>
Stereo runEach (const Stereo& input, SettingsAt&& settingsAt, const ShimmerEngine::Options& options = {})
{
    ShimmerEngine engine (options);
    engine.prepare (kRate, 512, 2, settingsAt (0));
    auto s = input;
    renderEach (engine, s, 512, settingsAt);
    return s;
}

// Click measure: the largest jump between neighbouring samples in [from, to). from is raised to 1
// so x[i - 1] stays in range, and an empty range gives 0.
float largestStep (const std::vector<float>& x, int from, int to)
{
    auto largest = 0.0f;
    for (int i = std::max (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return largest;
}

// mix 1 leaves only the wet path in the output, and every other setting keeps its default.
ShimmerSettings wetOnly (float shimmer, int interval = 0)
{
    ShimmerSettings s;
    s.shimmer = shimmer;
    s.interval = interval;
    s.mix = 1.0f;
    return s;
}
} // namespace

// interval is the setting's index, and shiftedHz is where a 440 Hz tone's shifted copy lands: 880
// an octave up, 659.26 a fifth up, 220 an octave down.
struct IntervalCase
{
    int interval;
    double shiftedHz;
};

class EngineShimmer : public ::testing::TestWithParam<IntervalCase>
{
};

TEST_P (EngineShimmer, BuildsEnergyAtTheIntervalFromTheTone)
{
    // A third of a second of tone, then silence up to 4 s, so everything after 1 s is tail.
    const auto input = toneBurst (440.0, kSecond / 3, 4 * kSecond);
    const auto [interval, shiftedHz] = GetParam();

    // Shimmer 0 gives the same hall without pitched feedback, the reference for the ratio.
    const auto plain = run (input, wetOnly (0.0f, interval));
    const auto shimmer = run (input, wetOnly (1.0f, interval));

    // Measured over 1 s to 4 s, after the burst has ended. The shimmer must raise the shifted
    // frequency by at least 20 dB, a ratio of 100.
    const auto gain = decibels (energyAt (shimmer.left, shiftedHz, kSecond, 4 * kSecond) /
                                energyAt (plain.left, shiftedHz, kSecond, 4 * kSecond));
    EXPECT_GE (gain, 20.0) << "interval " << interval;
}

INSTANTIATE_TEST_SUITE_P (Intervals, EngineShimmer,
                          ::testing::Values (IntervalCase{0, 880.0}, IntervalCase{1, 659.26}, IntervalCase{2, 220.0}));

// The signals are built here because toneBurst and energyAt default to kRate, and the rate is
// passed to energyAt explicitly.
TEST (EngineShimmerRates, ClimbsAnOctaveAt44And96k)
{
    for (const auto rate : {44100.0, 96000.0})
    {
        const auto seconds = [rate] (double s) { return (int) (s * rate); };
        Stereo input (seconds (3.0));
        for (int i = 0; i < seconds (0.3); ++i)
            input.left[(size_t) i] = input.right[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 440.0 * i / rate);

        // This lambda shadows the support's render, hence the qualified call inside it.
        const auto render = [&] (float shimmer)
        {
            ShimmerEngine engine;
            engine.prepare (rate, 512, 2, wetOnly (shimmer));
            auto s = input;
            nmbl::test::render (engine, s, 512, wetOnly (shimmer));
            return s;
        };

        const auto octave = [&] (const Stereo& s) { return energyAt (s.left, 880.0, seconds (1.0), s.size(), rate); };

        const auto shimmering = render (1.0f);
        EXPECT_TRUE (
            std::all_of (shimmering.left.begin(), shimmering.left.end(), [] (float v) { return std::isfinite (v); }));
        // The octave must also rise by at least 20 dB at each rate, beside staying finite.
        EXPECT_GE (decibels (octave (shimmering) / octave (render (0.0f))), 20.0) << rate;
    }
}

// With shimmer at 0 the interval setting must not touch the output at all, bit for bit.
TEST (EngineShimmerZero, SameOutputForEveryInterval)
{
    const auto input = toneBurst (440.0, kSecond / 3, 2 * kSecond);
    const auto octave = run (input, wetOnly (0.0f, 0));
    for (const auto interval : {1, 2})
    {
        const auto other = run (input, wetOnly (0.0f, interval));
        EXPECT_EQ (other.left, octave.left) << interval;
        EXPECT_EQ (other.right, octave.right) << interval;
    }
}

// Half a second of noise in 6 s. Freeze turns on at the first block starting at or after 1 s:
// 48128, since 48000 is not a multiple of 512.
TEST (EngineFreeze, HoldsTheTail)
{
    const auto input = noise (kSecond / 2, 0.3f);
    Stereo padded (6 * kSecond);
    std::copy (input.left.begin(), input.left.end(), padded.left.begin());
    std::copy (input.right.begin(), input.right.end(), padded.right.begin());

    const auto frozenFrom = [] (int start)
    {
        auto s = wetOnly (0.4f);
        s.size = 0.3f;
        s.freeze = start >= kSecond;
        return s;
    };
    const auto frozen = runEach (padded, frozenFrom);

    const auto early = energy (frozen.left, (int) (1.5 * kSecond), (int) (2.5 * kSecond));
    const auto late = energy (frozen.left, (int) (4.5 * kSecond), (int) (5.5 * kSecond));
    ASSERT_GT (early, 1.0);
    // Frozen, the tail from 4.5 s to 5.5 s stays within 3 dB of the one from 1.5 s to 2.5 s.
    EXPECT_NEAR (decibels (late / early), 0.0, 3.0);

    // Unfrozen, a small hall has died away by then.
    auto s = frozenFrom (0);
    // frozenFrom(0) has freeze false, so this is the same hall and level, never frozen. 1e-4 is 40
    // dB down.
    const auto free = run (padded, s);
    EXPECT_LT (energy (free.left, (int) (4.5 * kSecond), (int) (5.5 * kSecond)), early * 1e-4);
}

TEST (EngineFreeze, TakesNothingNewIn)
{
    // Noise fills the hall, freeze at 1 s, a 3 kHz tone arrives at 1.5 s.
    Stereo withTone (3 * kSecond);
    const auto fill = noise (kSecond / 2, 0.3f);
    std::copy (fill.left.begin(), fill.left.end(), withTone.left.begin());
    std::copy (fill.right.begin(), fill.right.end(), withTone.right.begin());
    auto withoutTone = withTone;
    for (int i = kSecond * 3 / 2; i < withTone.size(); ++i)
        withTone.left[(size_t) i] = withTone.right[(size_t) i] =
            0.3f * (float) std::sin (2.0 * M_PI * 3000.0 * i / kRate);

    ShimmerEngine::Options steadyLevel;
    // With the automatic level off, both renders of each pair run at one fixed gain, so only the
    // tone can set them apart.
    steadyLevel.autoLevel = false;

    // Returns a settings callback that freezes only when asked, and only from the first block
    // starting at or after 1 s.
    const auto freezeAt = [] (bool freeze)
    {
        return [freeze] (int start)
        {
            auto s = wetOnly (0.4f);
            s.freeze = freeze && start >= kSecond;
            return s;
        };
    };

    // 3 kHz energy over 2 s to 3 s: after the tone starts and after freeze.
    const auto measure = [] (const Stereo& s) { return energyAt (s.left, 3000.0, 2 * kSecond, 3 * kSecond); };

    const auto frozenDiff = decibels (measure (runEach (withTone, freezeAt (true), steadyLevel)) /
                                      measure (runEach (withoutTone, freezeAt (true), steadyLevel)));
    // Frozen, the tone may change the 3 kHz energy by at most 0.5 dB.
    EXPECT_NEAR (frozenDiff, 0.0, 0.5);

    const auto openDiff = decibels (measure (runEach (withTone, freezeAt (false), steadyLevel)) /
                                    measure (runEach (withoutTone, freezeAt (false), steadyLevel)));
    // Unfrozen, the same tone raises it by more than 20 dB, which shows the measure does see it.
    EXPECT_GT (openDiff, 20.0);
}

TEST (EngineBypass, ReachesTheDryInputExactlyWithoutAClick)
{
    Stereo input (2 * kSecond);
    for (int i = 0; i < input.size(); ++i)
        input.left[(size_t) i] = input.right[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 220.0 * i / kRate);

    const auto bypassFrom = [] (int start)
    {
        ShimmerSettings s;
        // Input gain and shimmer make the engaged output differ from the dry input, so an exact
        // match after the fade is real.
        s.inputDb = 6.0f;
        s.shimmer = 0.7f;
        s.bypass = start >= kSecond;
        return s;
    };

    const auto out = runEach (input, bypassFrom);

    // The switch takes effect at the first block that starts after 1 s.
    const auto switchAt = (kSecond + 511) / 512 * 512;
    // A 20 ms fade: 960 samples, ending at 49088.
    const auto fadeEnd = switchAt + (int) (0.02 * kRate);
    for (int i = fadeEnd; i < input.size(); ++i)
        ASSERT_EQ (out.left[(size_t) i], input.left[(size_t) i]) << i;

    // Over the fade and 10 samples past it, no step may exceed 1.1 times the larger of the engaged
    // output's largest step in the last 0.1 s and the dry tone's largest step.
    const auto engagedStep = largestStep (out.left, switchAt - kSecond / 10, switchAt);
    const auto dryStep = largestStep (input.left, 0, kSecond);
    EXPECT_LE (largestStep (out.left, switchAt, fadeEnd + 10), 1.1f * std::max (engagedStep, dryStep));
}

TEST (EngineBypass, PassesEveryFiniteSampleUnchanged)
{
    // Far outside any bound the processing puts on its input, near the float
    // limit, subnormal, and normal with a subnormal half. Also with denormals
    // flushed, as the processor runs the engine.
    const std::vector<float> extremes{1.0e6f, -2.5e4f, 3.0e38f, -3.4e38f, 1.0e-40f, -7.5e3f, 0.25f, -1.5e-38f};
    Stereo input (4096);
    for (int i = 0; i < input.size(); ++i)
    {
        input.left[(size_t) i] = extremes[(size_t) i % extremes.size()];
        // The right channel is negated and offset by 3 in the pattern, so the two channels differ.
        input.right[(size_t) i] = -extremes[(size_t) (i + 3) % extremes.size()];
    }

    ShimmerSettings bypassed;
    bypassed.bypass = true;
    // A 12 dB input gain would change every sample if bypass applied it.
    bypassed.inputDb = 12.0f;

    for (const auto flushed : {false, true})
    {
        // Compared once the flush is over: under it a subnormal equals 0.
        const auto [stereo, mono] = [&]
        {
            // The flush lasts only while this lambda runs, so the comparisons below see the true
            // subnormals.
            std::optional<juce::ScopedNoDenormals> noDenormals;
            if (flushed)
                noDenormals.emplace();

            auto m = input.left;
            ShimmerEngine engine;
            // A one-channel engine, fed the whole 4096 samples in a single call.
            engine.prepare (kRate, 512, 1, bypassed);
            float* channels[]{m.data()};
            juce::AudioBuffer<float> buffer (channels, 1, (int) m.size());
            engine.process (buffer, bypassed);
            // The stereo render runs inside the flush as well.
            return std::pair{run (input, bypassed), m};
        }();

        EXPECT_EQ (stereo.left, input.left) << (flushed ? "flushed" : "");
        EXPECT_EQ (stereo.right, input.right) << (flushed ? "flushed" : "");
        EXPECT_EQ (mono, input.left) << (flushed ? "flushed" : "");
    }
}

struct MakeUpCase
{
    bool autoLevel;
    double meanSquareDb;
};

class EngineMakeUp : public ::testing::TestWithParam<MakeUpCase>
{
};

TEST_P (EngineMakeUp, WetOutputIsTheTanksPlus4Point5Decibels)
{
    // Quiet enough that no compressor or limiter acts; with the automatic level on,
    // the follower's +15 dB before the tank must come out again after it.
    const auto [autoLevel, meanSquareDb] = GetParam();
    // A sine of amplitude A has mean square A^2/2, so A = sqrt(2 * 10^(dB/10)). At -30 dB that is
    // sqrt(0.002), about 0.0447.
    const auto amplitude = (float) std::sqrt (2.0 * std::pow (10.0, meanSquareDb / 10.0));
    Stereo input (4 * kSecond);
    for (int i = 0; i < input.size(); ++i)
        input.left[(size_t) i] = input.right[(size_t) i] =
            amplitude * (float) std::sin (2.0 * M_PI * 1000.0 * i / kRate);

    // The smallest hall has forgotten, by 3 s, the first moments the follower was still rising.
    ShimmerSettings settings = wetOnly (0.0f);
    // Size 0 is the smallest hall, and the tone sits at its middle.
    settings.size = 0.0f;
    settings.tone = 0.5f;

    // The reference is the raw output with no automatic level.
    ShimmerEngine::Options raw;
    raw.autoLevel = false;
    raw.rawOutput = true;
    ShimmerEngine::Options finished;
    finished.autoLevel = autoLevel;

    const auto at1k = [] (const Stereo& s) { return energyAt (s.left, 1000.0, 3 * kSecond, 4 * kSecond); };
    // The finished output must come out 4.5 dB above the raw one, to within 0.05 dB, measured at 1
    // kHz over 3 s to 4 s.
    const auto gain = decibels (at1k (run (input, settings, finished)) / at1k (run (input, settings, raw)));
    EXPECT_NEAR (gain, 4.5, 0.05) << (autoLevel ? "automatic level" : "fixed level");
}

INSTANTIATE_TEST_SUITE_P (Levels, EngineMakeUp,
                          ::testing::Values (MakeUpCase{false, -30.0}, MakeUpCase{true, -45.0},
                                             MakeUpCase{true, -55.0}));

TEST (EngineFaults, NonFiniteInputCountsAsSilence)
{
    auto clean = noise (2 * kSecond, 0.3f);
    // The clean signal is zero exactly where the poisoned one holds non-finite values.
    for (const auto i : {1000, 2000, 3000, 30000})
        clean.left[(size_t) i] = clean.right[(size_t) i] = 0.0f;

    auto poisoned = clean;
    poisoned.left[1000] = std::nanf ("");
    poisoned.right[2000] = INFINITY;
    poisoned.left[3000] = -INFINITY;
    poisoned.right[30000] = std::nanf ("");

    const auto expected = run (clean, wetOnly (0.8f));
    const auto out = run (poisoned, wetOnly (0.8f));
    // Engaged, the output must match the clean render bit for bit, on both channels.
    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);

    // Bypassed, the non-finite samples come out as 0.
    ShimmerSettings bypassed;
    bypassed.bypass = true;
    const auto passed = run (poisoned, bypassed);
    EXPECT_EQ (passed.left[1000], 0.0f);
    EXPECT_EQ (passed.right[2000], 0.0f);
    // The neighbouring sample passes through unchanged.
    EXPECT_EQ (passed.left[999], poisoned.left[999]);
}

TEST (EngineFaults, HugeInputDoesNotSilenceTheReverb)
{
    // Finite, but the sum of two such samples and any gain above 0 dB overflow.
    auto settings = wetOnly (0.8f);
    settings.inputDb = 12.0f;

    auto input = noise (3 * kSecond, 0.05f);
    // Two huge adjacent samples of opposite sign on the left, and one on the right.
    input.left[1000] = input.right[1000] = 3.0e38f;
    input.left[1001] = -3.0e38f;

    const auto out = run (input, settings);
    // The same noise without the spikes, since both calls use the default seed.
    const auto reference = run (noise (3 * kSecond, 0.05f), settings);

    ASSERT_TRUE (std::all_of (out.left.begin(), out.left.end(), [] (float v) { return std::isfinite (v); }));
    const auto late = energy (out.left, 2 * kSecond, 3 * kSecond);
    // The tail from 2 s to 3 s must keep at least 1% of the reference's energy, 20 dB down at
    // most.
    EXPECT_GT (late, energy (reference.left, 2 * kSecond, 3 * kSecond) * 0.01);
}
