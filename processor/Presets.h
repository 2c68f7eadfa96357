#pragma once

#include "processor/ParameterEdits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace NMBLPresets
{
/** A factory preset: every parameter it does not list goes to its default. */
struct Preset
{
    const char* name;
    std::vector<std::pair<const char*, float>> values; // parameter ID, plain value
    const char* note;
};

/** The fifteen factory presets; a preset's index is its program number. */
const std::vector<Preset>& all();

/** The part of the name before the first " / ", or empty. */
juce::String categoryOf (const Preset& preset);

/** Preset indices in menu order: bare names first, then each category in order of first appearance. */
const std::vector<int>& menuOrder();

/** Sets every parameter but "bypass" to the preset, one gesture per value that changes. */
void apply (const Preset& preset, juce::AudioProcessorValueTreeState& tree);

/** Stores the same values without notifying anyone; the caller announces the edits. */
void write (const Preset& preset, juce::AudioProcessorValueTreeState& tree, nmbl::ParameterEdits& edits);
} // namespace NMBLPresets
