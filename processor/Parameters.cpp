#include "processor/Parameters.h"

#include <atomic>
#include <cmath>

namespace
{
// Typed text reads as a number; text that only parses as "nan" or "inf"
// counts as unreadable so it can never reach a parameter. A host may also
// ask for the text of such a value: it reads as 0.
float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}

// std::nearbyint follows the default rounding mode: to nearest, halves to even.
// Converting a value outside int's range is undefined: such a value reads as 0.
int roundHalfEven (double value)
{
    const auto rounded = std::nearbyint (value);
    return rounded > -2147483648.0 && rounded < 2147483648.0 ? static_cast<int> (rounded) : 0;
}

// A host may send a value that is not a number (JUCE's VST3 layer clamps
// infinities to the range but lets NaN through): the parameter then keeps the
// value it had. JUCE stores the value and then calls valueChanged, which puts
// the kept one back before the listeners run; they read the parameter's value.
template <typename Parameter, typename Value>
class KeepsFiniteValues final : public Parameter
{
public:
    using Parameter::Parameter;

private:
    // JUCE's parameter classes keep getValue and setValue private; the base class offers them.
    juce::AudioProcessorParameter& base() { return *this; }

    void valueChanged (Value) override
    {
        const auto stored = base().getValue();
        if (std::isfinite (stored))
            lastFinite = stored;
        else
            base().setValue (lastFinite.load());
    }

    std::atomic<float> lastFinite { base().getValue() };
};

using FloatParameter = KeepsFiniteValues<juce::AudioParameterFloat, float>;
using SwitchParameter = KeepsFiniteValues<juce::AudioParameterBool, bool>;

// A choice's own range rounds a value that is not a number to the first choice
// before anything could tell: this range keeps the current choice instead and
// otherwise is JUCE's.
class ChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return keeping; }

private:
    const juce::NormalisableRange<float>& own() const { return juce::AudioParameterChoice::getNormalisableRange(); }

    juce::NormalisableRange<float> keeping = [this]
    {
        juce::NormalisableRange<float> r { own().start, own().end,
                                           [this] (float, float, float v)
                                           { return std::isnan (v) ? static_cast<float> (getIndex()) : own().convertFrom0to1 (v); },
                                           [this] (float, float, float v) { return own().convertTo0to1 (v); },
                                           [this] (float, float, float v) { return own().snapToLegalValue (v); } };
        r.interval = own().interval;
        return r;
    }();
};
} // namespace

namespace nmbl::voicing
{
const juce::StringArray& intervalNames()
{
    static const juce::StringArray names { "OCTAVE", "FIFTH", "LOW" };
    return names;
}
} // namespace nmbl::voicing

namespace NMBLParams
{
namespace
{
juce::AudioParameterFloatAttributes percent()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction ([] (float value, int)
                                      {
                                          const auto scaled = finiteOrZero (value) * 100.0f;
                                          return juce::String (roundHalfEven (scaled)) + " %";
                                      })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      { return finiteOrZero (text.getFloatValue()) / 100.0f; });
}

juce::AudioParameterFloatAttributes decibels()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("dB")
        .withStringFromValueFunction ([] (float value, int)
                                      {
                                          // + 0.0f turns a rounded -0 into 0, so -0.04 reads "0.0 dB".
                                          const auto tenths = std::round (finiteOrZero (value) * 10.0f);
                                          const auto rounded = tenths / 10.0f + 0.0f;
                                          return juce::String (rounded > 0.0f ? "+" : "")
                                                 + juce::String (rounded, 1) + " dB";
                                      })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      { return finiteOrZero (text.getFloatValue()); });
}

juce::String seconds (double t)
{
    if (t < 0.995)
        return juce::String (roundHalfEven (t * 1000.0)) + " MS";
    if (t < 9.95)
        return juce::String (t, 1) + " S";
    return juce::String (roundHalfEven (t)) + " S";
}

float clamp01 (float v)
{
    return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
}

std::unique_ptr<juce::AudioParameterFloat> percentParameter (const char* id, const char* name, float defaultValue)
{
    return std::make_unique<FloatParameter> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                                                        defaultValue, percent());
}

std::unique_ptr<juce::AudioParameterFloat> decibelParameter (const char* id, const char* name)
{
    return std::make_unique<FloatParameter> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (-24.0f, 24.0f, 0.0f, 1.0f),
                                                        0.0f, decibels());
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    using namespace nmbl::voicing;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (percentParameter ("shimmer", "Shimmer", defaultShimmer),
                percentParameter ("size", "Size", defaultSize),
                percentParameter ("bloom", "Bloom", defaultBloom),
                percentParameter ("tone", "Tone", defaultTone),
                std::make_unique<ChoiceParameter> (juce::ParameterID { "interval", 1 }, "Interval", intervalNames(),
                                                   defaultInterval),
                std::make_unique<SwitchParameter> (juce::ParameterID { "freeze", 1 }, "Freeze", false),
                percentParameter ("mix", "Mix", defaultMix),
                decibelParameter ("input", "Input"),
                decibelParameter ("output", "Output"),
                std::make_unique<SwitchParameter> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}

juce::String shimmerName (float value)
{
    if (value < 0.005f)
        return "PLAIN HALL";
    if (value < 0.3f)
        return "SOFT CLIMB";
    if (value < 0.7f)
        return "HALO";
    return "CASCADE";
}

juce::String sizeText (float value)
{
    const auto t = 1.2f * std::pow (10.0f, clamp01 (value));
    return seconds (t);
}

juce::String bloomText (float value)
{
    const auto t = 2.0f * clamp01 (value);
    if (t < 0.0005f)
        return "OFF";
    return seconds (t);
}

juce::String toneText (float value)
{
    const auto c = clamp01 (value);
    const auto f = c <= 0.5f ? 1000.0f * std::pow (2.0f, 6.0f * c)
                             : 8000.0f * std::pow (1.875f, 2.0f * c - 1.0f);
    if (f < 9950.0f)
        return juce::String (f / 1000.0f, 1) + " KHZ";
    return juce::String (roundHalfEven (f / 1000.0f)) + " KHZ";
}

juce::String intervalText (int index)
{
    const auto semitones = index == 1 ? 7 : (index == 2 ? -12 : 12);
    return juce::String (semitones > 0 ? "+" : "") + juce::String (semitones) + " ST";
}

ShimmerSettings settingsFrom (const std::array<const juce::RangedAudioParameter*, numParameters>& parameters)
{
    // The parameter's own value, which a value stored on any thread is at once. A host's
    // value that is no number is put back within the call that stored it; meanwhile it
    // reads as the default.
    const auto read = [&parameters] (int i)
    {
        const auto& parameter = *parameters[static_cast<size_t> (i)];
        const auto plain = parameter.convertFrom0to1 (parameter.getValue());
        return std::isfinite (plain) ? plain : parameter.convertFrom0to1 (parameter.getDefaultValue());
    };

    ShimmerSettings s;
    s.shimmer = read (0);
    s.size = read (1);
    s.bloom = read (2);
    s.tone = read (3);
    const auto interval = std::nearbyint (read (4));
    s.interval = std::isnan (interval) ? 0 : static_cast<int> (juce::jlimit (0.0f, 2.0f, interval));
    s.freeze = read (5) > 0.5f;
    s.mix = read (6);
    s.inputDb = read (7);
    s.outputDb = read (8);
    s.bypass = read (9) > 0.5f;
    return s;
}
} // namespace NMBLParams
