#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

/** The editor's remembered window scale, kept per user in a small settings
    file outside the host's project. */
namespace windowsize
{
/** The scales the settings menu offers. */
inline constexpr std::array<float, 5> scales{0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

inline constexpr float kMinScale = 0.75f;
inline constexpr float kMaxScale = 2.0f;

/** The settings file's options for an application name ("Nimbrel" for the editor). */
juce::PropertiesFile::Options options (const juce::String& applicationName);

/** The remembered scale, 0.75 … 2.0; 1.0 when nothing usable is stored. Reads
    only a regular file of a bounded size, and never writes. */
float load (const juce::String& applicationName);

/** Remembers a scale, limited to 0.75 … 2.0, written at once with four decimals.
    The file keeps only the scale; something other than a regular file in its
    place is left alone. */
void save (const juce::String& applicationName, float scale);

/** One process-wide switch: while false, load gives 1.0 and save writes nothing. */
bool& remembering();
} // namespace windowsize
