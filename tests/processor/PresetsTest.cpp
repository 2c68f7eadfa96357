/*
 * Checks the factory preset table and NMBLPresets::apply against a real NMBLProcessor: the names
 * and their order, the categories, the values each preset writes and the host gestures it raises.
 * Each apply test works on its own processor, attaches a GestureCounter as a listener only around
 * the apply call, then compares plain values and per-index gesture counts. The defaults map
 * supplies the expected value for any parameter a preset does not list, so apply has to write
 * those parameters too, not only the preset's own values.
 */
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Counts gestures per parameter index as a host would see them.
struct GestureCounter : juce::AudioProcessorListener
{
    // Both maps are keyed by parameter index; the tests read them with operator[], which yields
    // zero for an index that never saw a gesture.
    std::map<int, int> begins, ends;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
};

// Converts the stored normalised value back into the parameter's plain range; the id must exist,
// because the looked-up pointer is used without a check.
float plainValue (NMBLProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

// Plain values expected for any id a preset leaves out.
const std::map<juce::String, float> defaults {
    { "shimmer", 0.4f }, { "size", 0.6f }, { "bloom", 0.0f }, { "tone", 0.55f }, { "interval", 0.0f },
    { "freeze", 0.0f },  { "mix", 0.4f },  { "input", 0.0f }, { "output", 0.0f },
};

// Every parameter set away from what any preset would choose, so every
// listed or defaulted value must really be written.
void scramble (NMBLProcessor& p, bool bypass)
{
    // The 0.93 also lands on bypass, so bypass is set again afterwards to the state the case asks
    // for.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (0.93f);
    p.apvts.getParameter ("bypass")->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
}

TEST (FactoryPresets, NamesAndTable)
{
    const char* names[] = { "Init",
                            "Pad / Atmosphere Pad",
                            "Pad / Slow Swell Pad",
                            "Pad / Fifth Pad",
                            "Guitar / Anthem Guitar",
                            "Guitar / Endless Guitar",
                            "Guitar / Clean Electric",
                            "Interval / Fifth Heaven",
                            "Interval / Low Glow",
                            "Vocal / Vocal Halo",
                            "Vocal / Smooth Tail",
                            "Vocal / Phrase Bloom",
                            "Subtle / Hint of Shimmer",
                            "Subtle / Plain Hall",
                            "Wash / Endless Cascade" };

    const auto& all = NMBLPresets::all();
    ASSERT_EQ (all.size(), 15u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_STREQ (all[i].name, names[i]);

    // A name with no category part gives an empty category, while index 13, "Subtle / Plain Hall",
    // gives "Subtle".
    EXPECT_EQ (NMBLPresets::categoryOf (all[0]), "");
    EXPECT_EQ (NMBLPresets::categoryOf (all[13]), "Subtle");
    EXPECT_EQ (NMBLPresets::categoryOf (all[3]), "Pad");

    // The menu order here matches the table order, 0 through 14.
    const std::vector<int> expectedOrder { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    EXPECT_EQ (NMBLPresets::menuOrder(), expectedOrder);
}

TEST (FactoryPresets, EachSetsExactlyItsValuesAndLeavesBypass)
{
    // Both starting bypass states are run, so that apply is seen to leave bypass alone whether it
    // is off or on.
    for (const bool bypass : { false, true })
    {
        for (const auto& preset : NMBLPresets::all())
        {
            NMBLProcessor processor;
            scramble (processor, bypass);

            // Default values overlaid with the preset's own values. For example, a preset that
            // lists only interval and shimmer still expects size 0.6 and mix 0.4, both of which
            // scramble moved to 0.93.
            auto expected = defaults;
            for (const auto& [id, value] : preset.values)
                expected[id] = value;

            // Normalised values before apply, used below to decide for each index whether a
            // gesture was due.
            std::vector<float> before;
            for (auto* param : processor.getParameters())
                before.push_back (param->getValue());

            GestureCounter gestures;
            processor.addListener (&gestures);
            NMBLPresets::apply (preset, processor.apvts);
            processor.removeListener (&gestures);

            for (const auto& [id, value] : expected)
                EXPECT_NEAR (plainValue (processor, id.toRawUTF8()), value, 1.0e-5f) << preset.name << " " << id;

            EXPECT_EQ (processor.readSettings().bypass, bypass) << preset.name;
            // Freeze must come out off for every preset, whatever scramble left it at.
            EXPECT_FALSE (processor.readSettings().freeze);

            // One gesture for each value that changed, none for the others.
            for (int i = 0; i < 9; ++i)
            {
                // An exact float comparison: a write that leaves the value where scramble put it
                // counts as unchanged, and it must raise no gesture.
                const auto changed = before[(size_t) i] != processor.getParameters()[i]->getValue();
                EXPECT_EQ (gestures.begins[i], changed ? 1 : 0) << preset.name << " " << i;
                EXPECT_EQ (gestures.ends[i], changed ? 1 : 0) << preset.name << " " << i;
            }
            // Index 9 is outside the nine indices checked above and must see no gesture at all.
            EXPECT_EQ (gestures.begins.count (9), 0u);
        }
    }
}

TEST (FactoryPresets, ApplyingTwiceSendsNoGestureTheSecondTime)
{
    NMBLProcessor processor;
    // Index 5 is "Guitar / Endless Guitar", which sets output to 0.5 and keeps input at 0.
    const auto& endless = NMBLPresets::all()[5];
    NMBLPresets::apply (endless, processor.apvts);
    EXPECT_NEAR (plainValue (processor, "output"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (plainValue (processor, "input"), 0.0f, 1.0e-5f);

    GestureCounter gestures;
    processor.addListener (&gestures);
    // Every value already matches the preset, so the second apply must raise no gesture.
    NMBLPresets::apply (endless, processor.apvts);
    processor.removeListener (&gestures);
    EXPECT_TRUE (gestures.begins.empty());
}

TEST (FactoryPresets, OnlyChangedValuesSendGestures)
{
    NMBLProcessor processor; // at defaults: "Fifth Heaven" changes interval and shimmer only
    // Shimmer is set beforehand to the value this preset writes, so only interval (index 4)
    // changes and only it may raise a gesture.
    processor.apvts.getParameter ("shimmer")->setValueNotifyingHost (0.45f);

    GestureCounter gestures;
    processor.addListener (&gestures);
    NMBLPresets::apply (NMBLPresets::all()[7], processor.apvts);
    processor.removeListener (&gestures);

    std::set<int> touched;
    for (const auto& [index, count] : gestures.begins)
        touched.insert (index);
    EXPECT_EQ (touched, std::set<int> { 4 });
}
} // namespace
