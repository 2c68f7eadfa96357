#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Every parameter value the engine needs for one block, copied from the
    parameters so the audio path reads each value once. */
struct ShimmerSettings
{
    float shimmer = 0.4f;
    float size = 0.6f;
    float bloom = 0.0f;
    float tone = 0.55f;
    int interval = 0;
    bool freeze = false;
    float mix = 0.4f;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    bool bypass = false;
};

namespace nmbl::voicing
{
inline constexpr float defaultShimmer = 0.4f;
inline constexpr float defaultSize = 0.6f;
inline constexpr float defaultBloom = 0.0f;
inline constexpr float defaultTone = 0.55f;
inline constexpr int defaultInterval = 0;
inline constexpr float defaultMix = 0.4f;

/** "OCTAVE", "FIFTH", "LOW": the interval choice, built once. */
const juce::StringArray& intervalNames();
} // namespace nmbl::voicing

namespace NMBLParams
{
inline constexpr int numParameters = 10;

/** Parameter IDs in layout order; the same order as ShimmerSettings and nmbl::Snapshot. */
inline constexpr std::array<const char*, numParameters> ids {
    "shimmer", "size", "bloom", "tone", "interval", "freeze", "mix", "input", "output", "bypass"
};

/** The ten host parameters in layout order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** Caption under the SHIMMER knob for a plain value 0 … 1. */
juce::String shimmerName (float value);

/** Decay time under the SIZE knob. */
juce::String sizeText (float value);

/** Fade-in time under the BLOOM knob, or "OFF". */
juce::String bloomText (float value);

/** High-cut frequency under the TONE knob. */
juce::String toneText (float value);

/** The interval choice as semitones, e.g. "+12 ST". */
juce::String intervalText (int index);

/** Builds the per-block settings from the parameters (layout order). Lock-free. */
ShimmerSettings settingsFrom (const std::array<const juce::RangedAudioParameter*, numParameters>& parameters);
} // namespace NMBLParams
