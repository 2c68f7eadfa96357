#include "processor/LiveShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace nmbl
{
namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr std::size_t kFifoSamples = 32768;
constexpr std::size_t kPieceSamples = 4096;

// Every pitch scale the product can reach lies within these; shifting a few
// silent blocks at the extremes lets the stretcher size its buffers before
// the audio thread ever calls it. Run again before a reset, the same blocks
// also wipe out what the stretcher's own reset leaves of its history.
constexpr double kWarmUpScales[]{1.0, 0.125, 8.0, 0.25, 4.0, 0.5, 2.0, 1.0};
constexpr int kWarmUpBlocksPerScale = 3;

// 0.2 % longer or shorter: about a sample per hop, far below anything heard.
constexpr double kTimeNudge = 0.002;

// The stretcher rounds each hop to whole samples: one either way is not drift.
constexpr long kDriftTolerance = 1;

// The rate is halved while it stays at or above the common 44.1 and 48 kHz.
constexpr std::size_t kLowestStretcherRate = 44000;
constexpr int kMostStages = 3;

int stagesFor (std::size_t rate)
{
    auto stages = 0;
    while (stages < kMostStages && (rate >> (stages + 1)) >= kLowestStretcherRate)
        ++stages;
    return stages;
}
} // namespace

/** Hands the stretcher's own messages on to the shifter's logger. */
struct LiveShifter::Bridge : Stretcher::Logger
{
    explicit Bridge (std::shared_ptr<LiveShifter::Logger> target)
        : to (std::move (target))
    {
    }

    void log (const char* message) override
    {
        if (to != nullptr)
            to->log (message);
    }

    void log (const char* message, double a) override
    {
        if (to != nullptr)
            to->log (message, a);
    }

    void log (const char* message, double a, double b) override
    {
        if (to != nullptr)
            to->log (message, a, b);
    }

    std::shared_ptr<LiveShifter::Logger> to;
};

LiveShifter::LiveShifter (std::size_t rate, std::size_t channels, std::shared_ptr<Logger> log, Options options)
    : sampleRate (std::max<std::size_t> (rate, 1))
    , numChannels (std::clamp<std::size_t> (channels, 1, 2))
    , logger (std::move (log))
    , bridge (std::make_shared<Bridge> (logger))
{
    // Rubber Band 3's finer engine knows only standard and short windows; short
    // is the one that keeps the delay near a live shifter's at either setting.
    stretcherOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort |
                       Stretcher::OptionPitchHighConsistency | Stretcher::OptionThreadingNever;

    if ((options & OptionFormantPreserved) != 0)
        stretcherOptions |= Stretcher::OptionFormantPreserved;
    if ((options & OptionChannelsTogether) != 0)
        stretcherOptions |= Stretcher::OptionChannelsTogether;

    numStages = stagesFor (sampleRate);
    const auto filters = (std::size_t) numStages * numChannels;
    downFilters.resize (filters);
    upFilters.resize (filters);
    pendingDown.assign (filters, 0.0f);
    downPhase.assign ((std::size_t) numStages, 0);

    fifo.assign (numChannels, std::vector<float> (kFifoSamples, 0.0f));
    fifoMask = kFifoSamples - 1;
    pieces.assign (numChannels, std::vector<float> (kPieceSamples, 0.0f));
    for (auto& piece : pieces)
        piecePointers.push_back (piece.data());
    slowIn.assign (numChannels, std::vector<float> (kBlockSize, 0.0f));
    slowPointers.assign (numChannels, nullptr);

    stretcher = std::make_unique<Stretcher> (std::max<std::size_t> (sampleRate >> numStages, 1), numChannels, bridge,
                                             stretcherOptions, 1.0, 1.0);
    stretcher->setMaxProcessSize (kBlockSize);

    reset();
    findStart();
}

void LiveShifter::findStart()
{
    // Where a fresh shifter at pitch 1 first holds a block and the margin, and
    // its balance there. Every start keeps both: at a pitch that moves from the
    // first hops on, the stretcher gives a little more or less at first, and
    // starting on what the FIFO holds would move the delay by a whole block.
    std::vector<float> silence (kBlockSize, 0.0f), out (kBlockSize);
    const std::vector<const float*> in (numChannels, silence.data());
    const std::vector<float*> outs (numChannels, out.data());

    while (!started)
    {
        push (in.data(), kBlockSize);
        pull (outs.data());
    }

    startPull = pulls;

    // Only silence at pitch 1 went through, as at the end of the warm-up: the
    // stretcher's own reset is enough to clear it.
    untouched = true;
    reset();
}

LiveShifter::~LiveShifter() = default;

std::size_t LiveShifter::getBlockSize() const
{
    return kBlockSize;
}

void LiveShifter::setPitchScale (double scale)
{
    pitchScale = scale;
    stretcher->setPitchScale (scale);
}

void LiveShifter::setFormantScale (double scale)
{
    formantScale = scale;
    stretcher->setFormantScale (scale);
}

void LiveShifter::warmUp()
{
    for (auto& channel : slowIn)
        std::fill (channel.begin(), channel.end(), 0.0f);
    for (std::size_t ch = 0; ch < numChannels; ++ch)
        slowPointers[ch] = slowIn[ch].data();

    for (const auto scale : kWarmUpScales)
    {
        stretcher->setPitchScale (scale);
        for (int i = 0; i < kWarmUpBlocksPerScale; ++i)
        {
            stretcher->process (slowPointers.data(), kBlockSize, false);
            for (auto available = stretcher->available(); available > 0; available = stretcher->available())
                stretcher->retrieve (piecePointers.data(),
                                     std::min<std::size_t> ((std::size_t) available, kPieceSamples));
        }
    }
}

void LiveShifter::reset()
{
    // The stretcher's own reset keeps traces of the pitches it has played;
    // after the warm-up blocks it is the same whatever came before.
    stretcher->setTimeRatio (1.0);
    if (!untouched)
        warmUp();

    stretcher->reset();
    stretcher->setPitchScale (pitchScale);
    stretcher->setFormantScale (formantScale);

    for (auto* filters : {&downFilters, &upFilters})
        for (auto& filter : *filters)
            filter.reset();
    std::fill (pendingDown.begin(), pendingDown.end(), 0.0f);
    std::fill (downPhase.begin(), downPhase.end(), 0);

    for (auto& channel : fifo)
        std::fill (channel.begin(), channel.end(), 0.0f);
    fifoRead = fifoWrite = 0;
    started = false;
    pulls = 0;

    taken = given = 0;
    drift = 0;
    balanceKnown = startPull > 0;
    timeNudge = 0;
    untouched = true;
}

void LiveShifter::shift (const float* const* input, float* const* output)
{
    push (input, kBlockSize);
    pull (output);
}

void LiveShifter::push (const float* const* input, std::size_t numSamples)
{
    untouched = false;

    // Down to the stretcher's rate: each stage gives one sample for every two it takes.
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min (numSamples, kBlockSize); ++i)
    {
        std::array<float, 2> value{input[0][i], numChannels > 1 ? input[1][i] : 0.0f};
        auto reached = true;

        for (std::size_t s = 0; s < (std::size_t) numStages && reached; ++s)
        {
            const auto first = s * numChannels;
            if (downPhase[s] == 0)
            {
                for (std::size_t ch = 0; ch < numChannels; ++ch)
                    pendingDown[first + ch] = value[ch];
                reached = false;
            }
            else
            {
                for (std::size_t ch = 0; ch < numChannels; ++ch)
                    value[ch] = downFilters[first + ch].down (pendingDown[first + ch], value[ch]);
            }
            downPhase[s] ^= 1;
        }

        if (reached)
        {
            for (std::size_t ch = 0; ch < numChannels; ++ch)
                slowIn[ch][count] = value[ch];
            ++count;
        }
    }

    stretch (count);
}

void LiveShifter::stretch (std::size_t numSamples)
{
    for (std::size_t done = 0; done < numSamples;)
    {
        // Never more than the stretcher asks for: a hop then ends a call, where its balance can be read.
        const auto required = stretcher->getSamplesRequired();
        const auto count = required > 0 ? std::min (numSamples - done, required) : numSamples - done;

        for (std::size_t ch = 0; ch < numChannels; ++ch)
            slowPointers[ch] = slowIn[ch].data() + done;
        stretcher->process (slowPointers.data(), count, false);
        taken += (std::int64_t) count;
        done += count;

        collect();
        if (count == required)
            steer();
    }
}

void LiveShifter::collect()
{
    const auto factor = (std::size_t) 1 << numStages;

    for (auto available = stretcher->available(); available > 0; available = stretcher->available())
    {
        const auto count =
            stretcher->retrieve (piecePointers.data(), std::min<std::size_t> ((std::size_t) available, kPieceSamples));
        given += (std::int64_t) count;

        const auto room = kFifoSamples - 1 - (fifoWrite - fifoRead);
        const auto kept = std::min (count, room / factor);

        for (std::size_t ch = 0; ch < numChannels; ++ch)
        {
            for (std::size_t i = 0; i < kept; ++i)
            {
                // Up to the host's rate: each stage gives two samples for every one it takes.
                std::array<float, (std::size_t) 1 << kMostStages> from{}, to{};
                from[0] = pieces[ch][i];
                auto n = (std::size_t) 1;
                for (auto s = numStages - 1; s >= 0; --s)
                {
                    auto& filter = upFilters[(std::size_t) s * numChannels + ch];
                    for (std::size_t k = 0; k < n; ++k)
                        filter.up (from[k], to[2 * k], to[2 * k + 1]);
                    n *= 2;
                    std::swap (from, to);
                }

                for (std::size_t k = 0; k < factor; ++k)
                    fifo[ch][(fifoWrite + i * factor + k) & fifoMask] = from[k];
            }
        }

        fifoWrite += kept * factor;

        if (count == 0)
            break;
    }
}

void LiveShifter::steer()
{
    // Right after a hop, what the stretcher has taken less what it has given,
    // plus what it needs for the next hop, stays put whatever the pitch: a
    // change is output lost (or gained) for good.
    const auto balance = (long) (taken - given) + (long) stretcher->getSamplesRequired();
    if (!balanceKnown)
    {
        referenceBalance = balance;
        balanceKnown = true;
    }
    drift = balance - referenceBalance;

    auto nudge = timeNudge;
    if (std::abs (drift) > kDriftTolerance)
        nudge = drift > 0 ? 1 : -1;
    else if (drift * timeNudge <= 0)
        nudge = 0;

    if (nudge != timeNudge)
    {
        timeNudge = nudge;
        stretcher->setTimeRatio (1.0 + kTimeNudge * nudge);
    }
}

void LiveShifter::pull (float* const* output)
{
    // The stretcher gives its output a hop at a time, and at a lower rate a
    // hop is longer in the host's samples: the margin grows with it.
    const auto margin = kStartMargin << numStages;
    const auto held = fifoWrite - fifoRead;
    if (!started)
    {
        ++pulls;
        started = startPull > 0 ? pulls >= startPull : held >= kBlockSize + margin;
    }

    const auto take = started ? std::min (held, kBlockSize) : 0;

    for (std::size_t ch = 0; ch < numChannels; ++ch)
    {
        for (std::size_t i = 0; i < take; ++i)
            output[ch][i] = fifo[ch][(fifoRead + i) & fifoMask];
        std::fill (output[ch] + take, output[ch] + kBlockSize, 0.0f);
    }

    fifoRead += take;

    if (started && take < kBlockSize && logger != nullptr)
        logger->log ("LiveShifter::shift: insufficient data at output", (double) kBlockSize, (double) take);
}

} // namespace nmbl
