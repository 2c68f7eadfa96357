// What a live host sees: the whole engine (stereo noise, default settings) run
// for 20 s of audio in the host's block size, each block timed on its own. A
// block is late when it takes longer than the audio it carries lasts; the
// counters give the mean, the 99th percentile and the worst block against
// that budget, and how many blocks went over it. Where blocks are shorter
// than the voice's hop, the blocks that complete a stretcher hop stand far above
// the rest: hop_ms is their mean less the median block's, the hop's own cost.
// A second family times a prepare, which a host repeats on every rate or
// buffer change.

#include "processor/ShimmerEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int kRunSeconds = 20;

juce::AudioBuffer<float> stereoNoise (int numSamples)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    auto seed = 7u;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            noise.setSample (ch, i, 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f));
        }
    return noise;
}

void hostBlocks (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto second = (int) rate;
    const auto numBlocks = kRunSeconds * second / blockSize;
    const auto budgetMs = 1000.0 * blockSize / rate;

    const auto noise = stereoNoise (second);
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<double> times ((size_t) numBlocks);

    for (auto _ : state)
    {
        state.PauseTiming();
        ShimmerEngine engine;
        engine.prepare (rate, blockSize, 2, ShimmerSettings{});
        state.ResumeTiming();

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto start = (b * blockSize) % second;
            const auto n = std::min (blockSize, second - start);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, start, n);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);

            const auto begin = std::chrono::steady_clock::now();
            engine.process (view, ShimmerSettings{});
            const auto end = std::chrono::steady_clock::now();
            times[(size_t) b] = std::chrono::duration<double, std::milli> (end - begin).count();
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    auto sum = 0.0;
    for (const auto t : sorted)
        sum += t;

    const auto p99 = sorted[(size_t) (0.99 * (double) (sorted.size() - 1))];
    const auto late = sorted.end() - std::upper_bound (sorted.begin(), sorted.end(), budgetMs);

    const auto median = sorted[sorted.size() / 2];
    const auto firstHop = std::upper_bound (sorted.begin(), sorted.end(), 4.0 * median);
    auto hopSum = 0.0;
    for (auto t = firstHop; t != sorted.end(); ++t)
        hopSum += *t;
    const auto hops = sorted.end() - firstHop;

    state.counters["budget_ms"] = budgetMs;
    state.counters["mean_ms"] = sum / (double) sorted.size();
    state.counters["p99_ms"] = p99;
    state.counters["worst_ms"] = sorted.back();
    state.counters["p99_of_budget"] = p99 / budgetMs;
    state.counters["worst_of_budget"] = sorted.back() / budgetMs;
    state.counters["late_blocks"] = (double) late;
    state.counters["hop_blocks"] = (double) hops;
    state.counters["hop_ms"] = hops > 0 ? hopSum / (double) hops - median : 0.0;
    state.counters["blocks"] = (double) sorted.size();
    state.counters["cpu_share"] = sum / (1000.0 * kRunSeconds);
}

void prepareEngine (benchmark::State& state)
{
    const auto rate = (double) state.range (0);

    // The first prepare at a rate also measures the voice's delay, once per process: leave it out.
    {
        ShimmerEngine first;
        first.prepare (rate, 512, 2, ShimmerSettings{});
    }

    for (auto _ : state)
    {
        ShimmerEngine engine;
        engine.prepare (rate, 512, 2, ShimmerSettings{});
        benchmark::DoNotOptimize (&engine);
    }
}
} // namespace

BENCHMARK (hostBlocks)
    ->ArgNames ({"rate", "block"})
    ->ArgsProduct ({{44100, 48000, 96000, 192000}, {16, 32, 64, 128, 256, 512}})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (prepareEngine)->ArgName ("rate")->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
