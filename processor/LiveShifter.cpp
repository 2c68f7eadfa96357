#include "processor/LiveShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>

namespace nmbl
{
namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr std::size_t kFifoSamples = 32768;
constexpr std::size_t kPieceSamples = 4096;

// Every pitch scale the product can reach lies within these; shifting a few
// silent blocks at the extremes lets the stretcher size its buffers before
// the audio thread ever calls it.
constexpr double kWarmUpScales[]{1.0, 0.125, 8.0, 0.25, 4.0, 0.5, 2.0, 1.0};
constexpr int kWarmUpBlocksPerScale = 3;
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

    fifo.assign (numChannels, std::vector<float> (kFifoSamples, 0.0f));
    fifoMask = kFifoSamples - 1;
    pieces.assign (numChannels, std::vector<float> (kPieceSamples, 0.0f));
    for (auto& piece : pieces)
        piecePointers.push_back (piece.data());

    build();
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

void LiveShifter::reset()
{
    build();
}

void LiveShifter::build()
{
    stretcher = std::make_unique<Stretcher> (sampleRate, numChannels, bridge, stretcherOptions, 1.0, 1.0);
    stretcher->setMaxProcessSize (kBlockSize);

    std::vector<float> silence (kBlockSize, 0.0f);
    const float* silent[]{silence.data(), silence.data()};

    for (const auto scale : kWarmUpScales)
    {
        stretcher->setPitchScale (scale);
        for (int i = 0; i < kWarmUpBlocksPerScale; ++i)
        {
            stretcher->process (silent, kBlockSize, false);
            for (auto available = stretcher->available(); available > 0; available = stretcher->available())
                stretcher->retrieve (piecePointers.data(),
                                     std::min<std::size_t> ((std::size_t) available, kPieceSamples));
        }
    }

    stretcher->reset();
    stretcher->setPitchScale (pitchScale);
    stretcher->setFormantScale (formantScale);

    for (auto& channel : fifo)
        std::fill (channel.begin(), channel.end(), 0.0f);
    fifoRead = fifoWrite = 0;
    started = false;
}

void LiveShifter::shift (const float* const* input, float* const* output)
{
    stretcher->process (input, kBlockSize, false);

    for (auto available = stretcher->available(); available > 0; available = stretcher->available())
    {
        const auto count =
            stretcher->retrieve (piecePointers.data(), std::min<std::size_t> ((std::size_t) available, kPieceSamples));
        const auto room = kFifoSamples - 1 - (fifoWrite - fifoRead);
        const auto kept = std::min (count, room);

        for (std::size_t ch = 0; ch < numChannels; ++ch)
            for (std::size_t i = 0; i < kept; ++i)
                fifo[ch][(fifoWrite + i) & fifoMask] = pieces[ch][i];

        fifoWrite += kept;

        if (count == 0)
            break;
    }

    const auto held = fifoWrite - fifoRead;
    if (!started && held >= kBlockSize + kStartMargin)
        started = true;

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
