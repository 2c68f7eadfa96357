/*
 * Helpers shared by the engine tests: a fixed 48 kHz rate, a stereo pair of float vectors,
 * deterministic test signals, block-wise rendering with per-block settings, and energy measures
 * with a dB conversion. Signal builders assume kRate, and each measure takes a sample range so
 * that two renders can be compared over the same window.
 */
#pragma once

#include "processor/ShimmerEngine.h"

#include <cmath>
#include <vector>

namespace nmbl::test
{
inline constexpr double kRate = 48000.0;

inline ShimmerSettings defaultSettings()
{
    return ShimmerSettings{};
}

/** Stereo signal of numSamples per channel. */
struct Stereo
{
    explicit Stereo (int numSamples)
        : left ((size_t) numSamples)
        , right ((size_t) numSamples)
    {
    }

    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

// The sine runs for burstSamples and is followed by silence, so burstSamples must not exceed
// totalSamples.
inline Stereo toneBurst (double frequency, int burstSamples, int totalSamples, float amplitude = 0.3f)
{
    Stereo s (totalSamples);
    for (int i = 0; i < burstSamples; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / kRate);
    return s;
}

inline Stereo noise (int numSamples, float amplitude, std::uint32_t seed = 1)
{
    Stereo s (numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // A linear congruential step that wraps modulo 2^32 through unsigned arithmetic. The top
        // 24 bits scaled by 2^23 land in [-1, 1). Left and right take alternate draws, and a given
        // seed always gives the same signal.
        seed = seed * 1664525u + 1013904223u;
        s.left[(size_t) i] = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[(size_t) i] = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

/** Runs the signal through the engine in blocks of blockSize, in place. */
template <typename SettingsAt>
void renderEach (ShimmerEngine& engine, Stereo& s, int blockSize, SettingsAt&& settingsAt)
{
    for (int start = 0; start < s.size(); start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of blockSize.
        const auto n = std::min (blockSize, s.size() - start);
        float* channels[]{s.left.data() + start, s.right.data() + start};
        juce::AudioBuffer<float> buffer (channels, 2, n);
        engine.process (buffer, settingsAt (start));
    }
}

inline void render (ShimmerEngine& engine, Stereo& s, int blockSize, const ShimmerSettings& settings)
{
    renderEach (engine, s, blockSize, [&] (int) { return settings; });
}

/** Energy of a frequency over a range (Goertzel). */
inline double energyAt (const std::vector<float>& x, double frequency, int from, int to, double rate = kRate)
{
    // The Goertzel recurrence at one frequency, which need not fall on a DFT bin. It returns the
    // squared magnitude, unnormalised, so only ratios over equal ranges compare.
    const auto w = 2.0 * M_PI * frequency / rate;
    const auto coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = from; i < to; ++i)
    {
        const auto s0 = x[(size_t) i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

/** Energy within half a semitone of a frequency over a range (Hann-windowed
    DFT bins): unlike a single bin, it does not swing with where the partials
    of a feedback loop happen to fall. */
inline double bandEnergy (const std::vector<float>& x, double frequency, int from, int to, double rate = kRate)
{
    const auto n = to - from;
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = (0.5 - 0.5 * std::cos (2.0 * M_PI * i / n)) * x[(size_t) (from + i)];

    auto sum = 0.0;
    // The bins within half a semitone each side: for 880 Hz over 48000 samples at 48 kHz, bins 855
    // to 906.
    const auto highest = frequency * std::pow (2.0, 0.5 / 12.0) * n / rate;
    for (auto bin = std::ceil (frequency * std::pow (2.0, -0.5 / 12.0) * n / rate); bin <= highest; bin += 1.0)
    {
        const auto coefficient = 2.0 * std::cos (2.0 * M_PI * bin / n);
        double s1 = 0.0, s2 = 0.0;
        for (const auto sample : windowed)
        {
            const auto s0 = sample + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        sum += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return sum;
}

// A plain sum of squares, accumulated in double.
inline double energy (const std::vector<float>& x, int from, int to)
{
    auto sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}

// A power ratio in dB: 100 gives 20 dB, and a ratio of 0 gives minus infinity.
inline double decibels (double ratio)
{
    return 10.0 * std::log10 (ratio);
}
} // namespace nmbl::test
