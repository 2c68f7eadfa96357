#pragma once

#include "processor/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <array>
#include <vector>

/** The whole signal path: input gain, automatic level, bloom gate, pre-delay,
    the reverb tank with its pitch-shifted feedback loop, the output stage and
    the dry/wet mix with the bypass crossfade. Works on chunks of at most 512
    samples whatever the host's block size.
*/
class ShimmerEngine
{
public:
    /** Voicing switches used by tests and tools; the product uses the defaults. */
    struct Options
    {
        bool autoLevel = true;
        float shimmerOverride = -1.0f;
        bool rawOutput = false;
        int voiceChannels = 1;
        float detuneOverride = -1.0f;
    };

    ShimmerEngine();
    explicit ShimmerEngine (const Options& options);
    ~ShimmerEngine();

    /** Sizes everything and ends with reset(); set-up thread only. */
    void prepare (double newSampleRate, int blockSize, int channels, const ShimmerSettings& settings);

    /** Returns to silence; the next chunk jumps to the settings. Set-up thread only. */
    void reset();

    /** Processes the buffer in place; never allocates or locks. */
    void process (juce::AudioBuffer<float>& buffer, const ShimmerSettings& settings);

    static constexpr int kChunkSamples = 512;

    const bool autoLevel;
    const float shimmerOverride;
    const bool rawOutput;
    const int voiceChannels;
    const float detuneOverride;

    /** Running maxima raised by the audio thread and taken with exchange (0) by the editor. */
    std::atomic<float> inputPeak[2] { 0.0f, 0.0f }, outputPeak[2] { 0.0f, 0.0f };
    std::atomic<float> wetPeak { 0.0f }, feedbackPeak { 0.0f };

    /** The follower's gain and the input compressor's last gain change, both in dB. */
    std::atomic<float> autoGainDb { 0.0f }, compGainReductionDb { 0.0f };

private:
    void runChunk (float* left, float* right, int numSamples, const ShimmerSettings& settings);

    double sampleRate = 48000.0;
    int numChannels = 2;
    bool firstChunk = true;
    bool prepared = false;

    std::array<std::vector<float>, 11> scratch;

    JUCE_DECLARE_NON_COPYABLE (ShimmerEngine)
};
