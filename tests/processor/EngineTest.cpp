/*
 * Tests the engine's plumbing rather than its sound: voicing tables and frequency maps, behaviour
 * before prepare and with bad rates or channel counts, the tank's fixed and gliding parameters,
 * how long host blocks split into chunks, and mono and one-channel buffers. It also covers the
 * atomic peak meters and gain reduction, determinism across reset, and out-of-range or non-finite
 * settings. Most tests prepare an engine with preparedEngine and push noise or tone bursts through
 * render. They then read the tank's parameters or the engine's atomics directly.
 */
#include "tests/processor/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace nmbl::test;

namespace
{
// Prepared for blocks of up to 512 samples, stereo and 48 kHz by default.
std::unique_ptr<ShimmerEngine> preparedEngine (const ShimmerSettings& settings = {}, int channels = 2,
                                               double rate = kRate)
{
    auto engine = std::make_unique<ShimmerEngine>();
    engine->prepare (rate, 512, channels, settings);
    return engine;
}

// Each meter is swapped with 0, so the values come back and the meters restart. The order is input
// L, input R, output L, output R, wet, feedback.
std::array<float, 6> takeLevels (ShimmerEngine& e)
{
    return {e.inputPeak[0].exchange (0.0f),  e.inputPeak[1].exchange (0.0f), e.outputPeak[0].exchange (0.0f),
            e.outputPeak[1].exchange (0.0f), e.wetPeak.exchange (0.0f),      e.feedbackPeak.exchange (0.0f)};
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

TEST (EngineVoicing, TablesToneAndIntervals)
{
    using namespace nmbl::voicing;
    // The ends of both tables, then 0.85, where replaceTable is 0.8445 and bignessTable has
    // already reached 1.
    EXPECT_FLOAT_EQ (tableValue (replaceTable, 1.0f), 0.63f);
    EXPECT_FLOAT_EQ (tableValue (bignessTable, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (tableValue (replaceTable, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (tableValue (bignessTable, 0.0f), 0.128f);
    EXPECT_NEAR (tableValue (replaceTable, 0.85f), 0.8445f, 1e-6f);
    EXPECT_FLOAT_EQ (tableValue (bignessTable, 0.85f), 1.0f);

    // Settings that are not numbers read the table's end, never past it.
    EXPECT_FLOAT_EQ (tableValue (bignessTable, std::nanf ("")), 0.128f);
    EXPECT_FLOAT_EQ (tableValue (bignessTable, INFINITY), 1.0f);

    // Tone maps 0, 0.5 and 1 to 1, 8 and 15 kHz.
    EXPECT_NEAR (toneFrequency (0.0f), 1000.0f, 0.01f);
    EXPECT_NEAR (toneFrequency (0.5f), 8000.0f, 0.1f);
    EXPECT_NEAR (toneFrequency (1.0f), 15000.0f, 0.1f);
    // Held below 0.45 x the sample rate.
    EXPECT_NEAR (toneCutoff (1.0f, 44100.0), 15000.0f, 0.1f);
    // 0.45 x 22050 = 9922.5, which caps the 15 kHz setting exactly, while 8 kHz below the cap
    // passes unchanged.
    EXPECT_EQ (toneCutoff (1.0f, 22050.0), 9922.5f);
    EXPECT_NEAR (toneCutoff (0.5f, 22050.0), 8000.0f, 0.1f);
    // 0.45 x 8000 = 3600.
    EXPECT_EQ (toneCutoff (1.0f, 8000.0), 3600.0f);
    // The low cut falls as its setting rises: 250 Hz at 0, 60 Hz at 1.
    EXPECT_NEAR (lowCutFrequency (0.0f), 250.0f, 0.01f);
    EXPECT_NEAR (lowCutFrequency (1.0f), 60.0f, 0.01f);

    // Intervals 0, 1 and 2 are 12, 7 and -12 semitones, and any other index gives 12.
    EXPECT_EQ (semitonesFor (0), 12);
    EXPECT_EQ (semitonesFor (1), 7);
    EXPECT_EQ (semitonesFor (2), -12);
    EXPECT_EQ (semitonesFor (3), 12);
    EXPECT_EQ (semitonesFor (-1), 12);
}

TEST (EngineLifecycle, NothingHappensBeforePrepare)
{
    ShimmerEngine engine;
    // Both reset and process are called before prepare. The buffer must come back untouched, and
    // every meter must read 0.
    engine.reset();

    auto s = noise (1000, 0.5f);
    const auto original = s.left;
    render (engine, s, 1000, defaultSettings());

    EXPECT_EQ (s.left, original);
    for (const auto level : takeLevels (engine))
        EXPECT_EQ (level, 0.0f);
}

TEST (EngineLifecycle, SampleRateOfZeroMeans48k)
{
    auto engine = preparedEngine ({}, 2, 0.0);
    EXPECT_EQ (engine->getSampleRate(), 48000.0);
    ASSERT_NE (engine->getTank(), nullptr);
    // The tank's seed is the one seedFor gives for these fixed arguments, whatever the rate.
    EXPECT_EQ (engine->getTank()->seed(), tollmere::effects::seedFor ("Skyvault3", {"Nimbrel", "tank"}));

    // A negative rate also falls back to 48 kHz, and 0 channels becomes 1.
    auto negative = preparedEngine ({}, 0, -5.0);
    EXPECT_EQ (negative->getSampleRate(), 48000.0);
    EXPECT_EQ (negative->getNumChannels(), 1);
}

TEST (EngineTank, PrepareSetsItsFixedParameters)
{
    for (const auto detune : {-1.0f, 0.0f, 0.6f})
    {
        ShimmerEngine::Options options;
        // A negative override leaves the detune at 0.35, while 0 and 0.6 are used as given.
        options.detuneOverride = detune;
        ShimmerEngine engine (options);
        engine.prepare (kRate, 512, 2, defaultSettings());

        const auto* tank = engine.getTank();
        ASSERT_NE (tank, nullptr);
        EXPECT_EQ (tank->getParameter (1), 0.8f) << "Brightness";
        EXPECT_EQ (tank->getParameter (2), detune >= 0.0f ? detune : 0.35f) << "Detune";
        EXPECT_EQ (tank->getParameter (3), 1.0f) << "Derez";
        EXPECT_EQ (tank->getParameter (5), 1.0f) << "Dry/Wet";
    }
}

TEST (EngineTank, ParametersMoveOnA32SampleGridAcrossChunks)
{
    // Size 1 to 0: Replace glides from 0.63 to 1 over 250 ms.
    auto large = defaultSettings();
    large.size = 1.0f;
    auto small = defaultSettings();
    small.size = 0.0f;
    // 250 ms is 12000 samples at 48 kHz, so each sample moves Replace by 0.37 / 12000.
    const auto step = (1.0f - 0.63f) / 12000.0f;

    auto engine = preparedEngine (large);
    const auto* tank = engine->getTank();
    // 64 samples at size 1 leave Replace at 0.63, the start of the glide.
    auto settle = noise (64, 0.3f);
    render (*engine, settle, 64, large);
    ASSERT_NEAR (tank->getParameter (0), 0.63f, 1e-6f);

    // 40 samples: refreshed at 0 and at 32.
    auto first = noise (40, 0.3f);
    render (*engine, first, 40, small);
    // Each refresh moves the glide on by a whole 32-sample sub-block, so two refreshes make 64
    // steps. Parameter 4 falls from 1 to 0.128 on the same grid.
    EXPECT_NEAR (tank->getParameter (0), 0.63f + 64.0f * step, 1e-6f);
    EXPECT_NEAR (tank->getParameter (4), 1.0f - 64.0f * (1.0f - 0.128f) / 12000.0f, 1e-6f);

    // The next 24 samples finish the sub-block begun at 32 with the same values.
    auto rest = noise (24, 0.3f);
    render (*engine, rest, 24, small);
    EXPECT_NEAR (tank->getParameter (0), 0.63f + 64.0f * step, 1e-6f);

    auto next = noise (1, 0.3f);
    // One more sample starts the sub-block at 64: a third refresh, 96 steps.
    render (*engine, next, 1, small);
    EXPECT_NEAR (tank->getParameter (0), 0.63f + 96.0f * step, 1e-6f);
}

TEST (EngineBlocks, LongBlocksRunAsChunksOf512)
{
    // The filter cutoffs move once per chunk, so a tone glide shows where chunks
    // begin: at every 512 samples of the stream, whatever the host's blocks.
    auto dark = defaultSettings();
    dark.tone = 0.0f;
    auto bright = defaultSettings();
    bright.tone = 1.0f;

    // Each list of block sizes below adds up to these 1300 samples.
    const auto input = noise (1300, 0.3f);
    const auto gliding = [&] (const std::vector<int>& blockSizes)
    {
        auto engine = preparedEngine (dark);
        // 512 samples at the dark tone, from seed 9, put every run in the same state before the
        // glide.
        auto start = noise (512, 0.3f, 9);
        render (*engine, start, 512, dark);

        auto s = input;
        for (int offset = 0, k = 0; offset < s.size(); offset += blockSizes[(size_t) k++])
        {
            float* channels[]{s.left.data() + offset, s.right.data() + offset};
            // The buffer points into the vectors at offset, so the engine writes straight into s.
            juce::AudioBuffer<float> buffer (channels, 2, blockSizes[(size_t) k]);
            engine->process (buffer, bright);
        }
        return s;
    };

    const auto whole = gliding ({1300});
    const auto pieces = gliding ({512, 512, 276});
    // Chunking depends only on the stream position, so one block, 512/512/276 and 400/400/500 give
    // identical output.
    EXPECT_EQ (whole.left, pieces.left);
    EXPECT_EQ (whole.right, pieces.right);

    const auto other = gliding ({400, 400, 500});
    EXPECT_EQ (whole.left, other.left);
}

TEST (EngineBlocks, MonoBufferIsTheAverageOfTheStereoPath)
{
    const auto input = noise (24000, 0.3f);

    auto stereo = input;
    // Both stereo channels carry the same left signal that the mono buffer gets.
    stereo.right = stereo.left;
    render (*preparedEngine(), stereo, 480, defaultSettings());

    auto engine = preparedEngine();
    auto mono = input.left;
    // 24000 is exactly 50 blocks of 480.
    for (int start = 0; start < (int) mono.size(); start += 480)
    {
        float* channels[]{mono.data() + start};
        juce::AudioBuffer<float> buffer (channels, 1, 480);
        engine->process (buffer, defaultSettings());
    }

    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_EQ (mono[i], (stereo.left[i] + stereo.right[i]) * 0.5f) << i;

    // A one-channel buffer moves only the channel-0 input and output meters.
    const auto levels = takeLevels (*engine);
    EXPECT_GT (levels[0], 0.0f);
    EXPECT_EQ (levels[1], 0.0f);
    EXPECT_GT (levels[2], 0.0f);
    EXPECT_EQ (levels[3], 0.0f);
}

TEST (EngineBlocks, EnginePreparedForOneChannelLeavesTheRightChannelAlone)
{
    const auto input = noise (9600, 0.3f);

    auto asMono = input.left;
    {
        // Prepared for two channels but given one.
        auto engine = preparedEngine ({}, 2);
        float* channels[]{asMono.data()};
        juce::AudioBuffer<float> buffer (channels, 1, (int) asMono.size());
        engine->process (buffer, defaultSettings());
    }

    auto stereo = input;
    // Prepared for one channel but given two: only the left is processed, the right is left alone,
    // and its input meter stays at 0.
    auto engine = preparedEngine ({}, 1);
    render (*engine, stereo, 9600, defaultSettings());

    EXPECT_EQ (stereo.left, asMono);
    EXPECT_EQ (stereo.right, input.right);
    EXPECT_EQ (engine->inputPeak[1].load(), 0.0f);
}

TEST (EngineLevels, RunningMaximaClearedByReset)
{
    auto engine = preparedEngine();

    // Each burst fills its whole 4800 samples, and each is processed as one block longer than 512.
    auto loud = toneBurst (440.0, 4800, 4800, 0.5f);
    render (*engine, loud, 4800, defaultSettings());
    auto quiet = toneBurst (440.0, 4800, 4800, 0.1f);
    render (*engine, quiet, 4800, defaultSettings());

    // The meters hold the running maximum, so the 0.5 burst still shows after the 0.1 one.
    EXPECT_NEAR (engine->inputPeak[0].load(), 0.5f, 1e-3f);
    EXPECT_NEAR (engine->inputPeak[1].load(), 0.5f, 1e-3f);
    EXPECT_GT (engine->outputPeak[0].load(), 0.0f);
    EXPECT_GT (engine->wetPeak.load(), 0.0f);
    EXPECT_GT (engine->feedbackPeak.load(), 0.0f);

    const auto first = takeLevels (*engine);
    EXPECT_NEAR (first[0], 0.5f, 1e-3f);
    auto quietAgain = toneBurst (440.0, 4800, 4800, 0.1f);
    render (*engine, quietAgain, 4800, defaultSettings());
    // After takeLevels has cleared the meters, only the quiet burst counts.
    EXPECT_NEAR (engine->inputPeak[0].load(), 0.1f, 1e-3f);

    engine->reset();
    for (const auto level : takeLevels (*engine))
        EXPECT_EQ (level, 0.0f);
}

TEST (EngineLevels, ClearedBufferDoesNotRaiseInputLevels)
{
    // The flag decides, not the samples: write behind it so a scan would see them.
    auto engine = preparedEngine();
    juce::AudioBuffer<float> buffer (2, 512);
    // clear() sets the cleared flag. Writing through the read pointer afterwards leaves the flag
    // set while the samples hold 0.5.
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
        std::fill_n (const_cast<float*> (buffer.getReadPointer (ch)), 512, 0.5f);
    ASSERT_TRUE (buffer.hasBeenCleared());

    engine->process (buffer, defaultSettings());
    EXPECT_EQ (engine->inputPeak[0].load(), 0.0f);
    EXPECT_EQ (engine->inputPeak[1].load(), 0.0f);
    // The output meter still records a level.
    EXPECT_GT (engine->outputPeak[0].load(), 0.0f);
}

TEST (EngineDeterminism, SameInputSameOutputAfterEveryReset)
{
    auto settings = defaultSettings();
    settings.shimmer = 0.8f;
    const auto input = toneBurst (523.25, 12000, 48000);

    auto one = preparedEngine (settings);
    auto two = preparedEngine (settings);

    auto a = input, b = input;
    render (*one, a, 256, settings);
    render (*two, b, 256, settings);
    // Two engines prepared alike must agree bit for bit.
    ASSERT_EQ (a.left, b.left);
    ASSERT_EQ (a.right, b.right);

    one->reset();
    auto again = input;
    // After reset, the same input must reproduce the first output exactly.
    render (*one, again, 256, settings);
    EXPECT_EQ (again.left, a.left);
    EXPECT_EQ (again.right, a.right);
}

TEST (EngineSettings, IntervalOutsideTheChoicesIsAnOctaveUp)
{
    auto settings = defaultSettings();
    settings.shimmer = 1.0f;
    const auto input = toneBurst (440.0, 9600, 48000);

    auto octave = input;
    render (*preparedEngine (settings), octave, 512, settings);

    // 3, -1 and 99 all match the octave-up render bit for bit.
    for (const auto interval : {3, -1, 99})
    {
        settings.interval = interval;
        auto odd = input;
        render (*preparedEngine (settings), odd, 512, settings);
        EXPECT_EQ (odd.left, octave.left) << interval;
    }
}

TEST (EngineSettings, NonFiniteSettingsKeepTheOutputFinite)
{
    const auto nan = std::nanf ("");
    auto settings = defaultSettings();
    // Every float setting is NaN or infinite at once.
    settings.size = nan;
    settings.tone = nan;
    settings.shimmer = INFINITY;
    settings.bloom = nan;
    settings.mix = nan;
    settings.inputDb = nan;
    settings.outputDb = INFINITY;

    auto s = noise (24000, 0.3f);
    auto engine = preparedEngine (settings);
    render (*engine, s, 512, settings);
    EXPECT_TRUE (allFinite (s.left));
    EXPECT_TRUE (allFinite (s.right));
}

TEST (EngineSettings, ToneIsCappedBelowNyquistFromTheStart)
{
    auto settings = defaultSettings();
    settings.tone = 1.0f;
    // At 22050 Hz a tone of 1 asks for 15 kHz, above Nyquist, so the 9922.5 Hz cap has to apply
    // from the first chunk.
    auto engine = preparedEngine (settings, 2, 22050.0);
    auto s = noise (22050, 0.3f);
    render (*engine, s, 512, settings);
    EXPECT_TRUE (allFinite (s.left));
    // The output must stay finite, with a peak below 4.
    EXPECT_LT (engine->outputPeak[0].load(), 4.0f);
}

TEST (EngineLifecycle, FirstChunkAfterResetJumpsToTheSettings)
{
    // Bypassed from the first sample: no 20 ms fade in from the engaged state.
    ShimmerSettings bypassed;
    bypassed.bypass = true;
    bypassed.inputDb = 12.0f;

    auto engine = preparedEngine (bypassed);
    const auto input = noise (2048, 0.3f);
    auto s = input;
    render (*engine, s, 512, bypassed);
    EXPECT_EQ (s.left, input.left);

    // Engaged for a while, then reset and bypassed again: still no fade.
    auto engaged = noise (4096, 0.3f, 5);
    render (*engine, engaged, 512, ShimmerSettings{});
    engine->reset();
    auto again = input;
    render (*engine, again, 512, bypassed);
    EXPECT_EQ (again.left, input.left);
}

TEST (EngineSettings, FreezeStopsTheTanksIntakeAfterItsRamp)
{
    ShimmerSettings frozen;
    frozen.freeze = true;

    auto engine = preparedEngine();
    auto s = noise (4800, 0.3f);
    render (*engine, s, 480, ShimmerSettings{});
    // Replace is above 0.5 before freezing, so its drop to 0 shows.
    ASSERT_GT (engine->getTank()->getParameter (0), 0.5f);

    // 80 ms of ramp (3839 steps at 48 kHz), then the next 32-sample boundary.
    auto during = noise (3840, 0.3f);
    render (*engine, during, 480, frozen);
    EXPECT_GT (engine->getTank()->getParameter (0), 0.0f);
    // Swapping in 0 means the reading below covers only the last 64 samples.
    EXPECT_GT (engine->feedbackPeak.exchange (0.0f), 0.0f);

    // The shimmer feedback has faded out by then as well.
    auto after = noise (64, 0.3f);
    render (*engine, after, 64, frozen);
    // After the ramp, Replace is 0, nothing feeds back, and the bloom gain is 1.
    EXPECT_EQ (engine->getTank()->getParameter (0), 0.0f);
    EXPECT_EQ (engine->feedbackPeak.load(), 0.0f);
    EXPECT_EQ (engine->getBloomGain(), 1.0f);
}

TEST (EngineSettings, ShimmerZeroFeedsNothingBack)
{
    struct Case
    {
        float shimmer, shimmerOverride;
        bool feedsBack;
    };

    // A negative override uses the shimmer setting. Override 0 stops feedback even at shimmer 1,
    // and 0.3 starts it at shimmer 0.
    for (const auto c :
         {Case{0.0f, -1.0f, false}, Case{0.4f, -1.0f, true}, Case{1.0f, 0.0f, false}, Case{0.0f, 0.3f, true}})
    {
        auto settings = defaultSettings();
        settings.shimmer = c.shimmer;
        ShimmerEngine::Options options;
        options.shimmerOverride = c.shimmerOverride;
        ShimmerEngine engine (options);
        engine.prepare (kRate, 512, 2, settings);

        auto s = noise (24000, 0.3f);
        render (engine, s, 512, settings);

        if (c.feedsBack)
            EXPECT_GT (engine.feedbackPeak.load(), 0.01f) << c.shimmer << ", " << c.shimmerOverride;
        else
            EXPECT_EQ (engine.feedbackPeak.load(), 0.0f) << c.shimmer << ", " << c.shimmerOverride;
    }
}

TEST (EngineLevels, InputCompressorPublishesItsGainChange)
{
    auto engine = preparedEngine();
    auto quiet = noise (4800, 0.001f);
    render (*engine, quiet, 480, defaultSettings());
    // Noise at 0.001 gets no gain reduction at all.
    EXPECT_EQ (engine->compGainReductionDb.load(), 0.0f);

    auto loud = noise (4800, 0.9f);
    render (*engine, loud, 480, defaultSettings());
    const auto reduction = engine->compGainReductionDb.load();
    // Noise at 0.9 must be reduced by more than 1 dB but no more than 100 dB.
    EXPECT_LT (reduction, -1.0f);
    EXPECT_GE (reduction, -100.0f);

    // Silence leaves the last value; a reset clears it.
    auto silence = noise (4800, 0.0f);
    render (*engine, silence, 480, defaultSettings());
    EXPECT_EQ (engine->compGainReductionDb.load(), reduction);
    engine->reset();
    EXPECT_EQ (engine->compGainReductionDb.load(), 0.0f);
}
