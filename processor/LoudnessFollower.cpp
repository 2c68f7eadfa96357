#include "processor/ShimmerEngine.h"

#include <cmath>

namespace
{
constexpr int kWindowSamples = 128;
constexpr double kSilenceFloor = 1.0e-6; // -60 dB mean square
constexpr double kWindowGate = 0.01;     // -20 dB below the long mean
constexpr double kLongMeanGate = 0.1;    // -10 dB below the long mean
constexpr double kShortSeconds = 0.4;
constexpr double kLongSeconds = 3.0;
constexpr double kShortMinimumSeconds = 0.1;
constexpr float kTargetDb = -19.75f;
constexpr float kGainRangeDb = 15.0f;

constexpr float kOpenThreshold = 0.00794328377f;  // -42 dB
constexpr float kCloseThreshold = 0.00316227763f; // -50 dB
constexpr float kHoldSeconds = 0.45f;
constexpr float kFadeOutSeconds = 0.3f;
constexpr float kSwellSecondsPerBloom = 2.0f;
constexpr float kShortestSwellSeconds = 0.0005f;
} // namespace

// Long-term loudness of the input from gated 128-sample windows: a short mean
// over 0.4 s feeds a long mean over 3 s, and the gain brings the long mean to
// the target. Quiet passages are ignored so a fade-out doesn't pump the reverb up.
void ShimmerEngine::followSample (float x)
{
    const auto y = (double) levelHighPass.processSample (0, x);
    windowSum += y * y;
    if (++windowCount < kWindowSamples)
        return;

    const auto ms = windowSum / kWindowSamples;
    windowSum = 0.0;
    windowCount = 0;
    levelHighPass.snapToZero();

    const auto haveLongMean = longLength > 0.0;

    if (ms > kSilenceFloor && (!haveLongMean || ms > kWindowGate * longMean))
    {
        shortLength = juce::jmin (kShortSeconds * sampleRate, shortLength + kWindowSamples);
        shortMean += (kWindowSamples / shortLength) * (ms - shortMean);

        if (shortLength >= kShortMinimumSeconds * sampleRate && shortMean > kSilenceFloor &&
            (!haveLongMean || shortMean > kLongMeanGate * longMean))
        {
            longLength = juce::jmin (kLongSeconds * sampleRate, longLength + kWindowSamples);
            longMean += (kWindowSamples / longLength) * (shortMean - longMean);
        }
    }

    auto gainDb = 0.0f;
    if (longLength > 0.0 && autoLevel)
        gainDb = juce::jlimit (-kGainRangeDb, kGainRangeDb,
                               (float) (-10.0 * std::log10 (juce::jmax (longMean, 1.0e-12))) + kTargetDb);

    autoGainRamp.setTargetValue (std::pow (10.0f, gainDb / 20.0f));
    autoGainDb.store (gainDb);
}

// Each new phrase swells into the reverb over 2 x bloom seconds; 0.45 s after
// it ends the input to the reverb fades out. Replaces the mid signal in
// scratch 8 with the gate's gain per sample.
void ShimmerEngine::runBloomGate (int n, const ShimmerSettings& settings)
{
    const auto bloom = settings.bloom > 0.0f ? juce::jmin (settings.bloom, 1.0f) : 0.0f;
    const auto swell = kSwellSecondsPerBloom * bloom;
    const auto passive = swell <= kShortestSwellSeconds || settings.freeze;
    const auto rise = passive ? 0.0f : 1.0f / (swell * (float) sampleRate);
    const auto fall = 1.0f / (kFadeOutSeconds * (float) sampleRate);
    const auto hold = (int) (sampleRate * (double) kHoldSeconds);

    auto* signal = scratch[8].data();

    for (int i = 0; i < n; ++i)
    {
        const auto e = bloomFollower.processSample (0, signal[i]);

        if (e > kOpenThreshold)
        {
            gateOpen = true;
            holdCounter = hold;
        }
        else if (e < kCloseThreshold && gateOpen)
        {
            if (holdCounter-- <= 1)
                gateOpen = false;
        }

        if (passive)
            bloomGain = 1.0f;
        else if (gateOpen)
            bloomGain = juce::jmin (bloomGain + rise, 1.0f);
        else
            bloomGain = juce::jmax (bloomGain - fall, 0.0f);

        signal[i] = bloomGain;
    }
}
