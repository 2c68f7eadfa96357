#include "processor/HalfBand.h"
#include "processor/RbVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using nmbl::RbVoice;

namespace
{
constexpr double kRate = 48000.0;

// 1.5 semitones plus the ratio grid's rounding (half of 1/8192 at ratio 0.5).
constexpr double kMaxStep = 1.505;

/** Frequency from interpolated upward zero crossings over the whole signal. */
double measureFrequency (const std::vector<float>& x, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** Runs a sine through the voice in uneven pieces and returns the output. */
std::vector<float> shiftSine (RbVoice& voice, double frequency, int numSamples)
{
    std::vector<float> in ((size_t) numSamples), out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        in[(size_t) i] = 0.25f * (float) std::sin (2.0 * M_PI * frequency * i / kRate);

    const int pieces[]{300, 512, 77, 1024, 160};
    for (int start = 0, p = 0; start < numSamples; ++p)
    {
        const auto count = std::min (pieces[p % 5], numSamples - start);
        const float* i[]{in.data() + start};
        float* o[]{out.data() + start};
        voice.process (i, o, count);
        start += count;
    }
    return out;
}

/** appliedRatio after each block when fed a block at a time. */
std::vector<double> ratiosPerBlock (RbVoice& voice, int numBlocks)
{
    std::vector<float> silence ((size_t) voice.blockSize), out ((size_t) voice.blockSize);
    const float* i[]{silence.data()};
    float* o[]{out.data()};

    std::vector<double> ratios;
    for (int b = 0; b < numBlocks; ++b)
    {
        voice.process (i, o, voice.blockSize);
        ratios.push_back (voice.appliedRatio);
    }
    return ratios;
}

double semitones (double from, double to)
{
    return 12.0 * std::log2 (to / from);
}

class VoiceFixture : public ::testing::Test
{
protected:
    void SetUp() override { voice.prepare (kRate, 1, false); }

    RbVoice voice;
};
} // namespace

struct ShiftCase
{
    double semitones, expectedHz;
};

class VoiceShift : public VoiceFixture, public ::testing::WithParamInterface<ShiftCase>
{
};

TEST_P (VoiceShift, Moves440HzByTheInterval)
{
    voice.requestedRatio = RbVoice::quantise (std::pow (2.0, GetParam().semitones / 12.0));
    const auto out = shiftSine (voice, 440.0, (int) kRate * 2);

    // The second half: the glide and the shifter's start-up are long over.
    const std::vector<float> settled (out.begin() + (long) kRate, out.end());
    EXPECT_NEAR (measureFrequency (settled, kRate), GetParam().expectedHz, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Intervals, VoiceShift,
                          ::testing::Values (ShiftCase{12.0, 880.0}, ShiftCase{7.0, 659.26}, ShiftCase{-12.0, 220.0}));

TEST_F (VoiceFixture, DelayIsMeasuredOncePerRateChannelsAndWindow)
{
    EXPECT_GT (voice.measuredDelay, voice.blockSize);
    EXPECT_GE (voice.lag, 1);

    const auto before = RbVoice::measurementCount();
    RbVoice second;
    second.prepare (kRate + 0.3, 1, false); // rounds to the same rate
    EXPECT_EQ (RbVoice::measurementCount(), before);
    EXPECT_EQ (second.measuredDelay, voice.measuredDelay);

    second.prepare (44100.0, 1, false);
    EXPECT_EQ (RbVoice::measurementCount(), before + 1);
    second.prepare (44100.0, 1, false);
    EXPECT_EQ (RbVoice::measurementCount(), before + 1);
    second.prepare (44100.5, 1, false); // halves round to even: the same rate
    EXPECT_EQ (RbVoice::measurementCount(), before + 1);
}

TEST (VoiceDelayCache, InstancesPreparingTogetherMeasureOnce)
{
    const auto before = RbVoice::measurementCount();
    RbVoice first, second;
    std::thread other ([&] { first.prepare (32000.0, 2, false); });
    second.prepare (32000.0, 2, false);
    other.join();

    EXPECT_EQ (RbVoice::measurementCount(), before + 1);
    EXPECT_EQ (first.measuredDelay, second.measuredDelay);
}

class VoiceAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (VoiceAtRate, MeasuredDelayMatchesAClickAndTheGlideWaitsAsLong)
{
    // The delay grows with the rate (to some 27,000 samples at 384 kHz) and is
    // some 4.5 blocks at the lowest rates: the search must reach it at both ends.
    const auto rate = GetParam();
    RbVoice voice;
    voice.prepare (rate, 1, false);

    std::vector<float> in ((size_t) std::max (16384.0, 0.1 * rate), 0.0f), out (in.size());
    in[1000] = 1.0f;
    const float* i[]{in.data()};
    float* o[]{out.data()};
    voice.process (i, o, (int) in.size());

    const auto peak =
        std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const auto clickDelay = (int) (peak - out.begin() - 1000);
    EXPECT_NEAR (voice.measuredDelay, clickDelay, 4);
    ASSERT_EQ (voice.lag, (int) std::lround ((double) (clickDelay - voice.blockSize - 8) / voice.blockSize));

    // From below unison to above it, the glide holds until the request the
    // shifter sounds has crossed too: lag blocks, however many that is.
    voice.reset();
    voice.requestedRatio = 0.5;
    ratiosPerBlock (voice, voice.lag + 40);
    ASSERT_EQ (voice.appliedRatio, 0.5);
    voice.requestedRatio = RbVoice::quantise (1.5);
    const auto ratios = ratiosPerBlock (voice, voice.lag + 1);
    EXPECT_EQ (ratios[(size_t) voice.lag - 1], 0.5);
    EXPECT_GT (ratios.back(), 0.5);
}

INSTANTIATE_TEST_SUITE_P (Rates, VoiceAtRate, ::testing::Values (6000.0, 48000.0, 352800.0, 384000.0));

TEST_F (VoiceFixture, StartsWithSilenceAfterReset)
{
    // Fill the voice with sound first, so the reset has something to clear.
    voice.requestedRatio = 2.0;
    shiftSine (voice, 440.0, 8192);
    voice.reset();
    EXPECT_EQ (voice.requestedRatio, 1.0);
    EXPECT_EQ (voice.appliedRatio, 1.0);

    voice.requestedRatio = 2.0;
    std::vector<float> loud ((size_t) voice.blockSize + 8, 0.9f), out (loud.size(), 1.0f);
    const float* i[]{loud.data()};
    float* o[]{out.data()};
    voice.process (i, o, (int) loud.size());
    for (const auto s : out)
        ASSERT_EQ (s, 0.0f);
}

TEST (VoiceCalls, OneLongCallSoundsLikeManyShortOnesAtAnyPitch)
{
    // Longer than the rings: the call must not overwrite what it has not yet
    // shifted or read. And the shifter gets its input at fixed places in the
    // stream, so however the host cuts it the output is the same.
    std::vector<float> in (40000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * (float) std::sin ((double) i * 0.031) + 0.1f * (float) std::sin ((double) i * 0.17);

    for (const auto ratio : {1.0, RbVoice::quantise (1.5)})
    {
        const auto run = [&] (int piece)
        {
            RbVoice voice;
            voice.prepare (kRate, 1, false);
            voice.requestedRatio = ratio;
            std::vector<float> out (in.size(), 1.0f);
            for (int start = 0; start < (int) in.size(); start += piece)
            {
                const float* i[]{in.data() + start};
                float* o[]{out.data() + start};
                voice.process (i, o, std::min (piece, (int) in.size() - start));
            }
            return out;
        };

        const auto whole = run ((int) in.size());
        for (int n = 0; n < 512 + 8; ++n)
            ASSERT_EQ (whole[(size_t) n], 0.0f) << n;
        for (const auto piece : {128, 37})
            EXPECT_EQ (run (piece), whole) << ratio << ", pieces of " << piece;
    }
}

TEST (VoiceLogger, CountsErrorsAndRecordsOnlyTheShortfall)
{
    RbVoice::QuietLogger logger;
    logger.log ("ERROR: one");
    logger.log ("no error here", 3.0);
    logger.log ("ERROR: two", 4.0);
    logger.log ("stretcher: insufficient data at output", 512.0, 505.9);
    EXPECT_EQ (logger.errorCount.load(), 2);
    EXPECT_EQ (logger.gotAtOutput, 505); // truncated

    logger.log ("ERROR: insufficient data at output", 512.0, 0.0);
    EXPECT_EQ (logger.errorCount.load(), 3);
    EXPECT_EQ (logger.gotAtOutput, 0);

    // Two numbers about something else leave the shortfall alone.
    logger.log ("ERROR: latency", 1.0, 77.0);
    EXPECT_EQ (logger.errorCount.load(), 4);
    EXPECT_EQ (logger.gotAtOutput, 0);
}

TEST (VoiceRatio, QuantisesAndLimits)
{
    EXPECT_EQ (RbVoice::quantise (100.0), 8.0);
    EXPECT_EQ (RbVoice::quantise (0.001), 0.125);
    EXPECT_EQ (RbVoice::quantise (std::pow (2.0, 7.0 / 12.0)), 12274.0 / 8192.0);
    for (const auto r : {0.3, 1.4983, 2.0, 7.77})
        EXPECT_EQ (std::fmod (RbVoice::quantise (r) * 8192.0, 1.0), 0.0);
}

TEST_F (VoiceFixture, GlidesUpAtMostOneAndAHalfSemitonesPerBlock)
{
    voice.requestedRatio = 0.5;
    ratiosPerBlock (voice, 40);
    ASSERT_EQ (voice.appliedRatio, 0.5);

    voice.requestedRatio = 2.0;
    const auto ratios = ratiosPerBlock (voice, 20);
    EXPECT_LT (ratios[14], 2.0);
    EXPECT_EQ (ratios[15], 2.0); // 24 semitones in 16 blocks, straight up
    auto previous = 0.5;
    for (const auto r : ratios)
    {
        EXPECT_GE (r, previous);
        EXPECT_LE (semitones (previous, r), kMaxStep);
        EXPECT_EQ (std::fmod (r * 8192.0, 1.0), 0.0) << r;
        previous = r;
    }
}

TEST_F (VoiceFixture, FromAboveToBelowUnisonStopsAtOneUntilTheShifterCatchesUp)
{
    // A long shifter delay makes the wait at unison visible: 8 blocks down to 1, then 2 blocks held.
    voice.lag = 10;
    voice.requestedRatio = 2.0;
    ratiosPerBlock (voice, 40);

    voice.requestedRatio = 0.5;
    const auto ratios = ratiosPerBlock (voice, 60);

    EXPECT_GT (ratios[6], 1.0);
    for (size_t b = 7; b < 10; ++b)
        EXPECT_EQ (ratios[b], 1.0) << b;
    EXPECT_LT (ratios[10], 1.0);
    EXPECT_EQ (ratios[17], 0.5);

    auto previous = 2.0;
    for (const auto r : ratios)
    {
        EXPECT_LE (r, previous);
        EXPECT_LE (std::abs (semitones (previous, r)), kMaxStep);
        EXPECT_EQ (std::fmod (r * 8192.0, 1.0), 0.0) << r;
        previous = r;
    }
}

TEST_F (VoiceFixture, CrossingUnisonKeepsTheFartherSideUntilTheHistoryAgrees)
{
    voice.requestedRatio = 0.5;
    ratiosPerBlock (voice, 40);

    // |ln 0.5| > |ln 1.5|: hold 0.5 while the shifter still sounds the old request.
    voice.requestedRatio = RbVoice::quantise (1.5);
    const auto ratios = ratiosPerBlock (voice, 40);
    const auto lag = (size_t) voice.lag;
    for (size_t b = 0; b < lag; ++b)
        EXPECT_EQ (ratios[b], 0.5) << b;
    EXPECT_GT (ratios[lag], 0.5);
    EXPECT_EQ (ratios.back(), RbVoice::quantise (1.5));

    // Both above unison: glide at once, either way.
    voice.requestedRatio = 2.0;
    const auto up = ratiosPerBlock (voice, 40);
    EXPECT_GT (up[0], RbVoice::quantise (1.5));
    ASSERT_EQ (up.back(), 2.0);

    voice.requestedRatio = RbVoice::quantise (1.5);
    const auto down = ratiosPerBlock (voice, 1);
    EXPECT_LT (down[0], 2.0);
}

TEST_F (VoiceFixture, WithoutLagTheNewestRequestRules)
{
    voice.lag = 0;
    voice.requestedRatio = 2.0;
    ratiosPerBlock (voice, 20);

    voice.requestedRatio = 0.5;
    const auto ratios = ratiosPerBlock (voice, 1);
    EXPECT_NEAR (semitones (2.0, ratios[0]), -1.5, 1e-3);
}

namespace
{
struct ShortfallLog : nmbl::LiveShifter::Logger
{
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char* message, double wanted, double obtained) override
    {
        if (std::strstr (message, "insufficient data at output") != nullptr)
        {
            ++shortfalls;
            EXPECT_EQ (wanted, 512.0);
            EXPECT_LT (obtained, 512.0);
        }
    }

    int shortfalls = 0;
};

enum class Moves
{
    none,
    glide, // 1.5 semitones a block, as the voice moves it, across the whole range
    jump   // several octaves at once every third block
};

std::vector<float> shiftBlocks (nmbl::LiveShifter& shifter, int numBlocks, Moves moves = Moves::none)
{
    std::vector<float> in (shifter.getBlockSize()), out (in.size()), all;
    const float* i[]{in.data()};
    float* o[]{out.data()};
    auto phase = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (moves == Moves::jump && b % 3 == 0)
            shifter.setPitchScale (RbVoice::quantise (std::pow (2.0, ((b * 7) % 73 - 36) / 12.0)));

        if (moves == Moves::glide)
        {
            const auto step = b % 96; // up 36 semitones, down 72, up 36
            const auto semitones = step < 24   ? 1.5 * step
                                   : step < 72 ? 36.0 - 1.5 * (step - 24)
                                               : -36.0 + 1.5 * (step - 72);
            shifter.setPitchScale (RbVoice::quantise (std::pow (2.0, semitones / 12.0)));
        }
        for (auto& x : in)
        {
            x = 0.3f * (float) std::sin (phase);
            phase += 0.0576;
        }
        shifter.shift (i, o);
        all.insert (all.end(), out.begin(), out.end());
    }
    return all;
}
} // namespace

TEST (VoiceShifter, NeverRunsDryGlidingOrJumpingAndReportsItWhenItDoes)
{
    const auto options = nmbl::LiveShifter::OptionFormantPreserved | nmbl::LiveShifter::OptionWindowMedium;

    // Every pitch change costs the stretcher a little output; the shifter
    // wins it back, so neither a glide nor octaves at once empty the FIFO.
    for (const auto moves : {Moves::glide, Moves::jump})
    {
        auto log = std::make_shared<ShortfallLog>();
        nmbl::LiveShifter shifter (48000, 1, log, options);
        shiftBlocks (shifter, 1500, moves);
        EXPECT_EQ (log->shortfalls, 0);
    }

    // A block taken before it was handed in comes out short and is reported
    // with the wanted and obtained counts.
    auto log = std::make_shared<ShortfallLog>();
    nmbl::LiveShifter shifter (48000, 1, log, options);
    const auto played = shiftBlocks (shifter, 40);
    ASSERT_NE (played.back(), 0.0f);

    std::vector<float> out (shifter.getBlockSize());
    float* o[]{out.data()};
    for (int extra = 0; extra < 4; ++extra)
        shifter.pull (o);
    EXPECT_GT (log->shortfalls, 0);
}

TEST (VoiceShifter, ResetGivesAFreshShifter)
{
    nmbl::LiveShifter shifter (48000, 1, nullptr, nmbl::LiveShifter::OptionFormantPreserved);
    shifter.setPitchScale (2.0);
    const auto first = shiftBlocks (shifter, 60);
    shifter.reset();
    EXPECT_EQ (shifter.getPitchScale(), 2.0);
    EXPECT_EQ (shiftBlocks (shifter, 60), first);

    // The stretcher's own reset remembers the pitches it has played; the
    // shifter's does not, whatever came before.
    shifter.reset();
    const auto gliding = shiftBlocks (shifter, 120, Moves::glide);
    for (const auto history : {Moves::jump, Moves::glide, Moves::none})
    {
        shiftBlocks (shifter, 90, history);
        shifter.setPitchScale (2.0);
        shifter.reset();
        EXPECT_EQ (shiftBlocks (shifter, 60), first);
        shifter.reset();
        EXPECT_EQ (shiftBlocks (shifter, 120, Moves::glide), gliding);
        shifter.reset();
    }

    // Silent until its FIFO holds a block and the start margin.
    const auto firstSound =
        std::find_if (first.begin(), first.end(), [] (float x) { return x != 0.0f; }) - first.begin();
    EXPECT_GE (firstSound, (long) (nmbl::LiveShifter::kBlockSize + nmbl::LiveShifter::kStartMargin));
}

TEST (VoiceShifter, HandingABlockInPiecesGivesTheSameOutput)
{
    // The voice hands its input over as it arrives; at a steady pitch that
    // sounds exactly as a whole block at once. (At pitches that are not a
    // simple fraction, the stretcher's resampler rounds a little differently
    // with the size of what it is given, so the test keeps to octaves.)
    for (const auto ratio : {2.0, 0.5})
    {
        nmbl::LiveShifter whole (48000, 1, nullptr, nmbl::LiveShifter::OptionFormantPreserved);
        nmbl::LiveShifter pieces (48000, 1, nullptr, nmbl::LiveShifter::OptionFormantPreserved);
        whole.setPitchScale (ratio);
        pieces.setPitchScale (ratio);

        std::vector<float> in (whole.getBlockSize()), a (in.size()), b (in.size());
        const float* i[]{in.data()};
        float* oa[]{a.data()};
        float* ob[]{b.data()};
        for (int block = 0; block < 80; ++block)
        {
            for (size_t n = 0; n < in.size(); ++n)
                in[n] = 0.3f * (float) std::sin (0.01 * (double) (block * 512 + (int) n));

            whole.shift (i, oa);
            for (size_t start = 0; start < in.size(); start += 32)
            {
                const float* piece[]{in.data() + start};
                pieces.push (piece, 32);
            }
            pieces.pull (ob);
            ASSERT_EQ (a, b) << ratio << ", block " << block;
        }
    }
}

TEST (VoiceShifter, AboveFiftyKilohertzShiftsAsAtTheLowerRate)
{
    // The stretcher runs at 48 kHz behind half-band filters: a tone still
    // comes out an octave up and at its level.
    for (const auto rate : {96000, 192000})
    {
        nmbl::LiveShifter shifter ((std::size_t) rate, 1, nullptr, nmbl::LiveShifter::OptionFormantPreserved);
        shifter.setPitchScale (2.0);

        const auto blocks = rate / 256;
        std::vector<float> in (shifter.getBlockSize()), out (in.size()), all;
        const float* i[]{in.data()};
        float* o[]{out.data()};
        for (int block = 0; block < blocks; ++block)
        {
            for (size_t n = 0; n < in.size(); ++n)
                in[n] = 0.25f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) (block * 512 + (int) n) / rate);
            shifter.shift (i, o);
            all.insert (all.end(), out.begin(), out.end());
        }

        const std::vector<float> settled (all.end() - rate / 2, all.end());
        EXPECT_NEAR (measureFrequency (settled, rate), 2000.0, 0.5) << rate;

        auto meanSquare = 0.0;
        for (const auto x : settled)
            meanSquare += (double) x * x;
        EXPECT_NEAR (10.0 * std::log10 (meanSquare / (double) settled.size() / (0.25 * 0.25 / 2.0)), 0.0, 1.0) << rate;
    }
}

TEST (VoiceHalfBand, PassesTheAudibleBandAndStopsWhatWouldFoldIntoIt)
{
    // At 96 kHz: 15 kHz down and up again comes back whole, delayed by the
    // two filters; 30 kHz, which would fold to 18 kHz at 48 kHz, is stopped.
    constexpr double rate = 96000.0;
    const auto tone = [rate] (double frequency, int n) { return (float) std::sin (2.0 * M_PI * frequency * n / rate); };

    nmbl::HalfBand down, up;
    const auto delay = nmbl::HalfBand::kRoundTripDelay;
    auto error = 0.0f;
    for (int n = 0; n < 4000; n += 2)
    {
        float a, b;
        up.up (down.down (tone (15000.0, n), tone (15000.0, n + 1)), a, b);
        if (n >= 400)
        {
            error = std::max (error, std::abs (a - tone (15000.0, n - delay)));
            error = std::max (error, std::abs (b - tone (15000.0, n + 1 - delay)));
        }
    }
    EXPECT_LT (error, 0.002f);

    nmbl::HalfBand stop;
    auto largest = 0.0f;
    for (int n = 0; n < 4000; n += 2)
    {
        const auto y = stop.down (tone (30000.0, n), tone (30000.0, n + 1));
        if (n >= 400)
            largest = std::max (largest, std::abs (y));
    }
    EXPECT_LT (20.0 * std::log10 (largest), -75.0);
}
