/*
 * Tests the parameters of NMBLProcessor and the text around them: each parameter's value-to-text
 * and text-to-value conversion through the processor's apvts, what a NaN sent by a host does, the
 * order, ranges, labels and defaults of the ten parameters, the caption functions in NMBLParams,
 * and how readSettings and settingsFrom turn normalised parameter values into a settings struct in
 * each field's own units. Every test builds its own NMBLProcessor, so no state passes between
 * tests or table rows. The TextCase and ReadBackCase tables feed gtest's parameterised fixtures,
 * one processor per row.
 */
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
// One row of the value-to-text table: a parameter id, a value in that parameter's plain units, and
// the exact text it must show.
struct TextCase
{
    const char* id;
    // Plain units, not 0..1: dB from -24 to 24 for input and output, a choice index from 0 to 2
    // for interval.
    float plain;
    const char* text;
};

// The fixture member gives every row a fresh processor, so no value set by an earlier row can
// change the text.
class ParameterTexts : public ::testing::TestWithParam<TextCase>
{
protected:
    NMBLProcessor processor;
};

TEST_P (ParameterTexts, ValueReadsAsText)
{
    const auto& c = GetParam();
    // ASSERT rather than EXPECT ends the row when the id is unknown, before the pointer is used.
    auto* p = processor.apvts.getParameter (c.id);
    ASSERT_NE (p, nullptr);
    // getText takes a normalised value, so the plain value goes through convertTo0to1 first; the
    // id and plain value are streamed so a failing row names itself.
    EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 0), juce::String (c.text)) << c.id << " " << c.plain;
}

// The rows fix the rounding as it stands: 0.125 reads "12 %", 0.375 reads "38 %", -0.25 dB reads
// "-0.3 dB", and ±0.04 dB both read "0.0 dB" with no sign, while positive dB values carry a plus.
INSTANTIATE_TEST_SUITE_P (Table, ParameterTexts,
                          ::testing::Values (TextCase { "shimmer", 0.4f, "40 %" },
                                             TextCase { "shimmer", 0.125f, "12 %" },
                                             TextCase { "size", 0.375f, "38 %" },
                                             TextCase { "mix", 1.0f, "100 %" },
                                             TextCase { "tone", 0.0f, "0 %" },
                                             TextCase { "input", 3.46f, "+3.5 dB" },
                                             TextCase { "input", 0.0f, "0.0 dB" },
                                             TextCase { "output", -24.0f, "-24.0 dB" },
                                             TextCase { "output", -0.25f, "-0.3 dB" },
                                             TextCase { "input", 0.04f, "0.0 dB" },
                                             TextCase { "input", -0.04f, "0.0 dB" },
                                             TextCase { "input", 24.0f, "+24.0 dB" },
                                             TextCase { "interval", 0.0f, "OCTAVE" },
                                             TextCase { "interval", 1.0f, "FIFTH" },
                                             TextCase { "interval", 2.0f, "LOW" }));

// One row of the text-to-value table: text as a user would type it and the plain value it must
// read back as.
struct ReadBackCase
{
    const char* id;
    const char* text;
    float plain;
};

class ParameterReadBack : public ::testing::TestWithParam<ReadBackCase>
{
protected:
    NMBLProcessor processor;
};

TEST_P (ParameterReadBack, TextReadsAsValue)
{
    const auto& c = GetParam();
    // convertFrom0to1 lives on RangedAudioParameter; a parameter of another kind casts to null and
    // the ASSERT ends the row.
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (c.id));
    ASSERT_NE (p, nullptr);
    // getValueForText yields a normalised value, turned back into plain units to compare. Rows
    // show a missing unit still reads ("40" gives 0.4), out-of-range text clamps ("99" on output
    // gives 24), and unreadable text gives plain 0.
    const auto plain = p->convertFrom0to1 (p->getValueForText (c.text));
    // Checked on its own so a NaN or infinity fails as such, not only as a distance from the
    // expected value.
    EXPECT_TRUE (std::isfinite (plain));
    EXPECT_NEAR (plain, c.plain, 1.0e-6f) << c.id << " '" << c.text << "'";
}

// Typed "nan" or "inf" must read as unreadable text, never reach the parameter.
INSTANTIATE_TEST_SUITE_P (Table, ParameterReadBack,
                          ::testing::Values (ReadBackCase { "shimmer", "40 %", 0.4f },
                                             ReadBackCase { "shimmer", "40", 0.4f },
                                             ReadBackCase { "mix", "100 %", 1.0f },
                                             ReadBackCase { "input", "+3.5 dB", 3.5f },
                                             ReadBackCase { "output", "-12", -12.0f },
                                             ReadBackCase { "output", "99", 24.0f },
                                             ReadBackCase { "shimmer", "nan", 0.0f },
                                             ReadBackCase { "shimmer", "inf %", 0.0f },
                                             ReadBackCase { "input", "-inf dB", 0.0f },
                                             ReadBackCase { "input", "NaN", 0.0f },
                                             ReadBackCase { "mix", "hello", 0.0f }));

// A host may send a value that is not a number: every parameter keeps the value it had.
TEST (ParameterValues, NotANumberFromTheHostKeepsTheValue)
{
    // Each parameter is first set to 0.75 normalised so the kept value is not simply its default;
    // then NaN is sent and the normalised value, its text and the raw atomic the apvts keeps must
    // all match the readings taken before.
    NMBLProcessor processor;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        parameter->setValueNotifyingHost (0.75f);
        const auto before = parameter->getValue();
        const auto text = parameter->getCurrentValueAsText();
        // The raw value is in plain units and is what readSettings and audio code see, so it is
        // checked apart from getValue.
        const auto raw = processor.apvts.getRawParameterValue (id)->load();

        parameter->setValueNotifyingHost (nan);
        EXPECT_EQ (parameter->getValue(), before) << id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), text) << id;
        EXPECT_EQ (processor.apvts.getRawParameterValue (id)->load(), raw) << id;
    }

    // 0.75 normalised traced through: shimmer spans 0..1 and reads 0.75; input spans -24..24 and
    // reads -24 + 0.75 × 48 = 12 dB.
    const auto settings = processor.readSettings();
    EXPECT_FLOAT_EQ (settings.shimmer, 0.75f);
    EXPECT_FLOAT_EQ (settings.inputDb, 12.0f);

    // Asked for the text of such a value, a host reads that of 0.
    EXPECT_EQ (processor.apvts.getParameter ("shimmer")->getText (nan, 0), "0 %");
    // For output, 0 is the plain 0 dB, which sits at normalised 0.5, not the -24 dB at normalised
    // 0.
    EXPECT_EQ (processor.apvts.getParameter ("output")->getText (nan, 0), "0.0 dB");
}

TEST (ParameterLayout, TenParametersInOrderWithRangesAndDefaults)
{
    NMBLProcessor processor;
    const auto& params = processor.getParameters();
    // ASSERT so the indexed loop below never reads past the end of params when the count is wrong.
    ASSERT_EQ (params.size(), NMBLParams::numParameters);

    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, defaultPlain;
        const char* label;
    };
    // Rows follow the order the host sees; index 9, bypass, is checked against getBypassParameter
    // at the end.
    const Expected expected[] = {
        { "shimmer", "Shimmer", 0, 1, 0.4f, "%" },   { "size", "Size", 0, 1, 0.6f, "%" },
        { "bloom", "Bloom", 0, 1, 0.0f, "%" },       { "tone", "Tone", 0, 1, 0.55f, "%" },
        { "interval", "Interval", 0, 2, 0.0f, "" },  { "freeze", "Freeze", 0, 1, 0.0f, "" },
        { "mix", "Mix", 0, 1, 0.4f, "%" },           { "input", "Input", -24, 24, 0.0f, "dB" },
        { "output", "Output", -24, 24, 0.0f, "dB" }, { "bypass", "Bypass", 0, 1, 0.0f, "" },
    };

    for (int i = 0; i < NMBLParams::numParameters; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = expected[i];
        EXPECT_EQ (p->getParameterID(), juce::String (e.id));
        // A length limit of 100 keeps getName from shortening any of these names.
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->getLabel(), juce::String (e.label));
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, e.start);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, e.end);
        // Defaults are compared in plain units: input's default of 0 dB is normalised 0.5.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultPlain, 1.0e-6f) << e.id;
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    // Bypass must be both the last parameter in the list and the one the processor reports to the
    // host as its bypass.
    EXPECT_EQ (processor.getBypassParameter(), params[9]);
}

// fn points at one of NMBLParams' caption functions, which take a plain value and return display
// text.
struct CaptionCase
{
    juce::String (*fn) (float);
    float value;
    const char* text;
};

TEST (ParameterCaptions, Table)
{
    // Rows fix the thresholds: shimmer below 0.005 is PLAIN HALL, from 0.3 up to below 0.7 HALO,
    // 0.7 and NaN CASCADE; size clamps (-3 reads as 0, 7 as 1); bloom 0.0002 is still OFF and
    // under one second reads in MS; values of 10 or more (11 S, 10 KHZ) drop the decimal.
    const CaptionCase cases[] = {
        { NMBLParams::shimmerName, 0.0f, "PLAIN HALL" },
        { NMBLParams::shimmerName, 0.0049f, "PLAIN HALL" },
        { NMBLParams::shimmerName, 0.005f, "SOFT CLIMB" },
        { NMBLParams::shimmerName, 0.3f, "HALO" },
        { NMBLParams::shimmerName, 0.69f, "HALO" },
        { NMBLParams::shimmerName, 0.7f, "CASCADE" },
        { NMBLParams::shimmerName, std::numeric_limits<float>::quiet_NaN(), "CASCADE" },
        { NMBLParams::sizeText, 0.0f, "1.2 S" },
        { NMBLParams::sizeText, 0.6f, "4.8 S" },
        { NMBLParams::sizeText, 0.95f, "11 S" },
        { NMBLParams::sizeText, 1.0f, "12 S" },
        { NMBLParams::sizeText, -3.0f, "1.2 S" },
        { NMBLParams::sizeText, 7.0f, "12 S" },
        { NMBLParams::bloomText, 0.0f, "OFF" },
        { NMBLParams::bloomText, 0.0002f, "OFF" },
        { NMBLParams::bloomText, 0.4f, "800 MS" },
        { NMBLParams::bloomText, 0.5f, "1.0 S" },
        { NMBLParams::bloomText, 1.0f, "2.0 S" },
        { NMBLParams::toneText, 0.0f, "1.0 KHZ" },
        { NMBLParams::toneText, 0.5f, "8.0 KHZ" },
        { NMBLParams::toneText, 0.55f, "8.5 KHZ" },
        { NMBLParams::toneText, 0.68f, "10 KHZ" },
        { NMBLParams::toneText, 1.0f, "15 KHZ" },
        { NMBLParams::toneText, 2.0f, "15 KHZ" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.fn (c.value), juce::String (c.text)) << c.value;

    // intervalText takes a choice index; 9 lies outside 0..2 and reads as index 0's text.
    EXPECT_EQ (NMBLParams::intervalText (0), "+12 ST");
    EXPECT_EQ (NMBLParams::intervalText (1), "+7 ST");
    EXPECT_EQ (NMBLParams::intervalText (2), "-12 ST");
    EXPECT_EQ (NMBLParams::intervalText (9), "+12 ST");
}

TEST (ShimmerSettingsRule, ReadsEachParameterInItsOwnUnits)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expected; // the settings' field as a number
    };

    // interval normalised 0.5 reads as 1 and 0.2 as 0 (0.2 × 2 = 0.4, nearest choice 0); input
    // 0.4375 gives -24 + 0.4375 × 48 = -3 dB; output 0.59375 gives 4.5 dB; bypass 0.2 reads as
    // off.
    const Case cases[] = {
        { "shimmer", 0.1f, 0.1f },   { "size", 0.2f, 0.2f },     { "bloom", 0.3f, 0.3f },
        { "tone", 0.4f, 0.4f },      { "interval", 1.0f, 2.0f }, { "interval", 0.5f, 1.0f },
        { "interval", 0.2f, 0.0f },  { "freeze", 1.0f, 1.0f },   { "freeze", 0.0f, 0.0f },
        { "mix", 0.7f, 0.7f },       { "input", 0.4375f, -3.0f }, { "output", 0.59375f, 4.5f },
        { "bypass", 1.0f, 1.0f },    { "bypass", 0.2f, 0.0f },
    };

    // One processor serves every row; each row checks only its own parameter's field, so values
    // left by earlier rows do not matter.
    NMBLProcessor processor;
    for (const auto& c : cases)
    {
        // Stored as a change does, telling no one: the settings read it at once.
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*processor.apvts.getParameter (c.id));
        parameter.setValue (c.normalised);

        const auto s = processor.readSettings();
        // Maps each id to its field so one lookup checks any row; bools become 1 or 0 and the
        // interval index is cast to float.
        const std::map<juce::String, float> fields {
            { "shimmer", s.shimmer }, { "size", s.size },       { "bloom", s.bloom },
            { "tone", s.tone },       { "interval", (float) s.interval }, { "freeze", s.freeze ? 1.0f : 0.0f },
            { "mix", s.mix },         { "input", s.inputDb },   { "output", s.outputDb },
            { "bypass", s.bypass ? 1.0f : 0.0f },
        };
        EXPECT_FLOAT_EQ (fields.at (c.id), c.expected) << c.id << " at " << c.normalised;
    }
}

// A value that is no number may stand in a parameter for the moment JUCE takes to put
// the kept one back; the settings never carry it.
TEST (ShimmerSettingsRule, ANumberThatIsNoneReadsAsTheDefault)
{
    NMBLProcessor processor;
    // Filled in NMBLParams::ids order, the order settingsFrom reads its array in.
    std::array<const juce::RangedAudioParameter*, NMBLParams::numParameters> parameters {};
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i] = processor.apvts.getParameter (NMBLParams::ids[i]);

    // A stand-alone parameter with default 0.5; setValue through the base class stores NaN and
    // tells no listener, and the ASSERT proves NaN is really held.
    juce::AudioParameterFloat plain { juce::ParameterID { "plain", 1 }, "Plain", 0.0f, 1.0f, 0.5f };
    static_cast<juce::AudioProcessorParameter&> (plain).setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (plain.get()));

    // Slot 0 is shimmer's place, so settingsFrom must read the NaN there as the held parameter's
    // default 0.5, not as NaN or 0.
    parameters[0] = &plain;
    EXPECT_FLOAT_EQ (NMBLParams::settingsFrom (parameters).shimmer, 0.5f);
}
} // namespace
