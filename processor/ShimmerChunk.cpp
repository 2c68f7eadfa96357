/*
 * Runs one chunk of the shimmer engine in place on a channel pair, through the stages and ramps
 * that prepare set up. process cuts host buffers so that no chunk crosses a frame of
 * kChunkSamples, and framePosition counts through that frame: the tone cutoffs move at its start
 * and filter states are cleared at its end. The feedback delay is read before the tank runs and
 * written only after the voice and feedback filters, which closes the shimmer loop.
 */
#include "processor/ShimmerEngine.h"

#include <cmath>

namespace
{
constexpr float kMidGain = 0.70710677f;
constexpr float kMakeUpGain = 1.678804f; // +4.5 dB
constexpr float kClipLevel = 0.8912509f; // -1 dB
constexpr float kFeedbackShare = 0.62f;
constexpr float kMaxPreDelaySeconds = 0.06f;
// Samples between updates of the tank's parameters; replaceRamp and bignessRamp advance by this
// many samples at each update.
constexpr int kTankSubBlock = 32;
constexpr float kTiny = 1.0e-30f;

// Far above any real signal, far below what overflows a level detector once
// the input and automatic gains have multiplied it.
constexpr float kInputBound = 1000.0f;

float unit (float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

float finiteOr (float x, float fallback)
{
    return std::isfinite (x) ? x : fallback;
}

float clean (float x)
{
    return std::isfinite (x) && std::abs (x) >= kTiny ? x : 0.0f;
}

void raise (std::atomic<float>& level, float peak) noexcept
{
    if (peak > level.load (std::memory_order_relaxed))
        level.store (peak, std::memory_order_relaxed);
}

// Sample by sample: JUCE's block call also snaps the filter's state to zero at
// its end, which would tie the sound to where the host cuts the stream.
void filterPair (juce::dsp::StateVariableTPTFilter<float>& filter, float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i)
        left[i] = filter.processSample (0, left[i]);
    for (int i = 0; i < n; ++i)
        right[i] = filter.processSample (1, right[i]);
}
} // namespace

// Signal flow of one chunk: input -> gain -> (dry to the mixer) -> automatic
// level -> bloom gate -> compressor -> pre-delay -> + shimmer feedback -> tank;
// tank -> voice -> feedback filters -> 512-sample delay -> x amount x (1 - freeze)
// -> feedback compressor -> back into the tank; tank -> output stage -> mix ->
// output gain -> bypass crossfade.
void ShimmerEngine::runChunk (float* left, float* right, int n, const ShimmerSettings& settings)
{
    using namespace nmbl::voicing;

    // Size drives three values: replace and bigness are read from their tables, and pre-delay
    // grows with the square of size. At 48 kHz, size 0.5 gives 48000 × 0.06 × 0.25 = 720 samples
    // and size 1 gives 2880.
    const auto sizeSetting = unit (settings.size);
    const auto highCut = toneCutoff (settings.tone, sampleRate);
    const auto lowCut = lowCutFrequency (settings.tone);
    const auto replace = tableValue (replaceTable, sizeSetting);
    const auto bigness = tableValue (bignessTable, sizeSetting);
    // A non-negative override from the options replaces the shimmer setting; otherwise shimmer 1
    // gives a feedback amount of 0.62.
    const auto feedbackAmount = shimmerOverride >= 0.0f ? shimmerOverride : unit (settings.shimmer) * kFeedbackShare;
    const auto preDelaySamples = (float) sampleRate * kMaxPreDelaySeconds * sizeSetting * sizeSetting;
    const auto inputGain = std::pow (10.0f, finiteOr (settings.inputDb, 0.0f) / 20.0f);
    const auto outputGain = std::pow (10.0f, finiteOr (settings.outputDb, 0.0f) / 20.0f);
    const auto active = settings.bypass ? 0.0f : 1.0f;
    const auto freezeTarget = settings.freeze ? 1.0f : 0.0f;
    const auto mix = unit (settings.mix);

    // After reset the ramps start at their targets instead of gliding from stale values, and the
    // tank's sub-block count restarts.
    if (firstChunk)
    {
        inputGainRamp.setCurrentAndTargetValue (inputGain);
        outputGainRamp.setCurrentAndTargetValue (outputGain);
        activeRamp.setCurrentAndTargetValue (active);
        feedbackRamp.setCurrentAndTargetValue (feedbackAmount);
        autoGainRamp.setCurrentAndTargetValue (1.0f);
        replaceRamp.setCurrentAndTargetValue (replace);
        freezeRamp.setCurrentAndTargetValue (freezeTarget);
        bignessRamp.setCurrentAndTargetValue (bigness);
        preDelayRamp.setCurrentAndTargetValue (preDelaySamples);
        toneRamp.setCurrentAndTargetValue (highCut);
        lowCutRamp.setCurrentAndTargetValue (lowCut);

        mixer.setWetMixProportion (mix);
        mixer.reset();
        followInterval (settings.interval);
        tankCountdown = 0;
        firstChunk = false;
    }

    inputGainRamp.setTargetValue (inputGain);
    outputGainRamp.setTargetValue (outputGain);
    activeRamp.setTargetValue (active);
    feedbackRamp.setTargetValue (feedbackAmount);
    replaceRamp.setTargetValue (replace);
    freezeRamp.setTargetValue (freezeTarget);
    bignessRamp.setTargetValue (bigness);
    preDelayRamp.setTargetValue (preDelaySamples);
    toneRamp.setTargetValue (highCut);
    lowCutRamp.setTargetValue (lowCut);

    mixer.setWetMixProportion (mix);
    followInterval (settings.interval);

    // Scratch 8 holds the mid signal until runBloomGate replaces it with the gate's gain; scratch
    // 10 is left for the mono copy made in process.
    auto* inL = scratch[0].data();
    auto* inR = scratch[1].data();
    auto* wetL = scratch[2].data();
    auto* wetR = scratch[3].data();
    auto* tankL = scratch[4].data();
    auto* tankR = scratch[5].data();
    auto* backL = scratch[6].data();
    auto* backR = scratch[7].data();
    auto* mid = scratch[8].data();
    auto* autoGain = scratch[9].data();

    // Input: non-finite samples count as silence. The bypass path keeps every
    // finite sample as it came; only what enters the processing is bounded.
    for (int i = 0; i < n; ++i)
    {
        inL[i] = std::isfinite (left[i]) ? left[i] : 0.0f;
        inR[i] = std::isfinite (right[i]) ? right[i] : 0.0f;
        const auto g = inputGainRamp.getNextValue();
        left[i] = wetL[i] = juce::jlimit (-kInputBound, kInputBound, inL[i]) * g;
        right[i] = wetR[i] = juce::jlimit (-kInputBound, kInputBound, inR[i]) * g;
        mid[i] = (right[i] + left[i]) * 0.5f;
    }

    {
        float* dry[]{left, right};
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry, 2, (size_t) n));
    }

    // followSample sees the mid signal before the automatic gain scales it. Each sample's gain is
    // kept in scratch 9 so the output stage can divide it back out.
    for (int i = 0; i < n; ++i)
    {
        followSample (mid[i]);
        const auto a = autoGainRamp.getNextValue();
        autoGain[i] = a;
        wetL[i] *= a;
        wetR[i] *= a;
        mid[i] *= a;
    }

    // Leaves the gate's gain of each sample in scratch 8.
    runBloomGate (n, settings);

    {
        const auto largestSum = [&]
        {
            auto largest = 0.0f;
            for (int i = 0; i < n; ++i)
                largest = juce::jmax (largest, std::abs (wetL[i]) + std::abs (wetR[i]));
            return largest;
        };

        // Gain reduction compares the largest |L|+|R| before and after the compressor: 2.0 before
        // and 1.0 after stores 20·log10(0.5) ≈ -6 dB. A near-silent chunk leaves the last value
        // standing, and a chunk the compressor silences stores -100 dB.
        const auto before = largestSum();
        for (int i = 0; i < n; ++i)
            wetL[i] = inputCompressor.processSample (0, wetL[i]);
        for (int i = 0; i < n; ++i)
            wetR[i] = inputCompressor.processSample (1, wetR[i]);
        const auto after = largestSum();

        if (before > 1.0e-6f)
            compGainReductionDb.store (after > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (after / before))
                                                    : -100.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        // The delayed sample is scaled by the gate's gain for the current sample, read from mid.
        const auto d = juce::jmax (preDelayRamp.getNextValue(), 0.0f);
        preDelay.pushSample (0, wetL[i]);
        preDelay.pushSample (1, wetR[i]);
        wetL[i] = preDelay.popSample (0, d) * mid[i];
        wetR[i] = preDelay.popSample (1, d) * mid[i];
    }

    // Kept per sample because it scales the feedback below and also, at each sub-block's first
    // sample, the tank's parameter 0.
    for (int i = 0; i < n; ++i)
        freezeCurve[(size_t) i] = freezeRamp.getNextValue();

    for (int i = 0; i < n; ++i)
    {
        // As freeze ramps to 1, the returning shimmer falls to 0; with feedback at 0.62 and the
        // freeze ramp at 0.5, the factor is 0.31.
        const auto a = feedbackRamp.getNextValue() * (1.0f - freezeCurve[(size_t) i]);
        backL[i] = feedbackDelay.popSample (0) * a;
        backR[i] = feedbackDelay.popSample (1) * a;
    }

    {
        auto peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            backL[i] = feedbackCompressor.processSample (0, backL[i]);
            peak = juce::jmax (peak, std::abs (backL[i]));
        }
        for (int i = 0; i < n; ++i)
        {
            backR[i] = feedbackCompressor.processSample (1, backR[i]);
            peak = juce::jmax (peak, std::abs (backR[i]));
        }
        raise (feedbackPeak, peak);
    }

    for (int i = 0; i < n; ++i)
    {
        tankL[i] = wetL[i] + backL[i];
        tankR[i] = wetR[i] + backR[i];
    }

    // The tank's parameters move only at 32-sample boundaries, which may fall inside a chunk.
    for (int position = 0; position < n;)
    {
        // tankCountdown carries over between chunks. With 10 samples left and n = 48, the tank
        // runs 10 samples, takes new parameters and runs 32, then takes new parameters again and
        // runs 6, leaving 26 for the next chunk.
        if (tankCountdown <= 0)
        {
            // skip advances the ramp by a whole sub-block and returns its value there; full freeze
            // sends parameter 0 as 0.
            const auto r = replaceRamp.skip (kTankSubBlock);
            setTank (0, juce::jlimit (0.0f, 1.0f, (1.0f - freezeCurve[(size_t) position]) * r));
            setTank (4, juce::jlimit (0.0f, 1.0f, bignessRamp.skip (kTankSubBlock)));
            tankCountdown = kTankSubBlock;
        }

        const auto count = juce::jmin (tankCountdown, n - position);
        if (tank != nullptr)
        {
            float* io[]{tankL + position, tankR + position};
            tank->process (io, io, count);
        }
        position += count;
        tankCountdown -= count;
    }

    // NaN, infinities and magnitudes below kTiny become 0 before they reach the voice, the
    // feedback loop or the output.
    for (int i = 0; i < n; ++i)
    {
        tankL[i] = clean (tankL[i]);
        tankR[i] = clean (tankR[i]);
    }

    // With one voice channel, the tank's mid is shifted and the result is copied into both
    // feedback channels.
    if (voiceChannels <= 1)
    {
        for (int i = 0; i < n; ++i)
            mid[i] = (tankL[i] + tankR[i]) * kMidGain;

        const float* in[]{mid};
        float* out[]{backL};
        voice.process (in, out, n);
        std::copy (backL, backL + n, backR);
    }
    else
    {
        const float* in[]{tankL, tankR};
        float* out[]{backL, backR};
        voice.process (in, out, n);
    }

    // The cutoffs move once per frame, at its first chunk.
    if (framePosition == 0)
    {
        // Each ramp is advanced by a whole frame and the four filters take its value, so the
        // cutoffs move in steps, once per frame.
        const auto tone = toneRamp.skip (kChunkSamples);
        const auto low = lowCutRamp.skip (kChunkSamples);
        feedbackHighPass.setCutoffFrequency (low);
        feedbackLowPass.setCutoffFrequency (tone);
        outputHighPass.setCutoffFrequency (low);
        outputLowPass.setCutoffFrequency (tone);
    }

    filterPair (feedbackHighPass, backL, backR, n);
    filterPair (feedbackLowPass, backL, backR, n);

    for (int i = 0; i < n; ++i)
    {
        feedbackDelay.pushSample (0, clean (backL[i]));
        feedbackDelay.pushSample (1, clean (backR[i]));
    }

    float* wet[]{tankL, tankR};
    juce::dsp::AudioBlock<float> wetBlock (wet, 2, (size_t) n);

    // Raw output skips the filters, make-up gain, limiter and clip, so the cleaned tank output is
    // the wet signal.
    if (!rawOutput)
    {
        filterPair (dcBlocker, tankL, tankR, n);
        filterPair (outputHighPass, tankL, tankR, n);
        filterPair (outputLowPass, tankL, tankR, n);

        for (int i = 0; i < n; ++i)
        {
            // Divides the automatic gain back out: a gain of 0.5 gives 1.678804 / 0.5 ≈ 3.36. The
            // 0.001 floor caps the make-up near 1679.
            const auto makeUp = kMakeUpGain / juce::jmax (autoGain[i], 0.001f);
            tankL[i] *= makeUp;
            tankR[i] *= makeUp;
        }

        juce::dsp::ProcessContextReplacing<float> context (wetBlock);
        limiter.process (context);

        for (int i = 0; i < n; ++i)
        {
            tankL[i] = juce::jlimit (-kClipLevel, kClipLevel, tankL[i]);
            tankR[i] = juce::jlimit (-kClipLevel, kClipLevel, tankR[i]);
        }
    }

    {
        auto peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (tankL[i]));
        raise (wetPeak, peak);
    }

    // The mixer blends the dry samples pushed earlier with this wet block by its mix proportion,
    // leaving the result in tankL and tankR.
    mixer.mixWetSamples (wetBlock);

    // Weighted sum rather than (wet - dry) * e + dry: with an unbounded dry
    // sample that form would cancel the wet signal when engaged. Bypassed, the
    // input is copied: with denormals flushed, even × 1 turns a subnormal into 0.
    for (int i = 0; i < n; ++i)
    {
        // e glides between 0 and 1; at e = 0.5 the output is half the processed signal times the
        // output gain and half the raw input.
        const auto o = outputGainRamp.getNextValue();
        const auto e = activeRamp.getNextValue();
        left[i] = e == 0.0f ? inL[i] : tankL[i] * o * e + inL[i] * (1.0f - e);
        right[i] = e == 0.0f ? inR[i] : tankR[i] * o * e + inR[i] * (1.0f - e);
    }

    // Tiny states are cleared at the end of each frame.
    framePosition += n;
    if (framePosition == kChunkSamples)
    {
        framePosition = 0;
        // Done at frame ends, which sit at fixed places in the sample stream, so the result does
        // not depend on where the host cuts its buffers.
        for (auto* filter : {&feedbackHighPass, &feedbackLowPass, &dcBlocker, &outputHighPass, &outputLowPass})
            filter->snapToZero();
        bloomFollower.snapToZero();
    }
}
