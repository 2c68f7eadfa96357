/*
 * Turns user settings into numbers for the signal path, and sets up, clears and drives the shimmer
 * engine. prepare builds every stage at one sample rate, marks the engine prepared and calls
 * reset; reset and process do nothing before that. reset clears all state, primes the voice with
 * silence at the current interval and marks the next chunk as the first, so runChunk snaps its
 * ramps. process cuts each host buffer into chunks that end at frame boundaries, and for mono it
 * runs the stereo path on a copy.
 */
#include "processor/ShimmerEngine.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace nmbl::voicing
{
namespace
{
// NaN and anything outside fall to the nearest end; NaN counts as 0.
float unit (float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}
} // namespace

// Linear interpolation over 11 points spaced 0.1 apart. Size 0.35 gives x = 3.5, i = 3, and the
// midpoint of entries 3 and 4; size 1 clamps i to 9 with f = 1, which gives entry 10.
float tableValue (const std::array<float, 11>& table, float size)
{
    const auto x = 10.0f * unit (size);
    const auto i = juce::jlimit (0, 9, (int) x);
    const auto f = x - (float) i;
    return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * f;
}

float toneFrequency (float tone)
{
    const auto t = unit (tone);
    // Two exponential pieces that meet at 8 kHz: tone 0 gives 1 kHz, 0.5 gives 1000 × 2^3 = 8 kHz,
    // and 1 gives 8000 × 1.875 = 15 kHz.
    return t <= 0.5f ? 1000.0f * std::pow (2.0f, 6.0f * t) : 8000.0f * std::pow (1.875f, 2.0f * t - 1.0f);
}

float toneCutoff (float tone, double sampleRate)
{
    // Capped at 0.45 of the sample rate, below Nyquist: at 22.05 kHz, tone 1 gives 9922.5 Hz
    // instead of 15 kHz.
    return juce::jmin (toneFrequency (tone), 0.45f * (float) sampleRate);
}

float lowCutFrequency (float tone)
{
    // Falls as tone rises: tone 0 gives 250 Hz and tone 1 gives 60 Hz.
    return 250.0f * std::pow (0.24f, unit (tone));
}

int semitonesFor (int interval)
{
    // Interval 1 is seven semitones up and 2 is an octave down; every other value, out-of-range
    // ones included, is an octave up.
    switch (interval)
    {
        case 1:
            return 7;
        case 2:
            return -12;
        default:
            return 12;
    }
}
} // namespace nmbl::voicing

namespace
{
constexpr float kResonance = 0.70710677f;
constexpr double kMaxPreDelaySeconds = 0.065;
constexpr int kFeedbackDelaySamples = 512;
constexpr int kFeedbackDelayCapacity = 1032;
constexpr int kPreRollBlocks = 18;

void raise (std::atomic<float>& level, float peak) noexcept
{
    if (peak > level.load (std::memory_order_relaxed))
        level.store (peak, std::memory_order_relaxed);
}

void setUpFilter (juce::dsp::StateVariableTPTFilter<float>& filter, juce::dsp::StateVariableTPTFilterType type,
                  float cutoff, const juce::dsp::ProcessSpec& spec)
{
    // Prepared first, so the cutoff is checked against the new sample rate, not the last one.
    filter.prepare (spec);
    filter.setType (type);
    filter.setCutoffFrequency (cutoff);
    filter.setResonance (kResonance);
}

void setUpCompressor (juce::dsp::Compressor<float>& compressor, float thresholdDb, float ratio, float attackMs,
                      float releaseMs, const juce::dsp::ProcessSpec& spec)
{
    compressor.setThreshold (thresholdDb);
    compressor.setRatio (ratio);
    compressor.setAttack (attackMs);
    compressor.setRelease (releaseMs);
    compressor.prepare (spec);
}
} // namespace

ShimmerEngine::ShimmerEngine()
    : ShimmerEngine (Options{})
{
}

ShimmerEngine::ShimmerEngine (const Options& options)
    : autoLevel (options.autoLevel)
    , shimmerOverride (options.shimmerOverride)
    , rawOutput (options.rawOutput)
    , voiceChannels (options.voiceChannels)
    , detuneOverride (options.detuneOverride)
{
}

ShimmerEngine::~ShimmerEngine() = default;

void ShimmerEngine::prepare (double newSampleRate, int, int channels, const ShimmerSettings& settings)
{
    // A non-positive rate falls back to 48 kHz, and channel counts outside 1 to 2 are clamped.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = juce::jlimit (1, 2, channels);

    const juce::dsp::ProcessSpec stereo{sampleRate, (juce::uint32) kChunkSamples, 2};
    const juce::dsp::ProcessSpec mono{sampleRate, (juce::uint32) kChunkSamples, 1};

    tank.reset();
    // The tank is rebuilt on every prepare; when the factory returns null, each tank step is
    // skipped and setTank does nothing.
    tank = tollmere::effects::create ("Skyvault3", {"Nimbrel", "tank"});
    if (tank != nullptr)
        tank->setSampleRate (sampleRate);

    // -1 marks every cached value as unknown, so the first setTank for an index reaches the tank;
    // parameter 1 is sent directly and cached by hand.
    tankParams.fill (-1.0f);
    if (tank != nullptr)
    {
        tank->setParameter (1, 0.8f);
        tankParams[1] = 0.8f;
        setTank (2, detuneOverride >= 0.0f ? detuneOverride : 0.35f);
        setTank (3, 1.0f);
        setTank (5, 1.0f);
    }

    voice.prepare (sampleRate, voiceChannels, false);
    voice.reset();

    targetRatio = std::pow (2.0, nmbl::voicing::semitonesFor (settings.interval) / 12.0);

    preDelay.prepare (stereo);
    // Capacity covers 0.065 s plus 4 samples, above the 0.06 s that runChunk asks for at full
    // size: at 48 kHz that is 3124 against 2880.
    preDelay.setMaximumDelayInSamples ((int) std::ceil (kMaxPreDelaySeconds * sampleRate) + 4);
    feedbackDelay.prepare (stereo);
    feedbackDelay.setMaximumDelayInSamples (kFeedbackDelayCapacity);
    feedbackDelay.setDelay ((float) kFeedbackDelaySamples);

    setUpCompressor (inputCompressor, -22.0f, 4.0f, 2.0f, 300.0f, stereo);
    setUpCompressor (feedbackCompressor, -6.0f, 20.0f, 1.0f, 100.0f, stereo);
    // A ratio of 1000 with a 0.001 ms attack makes this compressor act as a limiter at -1.5 dB.
    setUpCompressor (limiter, -1.5f, 1000.0f, 0.001f, 60.0f, stereo);

    using Type = juce::dsp::StateVariableTPTFilterType;
    const auto lowCut = nmbl::voicing::lowCutFrequency (settings.tone);
    const auto toneCut = nmbl::voicing::toneCutoff (settings.tone, sampleRate);
    setUpFilter (feedbackHighPass, Type::highpass, lowCut, stereo);
    setUpFilter (feedbackLowPass, Type::lowpass, toneCut, stereo);
    setUpFilter (outputHighPass, Type::highpass, lowCut, stereo);
    setUpFilter (outputLowPass, Type::lowpass, toneCut, stereo);
    setUpFilter (dcBlocker, Type::highpass, 20.0f, stereo);
    setUpFilter (levelHighPass, Type::highpass, 100.0f, mono);

    bloomFollower.prepare (mono);
    bloomFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    bloomFollower.setAttackTime (1.0f);
    bloomFollower.setReleaseTime (60.0f);

    mixer.prepare (stereo);
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
    mixer.setWetLatency (0.0f);

    // Ramp times are in seconds: the gains and bypass glide over 20 ms, while the automatic level,
    // replace and bigness glide over 250 ms.
    for (auto* ramp : {&inputGainRamp, &outputGainRamp, &activeRamp})
        ramp->reset (sampleRate, 0.02);
    feedbackRamp.reset (sampleRate, 0.05);
    autoGainRamp.reset (sampleRate, 0.25);
    replaceRamp.reset (sampleRate, 0.25);
    freezeRamp.reset (sampleRate, (double) 0.08f);
    bignessRamp.reset (sampleRate, 0.25);
    preDelayRamp.reset (sampleRate, 0.1);
    toneRamp.reset (sampleRate, 0.05);
    lowCutRamp.reset (sampleRate, 0.05);

    for (auto& buffer : scratch)
        buffer.assign ((size_t) kChunkSamples, 0.0f);

    prepared = true;
    reset();
}

void ShimmerEngine::reset()
{
    if (!prepared)
        return;

    if (tank != nullptr)
        tank->reset();

    voice.reset();
    // Set before the pre-roll, so the voice is primed at the current interval.
    voice.requestedRatio = nmbl::RbVoice::quantise (targetRatio);

    if (voice.blockSize > 0)
    {
        auto& silence = scratch[6];
        std::fill (silence.begin(), silence.end(), 0.0f);
        const float* in[]{silence.data(), silence.data()};
        float* out[]{scratch[4].data(), scratch[5].data()};

        // Silence runs through the voice in whole chunks until at least kPreRollBlocks of its
        // blocks have passed, so the voice has already processed that much input before the first
        // real chunk. Scratch 4 and 5 take the discarded output.
        for (int passed = 0; passed < kPreRollBlocks * voice.blockSize; passed += kChunkSamples)
            voice.process (in, out, kChunkSamples);
    }

    preDelay.reset();
    feedbackDelay.reset();
    inputCompressor.reset();
    feedbackCompressor.reset();
    limiter.reset();
    for (auto* filter :
         {&feedbackHighPass, &feedbackLowPass, &outputHighPass, &outputLowPass, &dcBlocker, &levelHighPass})
        filter->reset();
    bloomFollower.reset();
    mixer.reset();

    // The automatic-level state and the meters return to zero, the gate closes at unity gain, and
    // the tank and frame counters restart at a boundary.
    shortMean = shortLength = longMean = longLength = windowSum = 0.0;
    windowCount = 0;
    autoGainDb.exchange (0.0f);
    compGainReductionDb.exchange (0.0f);
    gateOpen = false;
    holdCounter = 0;
    bloomGain = 1.0f;
    tankCountdown = 0;
    framePosition = 0;

    for (auto* level : {&inputPeak[0], &inputPeak[1], &outputPeak[0], &outputPeak[1], &wetPeak, &feedbackPeak})
        level->exchange (0.0f);

    firstChunk = true;
}

void ShimmerEngine::setTank (int index, float value)
{
    if (tank == nullptr || index < 0 || index >= (int) tankParams.size())
        return;

    auto& last = tankParams[(size_t) index];
    // Only changed values reach the tank, so the calls made every 32 samples in runChunk do not
    // resend unchanged values.
    if (last != value || std::isnan (last) || std::isnan (value))
    {
        last = value;
        tank->setParameter (index, value);
    }
}

void ShimmerEngine::process (juce::AudioBuffer<float>& buffer, const ShimmerSettings& settings)
{
    const auto n = buffer.getNumSamples();
    const auto c = juce::jmin (buffer.getNumChannels(), numChannels);

    if (n <= 0 || c <= 0 || !prepared)
        return;

    const auto raiseLevels = [&] (std::atomic<float>* levels)
    {
        if (buffer.hasBeenCleared())
            return;

        for (int ch = 0; ch < c; ++ch)
            raise (levels[ch], buffer.getMagnitude (ch, 0, n));
    };

    raiseLevels (inputPeak);

    if (c >= 2 && buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int start = 0, count = 0; start < n; start += count)
        {
            // A chunk runs at most to the frame's end: with framePosition at 100, it is
            // kChunkSamples - 100 samples long, or the rest of the buffer if that is shorter.
            count = juce::jmin (kChunkSamples - framePosition, n - start);
            runChunk (left + start, right + start, count, settings);
        }
    }
    else
    {
        // Mono runs the stereo path on a copy of the left channel and folds it back.
        auto* left = buffer.getWritePointer (0);
        auto* copy = scratch[10].data();

        for (int start = 0, count = 0; start < n; start += count)
        {
            count = juce::jmin (kChunkSamples - framePosition, n - start);
            std::copy (left + start, left + start + count, copy);
            runChunk (left + start, copy, count, settings);

            // Halved before the sum, so that a sample near the float limit passes whole;
            // equal channels (bypassed) are kept as they are, since with denormals
            // flushed the half of the smallest samples would be lost.
            for (int i = 0; i < count; ++i)
            {
                // If both channels held 3e38, their sum would overflow to infinity, while 1.5e38 +
                // 1.5e38 gives 3e38 back.
                auto& out = left[start + i];
                if (std::bit_cast<std::uint32_t> (out) != std::bit_cast<std::uint32_t> (copy[i]))
                    out = out * 0.5f + copy[i] * 0.5f;
            }
        }
    }

    raiseLevels (outputPeak);
}

void ShimmerEngine::followInterval (int interval)
{
    // Called on every chunk; the voice's requested ratio changes only when the interval gives a
    // new one. Interval 1, for example, gives 2^(7/12) ≈ 1.498.
    const auto ratio = std::pow (2.0, nmbl::voicing::semitonesFor (interval) / 12.0);
    if (ratio != targetRatio)
    {
        targetRatio = ratio;
        voice.requestedRatio = nmbl::RbVoice::quantise (ratio);
    }
}
