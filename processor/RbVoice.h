#pragma once

#include "processor/LiveShifter.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace nmbl
{

/** The pitch shifter of the feedback loop: a fixed-block live shifter behind
    FIFOs that take and give any number of samples, with the ratio glided at
    most 1.5 semitones per block and steered by the shifter's own delay.
*/
class RbVoice
{
public:
    /** The one place that names the shifter type. */
    using Shifter = LiveShifter;

    /** Prints nothing; counts errors and records the shifter's output shortfall. */
    struct QuietLogger : Shifter::Logger
    {
        void log (const char* message) override;
        void log (const char* message, double a) override;
        void log (const char* message, double a, double b) override;

        std::atomic<int> errorCount{0};
        int gotAtOutput = -1;
    };

    RbVoice();
    ~RbVoice();

    /** Builds the shifter (which warms itself up) and finds its delay (measured once per process). */
    void prepare (double newSampleRate, int channels, bool useShortWindow);

    /** Back to silence at ratio 1; the delay stays known. */
    void reset();

    /** Takes numSamples of each channel and gives as many, shifted and delayed. */
    void process (const float* const* input, float* const* output, int numSamples);

    /** Ratio limited to 0.125 … 8 on a grid of 1/8192. */
    static double quantise (double ratio);

    /** How many times the delay has been measured in this process. */
    static int measurementCount();

    double requestedRatio = 1.0;
    double formantScale = 1.0;
    double appliedRatio = 1.0;
    int blockSize = 0;
    int measuredDelay = 0;
    int lag = 0;

    const QuietLogger* getLogger() const { return logger.get(); }

    /** How many samples the shifter's delay stands from where it stood after the reset; for tests. */
    long getShifterDrift() const { return shifter != nullptr ? shifter->getDrift() : 0; }

    RbVoice (const RbVoice&) = delete;
    RbVoice& operator= (const RbVoice&) = delete;

private:
    int measureDelay();
    void startBlock();
    void finishBlock();
    void feedShifter();

    std::unique_ptr<Shifter> shifter;
    std::shared_ptr<QuietLogger> logger;

    std::array<std::vector<float>, 2> inRing, outRing, inBlock, outBlock;
    int ringMask = 0;

    double sampleRate = 48000.0;
    int numChannels = 1;
    bool shortWindow = false;

    int feedStep = 1;
    bool untouched = false;

    int inRead = 0, inWrite = 0, outRead = 0, outWrite = 0;
    int repairStart = 0, repairLength = 0;

    // The requests of the last blocks, enough of them to reach back the shifter's delay.
    static constexpr int kShortestHistory = 32;
    std::vector<double> history = std::vector<double> (kShortestHistory, 1.0);
    int historyIndex = 0;
};

} // namespace nmbl
