#pragma once

#include "processor/Parameters.h"
#include "processor/RbVoice.h"
#include "processor/effects/Effect.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace nmbl::voicing
{
/** Tank Replace and Bigness for size 0, 0.1, … 1. */
inline constexpr std::array<float, 11> replaceTable{1.0f, 1.0f, 1.0f,   1.0f,   1.0f, 1.0f,
                                                    1.0f, 1.0f, 0.924f, 0.765f, 0.63f};
inline constexpr std::array<float, 11> bignessTable{0.128f, 0.175f, 0.237f, 0.313f, 0.411f, 0.527f,
                                                    0.68f,  0.872f, 1.0f,   1.0f,   1.0f};

/** A table read at size 0 … 1 with linear interpolation; anything else (NaN too) is held to that range. */
float tableValue (const std::array<float, 11>& table, float size);

/** High cut of the reverb for tone 0 … 1: 1 kHz, 8 kHz at the middle, 15 kHz. */
float toneFrequency (float tone);

/** The high cut as the filters get it: held below 0.45 × the sample rate, clear of Nyquist. */
float toneCutoff (float tone, double sampleRate);

/** Low cut of the reverb for tone 0 … 1: 250 Hz down to 60 Hz. */
float lowCutFrequency (float tone);

/** The interval choice in semitones: +12, +7, −12; anything else +12. */
int semitonesFor (int interval);
} // namespace nmbl::voicing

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

    /** Sizes everything, builds a new tank and shifter and ends with reset(). Set-up thread only. */
    void prepare (double newSampleRate, int blockSize, int channels, const ShimmerSettings& settings);

    /** Returns to silence; the next chunk jumps to the settings. Set-up thread only. */
    void reset();

    /** Processes the buffer in place; never allocates or locks. */
    void process (juce::AudioBuffer<float>& buffer, const ShimmerSettings& settings);

    /** Sends one tank parameter when it differs from the last value sent. */
    void setTank (int index, float value);

    static constexpr int kChunkSamples = 512;

    const bool autoLevel;
    const float shimmerOverride;
    const bool rawOutput;
    const int voiceChannels;
    const float detuneOverride;

    /** Running maxima raised by the audio thread and taken with exchange (0) by the editor. */
    std::atomic<float> inputPeak[2]{0.0f, 0.0f}, outputPeak[2]{0.0f, 0.0f};
    std::atomic<float> wetPeak{0.0f}, feedbackPeak{0.0f};

    /** The follower's gain and the input compressor's last gain change, both in dB. */
    std::atomic<float> autoGainDb{0.0f}, compGainReductionDb{0.0f};

    /** Read-only views for tests and tools. */
    const tollmere::effects::Effect* getTank() const { return tank.get(); }
    const nmbl::RbVoice& getVoice() const { return voice; }
    double getSampleRate() const { return sampleRate; }
    float getBloomGain() const { return bloomGain; }
    bool isGateOpen() const { return gateOpen; }
    int getNumChannels() const { return numChannels; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using MultiplicativeRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;
    using Filter = juce::dsp::StateVariableTPTFilter<float>;

    void runChunk (float* left, float* right, int numSamples, const ShimmerSettings& settings);
    void followSample (float x);
    void runBloomGate (int numSamples, const ShimmerSettings& settings);
    void followInterval (int interval);

    double sampleRate = 48000.0;
    int numChannels = 2;
    bool firstChunk = true;
    bool prepared = false;

    std::unique_ptr<tollmere::effects::Effect> tank;
    std::array<float, 6> tankParams{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};

    nmbl::RbVoice voice;
    double targetRatio = 2.0;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> preDelay;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> feedbackDelay;

    juce::dsp::Compressor<float> inputCompressor, feedbackCompressor, limiter;

    Filter feedbackHighPass, feedbackLowPass, dcBlocker, outputHighPass, outputLowPass, levelHighPass;

    juce::dsp::BallisticsFilter<float> bloomFollower;
    juce::dsp::DryWetMixer<float> mixer{64};

    double shortMean = 0.0, shortLength = 0.0, longMean = 0.0, longLength = 0.0, windowSum = 0.0;
    int windowCount = 0;

    bool gateOpen = false;
    int holdCounter = 0;
    float bloomGain = 1.0f;

    int tankCountdown = 0;

    // Samples into the current 512-sample frame of the stream since the reset:
    // chunks never cross a frame, so what happens once per chunk happens at the
    // same places however the host cuts the stream.
    int framePosition = 0;

    Ramp inputGainRamp, outputGainRamp, activeRamp, feedbackRamp, autoGainRamp, replaceRamp, freezeRamp, bignessRamp,
        preDelayRamp;
    MultiplicativeRamp toneRamp{1.0f}, lowCutRamp{1.0f};

    std::array<std::vector<float>, 11> scratch;
    std::array<float, kChunkSamples> freezeCurve{};

    JUCE_DECLARE_NON_COPYABLE (ShimmerEngine)
};
