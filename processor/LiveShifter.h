#pragma once

#include "processor/HalfBand.h"

#include <cstddef>
#include <cstdint>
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

    A block may also be handed in as it arrives, in pieces (push), and taken
    once whole (pull): the stretcher then does its work hop by hop as the input
    comes, instead of all at once when the block is complete.

    The stretcher's output arrives in uneven pieces, so it passes through a FIFO
    that stays silent after a reset until the block at which a fresh shifter at
    pitch 1 holds one block plus 512 samples (found once, when it is built); a
    block it cannot fill after that is reported to the logger as
    "insufficient data at output" with the wanted and obtained counts.

    Each pitch change costs the stretcher a fraction of a sample of output. To
    keep the delay at every pitch what it is for a fresh shifter at pitch 1,
    the shifter counts what the stretcher has taken and given at every hop and,
    when that balance has moved from a fresh shifter's, stretches time by 0.2 %
    for the few hops that bring it back.

    Above 50 kHz the stretcher runs at a half or a quarter of the rate behind
    half-band filters: its hops keep their length in samples while its
    transforms grow with the rate, so at the full rate it would cost 2.6 times
    as much at 96 kHz and 6 times at 192 kHz as at 48 kHz.

    reset() may rerun the warm-up and allocates nothing; the constructor
    allocates. Call both from the set-up thread. shift(), push() and pull()
    neither allocate nor lock.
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

    /** Back to the state it had when built, with the current scales. Set-up thread only. */
    void reset();

    /** Shifts one block of each channel: push() of the whole block, then pull(). */
    void shift (const float* const* input, float* const* output);

    /** Hands over the next numSamples (at most one block) of each channel. */
    void push (const float* const* input, std::size_t numSamples);

    /** Gives the next block of each channel; call it once a block has been pushed since the last pull. */
    void pull (float* const* output);

    /** How far the stretcher's balance of input and output stands from a fresh shifter's at pitch 1. */
    long getDrift() const { return drift; }

    static constexpr std::size_t kBlockSize = 512;
    static constexpr std::size_t kStartMargin = 512;

    LiveShifter (const LiveShifter&) = delete;
    LiveShifter& operator= (const LiveShifter&) = delete;

private:
    struct Bridge;

    void warmUp();
    void findStart();
    void stretch (std::size_t numSamples);
    void collect();
    void steer();

    std::size_t sampleRate, numChannels;
    std::shared_ptr<Logger> logger;
    std::shared_ptr<Bridge> bridge;
    int stretcherOptions;
    double pitchScale = 1.0, formantScale = 1.0;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;

    // Half-band stages between the host's rate and the stretcher's, one filter per channel and stage.
    int numStages = 0;
    std::vector<HalfBand> downFilters, upFilters;
    std::vector<float> pendingDown;
    std::vector<int> downPhase;

    std::vector<std::vector<float>> fifo, pieces, slowIn;
    std::vector<float*> piecePointers;
    std::vector<const float*> slowPointers;
    std::size_t fifoMask = 0, fifoRead = 0, fifoWrite = 0;
    bool started = false;

    // Pulls since the reset, and the one at which reading starts (0 until found).
    int pulls = 0, startPull = 0;
    bool untouched = false;

    // The stretcher's balance, counted at its own rate, against a fresh shifter's at pitch 1.
    std::int64_t taken = 0, given = 0;
    long referenceBalance = 0, drift = 0;
    bool balanceKnown = false;
    int timeNudge = 0;
};

} // namespace nmbl
