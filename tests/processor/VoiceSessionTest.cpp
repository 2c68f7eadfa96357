// The pitch voice over a long session: a host automating the Interval for
// minutes must never make the voice hand out short blocks or gaps, and the
// delay at each interval must stay what it was at the start.

#include "processor/RbVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using nmbl::RbVoice;

namespace
{
constexpr double kRate = 48000.0;

const double kIntervalRatios[]{2.0, RbVoice::quantise (std::pow (2.0, 7.0 / 12.0)), 0.5};

/** Runs the voice in 128-sample host blocks, counting the samples since its reset. */
struct Host
{
    explicit Host (RbVoice& v)
        : voice (v)
    {
    }

    void run (const float* in, float* out, int numSamples)
    {
        for (int start = 0; start < numSamples; start += 128)
        {
            const auto n = std::min (128, numSamples - start);
            const float* i[]{in + start};
            float* o[]{out + start};
            voice.process (i, o, n);
        }
        position += numSamples;
    }

    void silence (int numSamples)
    {
        std::vector<float> in ((size_t) numSamples, 0.0f), out (in.size());
        run (in.data(), out.data(), numSamples);
    }

    RbVoice& voice;
    long position = 0;
};

/** The voice's delay at a ratio: from the centre of a 1 kHz tone burst's
    energy to the centre of its answer's. A shifter answers a burst a little
    differently depending on where its hops fall, so this is the mean over
    eight places of the burst within the voice's blocks. */
double delayAt (Host& host, double ratio)
{
    constexpr int kBurst = 4096, kListen = 16384;
    std::vector<float> in ((size_t) (kBurst + kListen), 0.0f), out (in.size());
    auto burstCentre = 0.0, burstEnergy = 0.0;
    for (int n = 0; n < kBurst; ++n)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * M_PI * n / kBurst);
        in[(size_t) n] = (float) (0.5 * window * std::sin (2.0 * M_PI * 1000.0 * n / kRate));
        const auto e = (double) in[(size_t) n] * in[(size_t) n];
        burstEnergy += e;
        burstCentre += e * n;
    }
    burstCentre /= burstEnergy;

    host.voice.requestedRatio = ratio;
    host.silence (48 * 512);

    auto sum = 0.0;
    const auto blockSize = host.voice.blockSize;
    for (int place = 0; place < 8; ++place)
    {
        const auto offset = place * blockSize / 8;
        host.silence ((int) ((offset - host.position % blockSize + blockSize) % blockSize));
        host.run (in.data(), out.data(), (int) in.size());

        auto energy = 0.0, centre = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
        {
            const auto e = (double) out[n] * out[n];
            energy += e;
            centre += e * (double) n;
        }
        sum += centre / energy - burstCentre;
    }
    return sum / 8.0;
}

std::vector<double> delaysPerInterval (Host& host)
{
    std::vector<double> delays;
    for (const auto ratio : {1.0, kIntervalRatios[0], kIntervalRatios[1], kIntervalRatios[2]})
        delays.push_back (delayAt (host, ratio));
    return delays;
}
} // namespace

TEST (VoiceSession, IntervalAutomationForMinutesKeepsBlocksWholeAndTheDelayFixed)
{
    RbVoice voice;
    voice.prepare (kRate, 1, false);
    Host host (voice);
    const auto before = delaysPerInterval (host);

    // A host automating the Interval: a new value every 180 to 210 ms, for
    // 2400 changes (about eight minutes), in 128-sample host blocks.
    constexpr int kHostBlock = 128;
    constexpr int kChanges = 2400;
    std::vector<float> in ((size_t) kHostBlock), out ((size_t) kHostBlock);

    auto seed = 12345u;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };

    // The output still carries the silence of the measurement for the voice's delay.
    const auto sessionStart = host.position + voice.measuredDelay;

    auto shortBlocks = 0, gaps = 0;
    auto zeroRun = 0;
    auto largestDrift = 0L;
    for (int change = 0; change < kChanges; ++change)
    {
        voice.requestedRatio = kIntervalRatios[next() % 3];
        const auto hold = (int) (kRate * (0.18 + 0.03 * (double) (next() % 1000) / 1000.0)) / kHostBlock;

        for (int b = 0; b < hold; ++b)
        {
            for (auto& x : in)
                x = 0.25f * ((float) next() / 8388608.0f - 1.0f);

            host.run (in.data(), out.data(), kHostBlock);
            if (voice.getLogger()->gotAtOutput >= 0)
                ++shortBlocks;
            largestDrift = std::max (largestDrift, std::abs (voice.getShifterDrift()));

            // Noise in gives noise out: two zeros in a row are a hole in the output.
            for (int n = 0; n < kHostBlock; ++n)
            {
                zeroRun = out[(size_t) n] == 0.0f ? zeroRun + 1 : 0;
                if (zeroRun == 2 && host.position - kHostBlock + n >= sessionStart)
                    ++gaps;
            }
        }
    }

    EXPECT_EQ (shortBlocks, 0);
    EXPECT_EQ (gaps, 0);

    EXPECT_LE (largestDrift, 3);

    // Unison is measured to the sample (and may move by the one sample the
    // shifter lets pass); a shifted burst comes out a little differently
    // wherever the hops fall, most of all an octave down.
    const double tolerance[]{1.5, 8.0, 8.0, 30.0};
    const auto after = delaysPerInterval (host);
    for (size_t n = 0; n < before.size(); ++n)
        EXPECT_NEAR (after[n], before[n], tolerance[n]) << "ratio " << (n == 0 ? 1.0 : kIntervalRatios[n - 1]);
}

TEST (VoiceSession, DelayAtEachIntervalFromAFreshVoice)
{
    // Unison as measured when the voice is prepared; the others as the shifter
    // has always given them (within how much a burst's answer wanders).
    struct Case
    {
        double ratio, delay, tolerance;
    };
    const Case cases[]{{1.0, 3845.0, 1.0},
                       {kIntervalRatios[0], 3205.0, 8.0},
                       {kIntervalRatios[1], 3422.0, 8.0},
                       {kIntervalRatios[2], 5322.0, 20.0}};

    for (const auto& c : cases)
    {
        RbVoice voice;
        voice.prepare (kRate, 1, false);
        Host host (voice);
        EXPECT_EQ (voice.measuredDelay, 3845);
        EXPECT_NEAR (delayAt (host, c.ratio), c.delay, c.tolerance) << "ratio " << c.ratio;
    }
}

TEST (VoiceSession, AVoiceStartingUnderAutomationKeepsAFreshVoicesDelay)
{
    // From its first block on, the Interval moves every 10 to 210 ms; a while
    // later, back at unison, a click takes as long as through a fresh voice,
    // less what the drift counter reports (counted at the stretcher's rate,
    // 48 kHz at these rates).
    for (const auto rate : {96000.0, 192000.0})
    {
        const auto clickDelay = [rate] (Host& host)
        {
            host.voice.requestedRatio = 1.0;
            host.silence (64 * 512);
            std::vector<float> in ((size_t) (rate * 0.2), 0.0f), out (in.size());
            in[1000] = 1.0f;
            host.run (in.data(), out.data(), (int) in.size());
            const auto peak = std::max_element (out.begin(), out.end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            return (double) (peak - out.begin() - 1000);
        };

        RbVoice fresh;
        fresh.prepare (rate, 1, false);
        Host freshHost (fresh);
        const auto freshDelay = clickDelay (freshHost);

        for (const auto start : {1u, 4u, 5u})
        {
            RbVoice voice;
            voice.prepare (rate, 1, false);
            Host host (voice);

            auto seed = start;
            const auto next = [&seed]
            {
                seed = seed * 1664525u + 1013904223u;
                return seed >> 8;
            };
            std::vector<float> in (128), out (128);
            for (int change = 0; change < 20; ++change)
            {
                voice.requestedRatio = kIntervalRatios[next() % 3];
                const auto hold = (int) (rate * (0.01 + 0.2 * (double) (next() % 1000) / 1000.0)) / 128;
                for (int b = 0; b < hold; ++b)
                {
                    for (auto& x : in)
                        x = 0.25f * ((float) next() / 8388608.0f - 1.0f);
                    host.run (in.data(), out.data(), 128);
                }
            }

            const auto delay = clickDelay (host);
            const auto drift = voice.getShifterDrift();
            EXPECT_LE (std::abs (drift), 1) << rate << ", seed " << start;
            EXPECT_NEAR (delay, freshDelay - (rate / 48000.0) * (double) drift, 1.0) << rate << ", seed " << start;
        }
    }
}
