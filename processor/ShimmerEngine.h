#pragma once

// Placeholder interface: the real engine replaces this file.
#include "processor/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class ShimmerEngine
{
public:
    ShimmerEngine() = default;

    void prepare (double newSampleRate, int blockSize, int channels, const ShimmerSettings& settings)
    {
        juce::ignoreUnused (newSampleRate, blockSize, channels, settings);
        prepared = true;
    }

    void reset() {}

    void process (juce::AudioBuffer<float>& buffer, const ShimmerSettings& settings)
    {
        juce::ignoreUnused (buffer, settings);
    }

    std::atomic<float> inputPeak[2] {}, outputPeak[2] {}, wetPeak { 0.0f }, feedbackPeak { 0.0f };

private:
    bool prepared = false;
};
