/*
 * Holds the factory presets, each with a name, a sparse list of parameter ids with plain values,
 * and a description. write sends every listed parameter to its value and every other one except
 * bypass to its default. menuOrder groups the presets by their "Category / Name" prefix, with
 * uncategorised ones first. write collects only values that actually change into the edits, and
 * apply announces them directly.
 */
#include "processor/Presets.h"

#include <cmath>

namespace NMBLPresets
{
const std::vector<Preset>& all()
{
    // Built on first use. The position in this vector is the program number, so order matters:
    // "Init" at 0 is the reset target and the fallback program. Values are plain, converted in
    // write, so interval 1.0 is the second choice.
    static const std::vector<Preset> presets {
        { "Init", {}, "Every parameter at its default." },
        { "Pad / Atmosphere Pad",
          { { "shimmer", 0.7f }, { "size", 0.9f }, { "bloom", 0.6f }, { "mix", 0.6f } },
          "A wide, slowly blooming bed for sustained chords." },
        { "Pad / Slow Swell Pad",
          { { "shimmer", 0.5f }, { "size", 0.8f }, { "bloom", 1.0f }, { "mix", 0.5f } },
          "Every phrase swells in over two seconds." },
        { "Pad / Fifth Pad",
          { { "interval", 1.0f }, { "shimmer", 0.65f }, { "size", 0.85f }, { "bloom", 0.5f }, { "mix", 0.55f } },
          "Climbs in fifths for an open, organ-like pad." },
        { "Guitar / Anthem Guitar",
          { { "shimmer", 0.55f }, { "size", 0.8f }, { "tone", 0.45f } },
          "A big octave halo behind lead lines." },
        { "Guitar / Endless Guitar",
          { { "shimmer", 0.85f }, { "size", 1.0f }, { "bloom", 0.3f }, { "output", 0.5f } },
          "Long cascading tail for ambient swells." },
        { "Guitar / Clean Electric",
          { { "shimmer", 0.6f }, { "size", 0.7f }, { "tone", 0.5f } },
          "A clear shimmer that keeps clean chords defined." },
        { "Interval / Fifth Heaven", { { "interval", 1.0f }, { "shimmer", 0.45f } }, "The default hall climbing in fifths." },
        { "Interval / Low Glow",
          { { "interval", 2.0f }, { "shimmer", 0.4f }, { "tone", 0.3f } },
          "Falls an octave on every pass for a dark undertone." },
        { "Vocal / Vocal Halo",
          { { "shimmer", 0.3f }, { "size", 0.5f }, { "mix", 0.25f } },
          "A light halo that sits behind a voice." },
        { "Vocal / Smooth Tail",
          { { "shimmer", 0.35f }, { "size", 0.65f }, { "tone", 0.4f }, { "mix", 0.3f } },
          "A softened tail that keeps sibilance down." },
        { "Vocal / Phrase Bloom",
          { { "shimmer", 0.35f }, { "bloom", 0.4f }, { "mix", 0.3f } },
          "Each phrase fades into the reverb." },
        { "Subtle / Hint of Shimmer", { { "shimmer", 0.15f }, { "mix", 0.3f } }, "Just a trace of the octave." },
        { "Subtle / Plain Hall", { { "shimmer", 0.0f }, { "mix", 0.3f } }, "The hall alone, without pitch." },
        { "Wash / Endless Cascade",
          { { "shimmer", 1.0f }, { "size", 1.0f }, { "mix", 0.7f } },
          "Everything climbs for ever." },
    };
    return presets;
}

juce::String categoryOf (const Preset& preset)
{
    const juce::String name (juce::CharPointer_UTF8 (preset.name));
    const auto separator = name.indexOf (" / ");
    // The first " / " splits the name: "Pad / Fifth Pad" gives "Pad", and "Init" gives an empty
    // category.
    return separator < 0 ? juce::String() : name.substring (0, separator);
}

const std::vector<int>& menuOrder()
{
    static const std::vector<int> order = []
    {
        const auto& presets = all();
        std::vector<int> result;
        juce::StringArray categories;

        // First pass: uncategorised presets in table order, and categories in the order they first
        // appear.
        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto category = categoryOf (presets[i]);
            if (category.isEmpty())
                result.push_back (static_cast<int> (i));
            else if (! categories.contains (category))
                categories.add (category);
        }

        // Second pass: each category's presets in table order. Because the table is already
        // grouped, this yields 0 through 14 unchanged.
        for (const auto& category : categories)
            for (size_t i = 0; i < presets.size(); ++i)
                if (categoryOf (presets[i]) == category)
                    result.push_back (static_cast<int> (i));

        return result;
    }();
    return order;
}

void write (const Preset& preset, juce::AudioProcessorValueTreeState& tree, nmbl::ParameterEdits& edits)
{
    for (auto* p : tree.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Non-ranged parameters and bypass are skipped, so a preset never changes the bypass
        // state.
        if (param == nullptr || param->getParameterID() == "bypass")
            continue;

        auto target = param->getDefaultValue();
        for (const auto& [id, value] : preset.values)
            if (param->getParameterID() == id)
                target = param->convertTo0to1 (value);

        // A parameter already within 1e-7 of its target in normalized terms produces no edit.
        if (std::abs (param->getValue() - target) > 1.0e-7f)
            edits.set (*param, target);
    }
}

void apply (const Preset& preset, juce::AudioProcessorValueTreeState& tree)
{
    nmbl::ParameterEdits edits;
    write (preset, tree, edits);
    edits.notifyHere (tree.processor.getParameters(), true);
}
} // namespace NMBLPresets
