#include "processor/ShimmerEngine.h"

namespace
{
void raise (std::atomic<float>& level, float peak) noexcept
{
    if (peak > level.load (std::memory_order_relaxed))
        level.store (peak, std::memory_order_relaxed);
}
} // namespace

ShimmerEngine::ShimmerEngine() : ShimmerEngine (Options {}) {}

ShimmerEngine::ShimmerEngine (const Options& options)
    : autoLevel (options.autoLevel),
      shimmerOverride (options.shimmerOverride),
      rawOutput (options.rawOutput),
      voiceChannels (options.voiceChannels),
      detuneOverride (options.detuneOverride)
{
}

ShimmerEngine::~ShimmerEngine() = default;

void ShimmerEngine::prepare (double newSampleRate, int, int channels, const ShimmerSettings&)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = juce::jlimit (1, 2, channels);

    for (auto& s : scratch)
        s.assign (kChunkSamples, 0.0f);

    prepared = true;
    reset();
}

void ShimmerEngine::reset()
{
    if (! prepared)
        return;

    for (auto* level : { &inputPeak[0], &inputPeak[1], &outputPeak[0], &outputPeak[1], &wetPeak, &feedbackPeak })
        level->exchange (0.0f);

    firstChunk = true;
}

void ShimmerEngine::process (juce::AudioBuffer<float>& buffer, const ShimmerSettings& settings)
{
    const auto n = buffer.getNumSamples();
    const auto c = juce::jmin (buffer.getNumChannels(), numChannels);

    if (n <= 0 || c <= 0 || ! prepared)
        return;

    const auto raiseLevels = [&] (std::atomic<float>* levels)
    {
        for (int ch = 0; ch < c; ++ch)
            raise (levels[ch], buffer.getMagnitude (ch, 0, n));
    };

    if (! buffer.hasBeenCleared())
        raiseLevels (inputPeak);

    if (c >= 2 && buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int start = 0; start < n; start += kChunkSamples)
            runChunk (left + start, right + start, juce::jmin (kChunkSamples, n - start), settings);
    }
    else
    {
        auto* left = buffer.getWritePointer (0);
        auto* copy = scratch[10].data();

        for (int start = 0; start < n; start += kChunkSamples)
        {
            const auto count = juce::jmin (kChunkSamples, n - start);
            std::copy (left + start, left + start + count, copy);
            runChunk (left + start, copy, count, settings);

            for (int i = 0; i < count; ++i)
                left[start + i] = (left[start + i] + copy[i]) * 0.5f;
        }
    }

    raiseLevels (outputPeak);
}

void ShimmerEngine::runChunk (float*, float*, int, const ShimmerSettings&)
{
    firstChunk = false;
}
