#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// The bundle folder: <bundle>.vst3/Contents/<arch>-linux/<binary>.so
juce::File bundle()
{
    return juce::File (NIMBREL_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

class HostedPlugin : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle().getFullPathName());
        if (types.size() != 1)
            return nullptr;

        description = *types[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // JUCE shows a host about 2,000 hidden "MIDI CC" parameters and a program
    // parameter beside the plug-in's own.
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
    {
        juce::Array<juce::AudioProcessorParameter*> own;
        for (auto* param : p.getParameters())
        {
            const auto name = param->getName (100);
            if (! name.startsWith ("MIDI CC") && name != "Program")
                own.add (param);
        }
        return own;
    }

    juce::PluginDescription description;
};

TEST_F (HostedPlugin, DescribesItself)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Nimbrel Shimmer Reverb Effect");
    EXPECT_EQ (description.manufacturerName, "Tollmere");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Reverb")) << description.category;
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (HostedPlugin, TenParametersWithTheirTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto params = ownParameters (*plugin);
    ASSERT_EQ (params.size(), 10);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* defaultText;
        int numSteps;
    };
    const Expected expected[] = {
        { "shimmer", "Shimmer", "40 %", 0 },   { "size", "Size", "60 %", 0 },     { "bloom", "Bloom", "0 %", 0 },
        { "tone", "Tone", "55 %", 0 },         { "interval", "Interval", "OCTAVE", 3 },
        { "freeze", "Freeze", "Off", 2 },      { "mix", "Mix", "40 %", 0 },       { "input", "Input", "0.0 dB", 0 },
        { "output", "Output", "0.0 dB", 0 },   { "bypass", "Bypass", "Off", 2 },
    };

    for (int i = 0; i < 10; ++i)
    {
        auto* p = params[i];
        const auto& e = expected[i];

        // A VST3 host sees JUCE's hash of the string ID, with the sign bit cleared.
        const auto vstID = static_cast<juce::uint32> (juce::String (e.id).hashCode()) & 0x7fffffffu;
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (vstID)) << e.id;
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), juce::String (e.defaultText)) << e.name;
        EXPECT_EQ (p->getText (p->getValue(), 100), juce::String (e.defaultText)) << e.name;
        if (e.numSteps > 0)
            EXPECT_EQ (p->getNumSteps(), e.numSteps) << e.name;
    }

    // The same texts through the host's normalised values.
    EXPECT_EQ (params[0]->getText (0.125f, 100), "12 %");
    EXPECT_EQ (params[7]->getText (0.5f + 3.46f / 48.0f, 100), "+3.5 dB");
    EXPECT_EQ (params[8]->getText (0.0f, 100), "-24.0 dB");
    EXPECT_EQ (params[4]->getText (1.0f, 100), "LOW");
    EXPECT_NEAR (params[7]->getValueForText ("+3.5 dB"), 0.5f + 3.5f / 48.0f, 1.0e-5f);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
}

TEST_F (HostedPlugin, FifteenPrograms)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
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
    ASSERT_EQ (plugin->getNumPrograms(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (plugin->getProgramName (i), juce::String (names[i]));

    plugin->setCurrentProgram (3);
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
}

TEST_F (HostedPlugin, BusLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    auto layout = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::createLCR(), Set::createLCR())));
}

TEST_F (HostedPlugin, ProcessesOddBlockSizesAtBothRates)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto plugin = load (rate, 4096);
        ASSERT_NE (plugin, nullptr);
        plugin->setCurrentProgram (14);
        plugin->prepareToPlay (rate, 4096);

        juce::Random random (3);
        juce::MidiBuffer midi;
        for (const int size : { 1, 13, 512, 1300, 4096 })
        {
            juce::AudioBuffer<float> buffer (2, size);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) i) + 0.1f * random.nextFloat());

            plugin->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << rate << " " << size;
        }
        plugin->releaseResources();
    }
}
TEST_F (HostedPlugin, StateRoundTripThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (7);

    // Values away from every default and every preset.
    const float values[] = { 0.21f, 0.33f, 0.47f, 0.62f, 1.0f, 1.0f, 0.77f, 0.31f, 0.69f, 1.0f };
    auto params = ownParameters (*first);
    ASSERT_EQ (params.size(), 10);
    for (int i = 0; i < 10; ++i)
        params[i]->setValueNotifyingHost (values[i]);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    // JUCE's VST3 host keeps the plug-in's component state as base64 inside
    // its own XML; the plug-in's chunk is within it.
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (hostXml, nullptr);
    const auto* component = hostXml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (component->getAllSubText().trim()));
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto rawText = std::string (bytes, bytes + chunk.getSize());
    const auto xmlStart = rawText.find ("<?xml");
    ASSERT_NE (xmlStart, std::string::npos);
    const auto text = juce::String (rawText.substr (xmlStart).c_str());
    EXPECT_TRUE (text.contains ("<Nimbrel"));
    EXPECT_TRUE (text.contains ("program=\"7\""));
    EXPECT_TRUE (text.contains ("<COMPARE"));

    // Parameters are listed in layout order.
    auto position = 0;
    for (const auto* id : { "shimmer", "size", "bloom", "tone", "interval", "freeze", "mix", "input", "output", "bypass" })
    {
        const auto found = text.indexOf (position, "<PARAM id=\"" + juce::String (id) + "\"");
        EXPECT_GT (found, position) << id;
        position = juce::jmax (position, found);
    }

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = ownParameters (*second);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (restored[i]->getValue(), params[i]->getValue(), 1.0e-6f) << i;
    EXPECT_EQ (second->getCurrentProgram(), 7);

    // Damaged state changes nothing and crashes nothing.
    juce::MemoryBlock garbage (4096);
    juce::Random random (11);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    second->setStateInformation (garbage.getData(), (int) garbage.getSize());
    second->setStateInformation (state.getData(), (int) state.getSize() / 2);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (restored[i]->getValue(), params[i]->getValue(), 1.0e-6f) << i;

    // A second round trip gives the same state back.
    juce::MemoryBlock again;
    second->getStateInformation (again);
    auto third = load();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int) again.getSize());
    juce::MemoryBlock thirdState;
    third->getStateInformation (thirdState);
    EXPECT_EQ (thirdState, again);
}
} // namespace
