// Cost of one second of stereo audio at 48 kHz in 512-sample blocks: the whole
// engine at its default and its most expensive settings, and the pitch voice
// alone as the engine runs it (one channel, one call per chunk). The engine's
// overhead over its shifter is the ratio of the first two to the last.

#include "processor/RbVoice.h"
#include "processor/ShimmerEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSecond = (int) kRate;

juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, kSecond);
    auto seed = 1u;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSecond; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const auto noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
            const auto tone = (float) std::sin (2.0 * M_PI * 440.0 * i / kRate);
            // Phrases with gaps, so the follower and the bloom gate do their work.
            signal.setSample (ch, i, (i / 12000) % 2 == 0 ? 0.2f * tone + 0.05f * noise : 0.0f);
        }
    return signal;
}

ShimmerSettings mostExpensive()
{
    ShimmerSettings s;
    s.shimmer = 1.0f;
    s.size = 1.0f;
    s.bloom = 1.0f;
    s.tone = 1.0f;
    s.mix = 0.5f;
    return s;
}

void runEngine (benchmark::State& state, const ShimmerSettings& settings, bool moving)
{
    ShimmerEngine engine;
    engine.prepare (kRate, kBlock, 2, settings);
    const auto signal = testSignal();
    juce::AudioBuffer<float> block (2, kBlock);
    auto blockIndex = 0;

    for (auto _ : state)
    {
        for (int start = 0; start < kSecond; start += kBlock)
        {
            const auto n = std::min (kBlock, kSecond - start);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, n);

            auto s = settings;
            if (moving)
            {
                // Interval and freeze change every few blocks: ratio glides and tank ramps never rest.
                ++blockIndex;
                s.interval = (blockIndex / 20) % 3;
                s.freeze = (blockIndex / 45) % 2 == 1;
            }

            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            engine.process (view, s);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kSecond);
}

void engineDefaults (benchmark::State& state)
{
    runEngine (state, ShimmerSettings{}, false);
}
void engineMostExpensive (benchmark::State& state)
{
    runEngine (state, mostExpensive(), false);
}
void engineMostExpensiveMoving (benchmark::State& state)
{
    runEngine (state, mostExpensive(), true);
}

void voiceAlone (benchmark::State& state)
{
    nmbl::RbVoice voice;
    voice.prepare (kRate, 1, false);
    voice.requestedRatio = 2.0;
    const auto signal = testSignal();
    std::vector<float> out (kBlock);

    for (auto _ : state)
    {
        for (int start = 0; start < kSecond; start += kBlock)
        {
            const auto n = std::min (kBlock, kSecond - start);
            const float* in[]{signal.getReadPointer (0) + start};
            float* o[]{out.data()};
            voice.process (in, o, n);
        }
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * kSecond);
}
} // namespace

BENCHMARK (voiceAlone)->Unit (benchmark::kMillisecond);
BENCHMARK (engineDefaults)->Unit (benchmark::kMillisecond);
BENCHMARK (engineMostExpensive)->Unit (benchmark::kMillisecond);
BENCHMARK (engineMostExpensiveMoving)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
