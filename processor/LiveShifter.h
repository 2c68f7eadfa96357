#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace nmbl
{

/** A real-time pitch shifter with the interface of Rubber Band's live shifter
    (fixed blocks in, the same number out), built on RubberBandStretcher in
    real-time mode for Rubber Band versions that lack the live shifter.

    The stretcher's output arrives in uneven pieces, so it passes through a FIFO
    that stays silent after a reset until it holds one block plus 512 samples;
    a block it cannot fill after that is reported to the logger as
    "insufficient data at output" with the wanted and obtained counts.

    reset() rebuilds the stretcher (its own reset does not return it to a fresh
    state) and allocates: call it from the set-up thread only. shift() neither
    allocates nor locks.
*/
class LiveShifter
{
public:
    struct Logger
    {
        virtual void log (const char*) = 0;
        virtual void log (const char*, double) = 0;
        virtual void log (const char*, double, double) = 0;
        virtual ~Logger() = default;
    };

    enum Option
    {
        OptionWindowShort = 0x00000000,
        OptionWindowMedium = 0x00100000,
        OptionFormantShifted = 0x00000000,
        OptionFormantPreserved = 0x01000000,
        OptionChannelsApart = 0x00000000,
        OptionChannelsTogether = 0x10000000
    };

    using Options = int;

    LiveShifter (std::size_t sampleRate, std::size_t channels, std::shared_ptr<Logger> logger, Options options = 0);
    ~LiveShifter();

    /** The fixed number of samples per channel that shift() takes and gives. */
    std::size_t getBlockSize() const;

    void setPitchScale (double scale);
    void setFormantScale (double scale);
    double getPitchScale() const { return pitchScale; }
    double getFormantScale() const { return formantScale; }

    /** Back to a fresh shifter with the current scales. Set-up thread only. */
    void reset();

    /** Shifts one block of each channel. */
    void shift (const float* const* input, float* const* output);

    static constexpr std::size_t kBlockSize = 512;
    static constexpr std::size_t kStartMargin = 512;

    LiveShifter (const LiveShifter&) = delete;
    LiveShifter& operator= (const LiveShifter&) = delete;

private:
    struct Bridge;

    void build();

    std::size_t sampleRate, numChannels;
    std::shared_ptr<Logger> logger;
    std::shared_ptr<Bridge> bridge;
    int stretcherOptions;
    double pitchScale = 1.0, formantScale = 1.0;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;

    std::vector<std::vector<float>> fifo, pieces;
    std::vector<float*> piecePointers;
    std::size_t fifoMask = 0, fifoRead = 0, fifoWrite = 0;
    bool started = false;
};

} // namespace nmbl
