#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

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

    // JUCE's VST3 host keeps the plug-in's component state as base64 inside
    // its own XML; the plug-in's chunk is within it. Empty when it is not there.
    static juce::String chunkText (const juce::MemoryBlock& hostState)
    {
        const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;
        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText().trim()))
            return {};

        const auto* bytes = static_cast<const char*> (chunk.getData());
        const auto rawText = std::string (bytes, bytes + chunk.getSize());
        const auto xmlStart = rawText.find ("<?xml");
        return xmlStart == std::string::npos ? juce::String() : juce::String (rawText.substr (xmlStart).c_str());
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

    // The host sees the program's values as soon as the call returns. They reach
    // JUCE's host as edits from the plug-in's message thread, which it also queues
    // for its edit controller until its loop's next turn or its next state call
    // (a newer value it sets itself does not replace a queued one): a host shows
    // or saves the program before it edits the same parameters.
    juce::MemoryBlock afterProgram;
    first->getStateInformation (afterProgram);
    EXPECT_TRUE (chunkText (afterProgram).contains ("program=\"7\""));
    EXPECT_NEAR (ownParameters (*first)[0]->getValue(), 0.45f, 1.0e-6f) << "program 7's shimmer";
    EXPECT_NEAR (ownParameters (*first)[4]->getValue(), 0.5f, 1.0e-6f) << "program 7's interval";

    // Values away from every default and every preset.
    const float values[] = { 0.21f, 0.33f, 0.47f, 0.62f, 1.0f, 1.0f, 0.77f, 0.31f, 0.69f, 1.0f };
    auto params = ownParameters (*first);
    ASSERT_EQ (params.size(), 10);
    for (int i = 0; i < 10; ++i)
        params[i]->setValueNotifyingHost (values[i]);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    const auto text = chunkText (state);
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

namespace
{
// A host that changes programs (through the "Program" parameter JUCE adds, or
// through its own program call), automates and processes audio in a random
// order must keep seeing the values the plug-in holds, and a state it reads
// must come back whole after it has set every parameter to something else.
class HostRoundTrip : public HostedPlugin
{
protected:
    // The values and program the plug-in itself holds, normalised as the host's
    // values are, read from its chunk in the host's state.
    struct PluginSide
    {
        std::vector<float> values;
        int program = -1;
    };

    static PluginSide pluginSide (const juce::MemoryBlock& hostState)
    {
        PluginSide side;
        const auto xml = juce::XmlDocument::parse (chunkText (hostState));
        if (xml == nullptr)
            return side;

        side.program = xml->getIntAttribute ("program", -1);
        for (const auto* id :
             { "shimmer", "size", "bloom", "tone", "interval", "freeze", "mix", "input", "output", "bypass" })
        {
            auto v = -1.0f;
            for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                    v = (float) child->getDoubleAttribute ("value");

            const auto name = juce::String (id);
            if (name == "interval")
                v /= 2.0f;
            else if (name == "input" || name == "output")
                v = (v + 24.0f) / 48.0f;
            side.values.push_back (v);
        }
        return side;
    }

    // The host's state with the plug-in's chunk in it replaced.
    static juce::MemoryBlock withChunk (const juce::MemoryBlock& hostState, const juce::XmlElement& chunkXml)
    {
        const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* const component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};

        juce::MemoryBlock chunk, result;
        juce::AudioProcessor::copyXmlToBinary (chunkXml, chunk);
        component->deleteAllTextElements();
        component->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*hostXml, result);
        return result;
    }

    PluginSide pluginSide()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return pluginSide (state);
    }

    // A switch or choice takes any value from a host and acts on the nearest step.
    std::vector<float> hostSide() const
    {
        std::vector<float> values;
        for (auto* p : own)
        {
            const auto steps = p->isDiscrete() ? p->getNumSteps() - 1 : 0;
            const auto v = p->getValue();
            values.push_back (steps > 0 ? std::floor (v * (float) steps + 0.5f) / (float) steps : v);
        }
        return values;
    }

    int hostProgram() const { return juce::roundToInt (program->getValue() * 14.0f); }

    void expectHostSeesThePlugin (const juce::String& when)
    {
        const auto side = pluginSide();
        const auto host = hostSide();
        ASSERT_EQ (side.values.size(), host.size()) << when;
        for (size_t i = 0; i < host.size(); ++i)
            EXPECT_NEAR (host[i], side.values[i], 1.0e-6f) << when << ", parameter " << i;
        EXPECT_EQ (hostProgram(), side.program) << when;
    }

    // The host and the plug-in both hold a saved state's values and program.
    void expectBothSidesHold (const PluginSide& saved)
    {
        const auto host = hostSide();
        const auto now = pluginSide();
        ASSERT_EQ (host.size(), saved.values.size());
        for (size_t i = 0; i < host.size(); ++i)
        {
            EXPECT_NEAR (host[i], saved.values[i], 1.0e-6f) << "parameter " << i << " as the host reads it";
            EXPECT_NEAR (now.values[i], saved.values[i], 1.0e-6f) << "parameter " << i << " as the plug-in holds it";
        }
        EXPECT_EQ (now.program, saved.program);
        EXPECT_EQ (hostProgram(), saved.program);
    }

    void process()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.2f * std::sin (0.03f * (float) (i + c)));
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    // A host's message loop keeps running between its calls: its queued
    // parameter updates go out, 60 times a second.
    static void letTheHostRun() { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); }

    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 512);
        own = ownParameters (*plugin);
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == "Program")
                program = p;
        ASSERT_EQ (own.size(), 10);
        ASSERT_NE (program, nullptr);
        process();
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> own;
    juce::AudioProcessorParameter* program = nullptr;
    juce::AudioBuffer<float> buffer { 2, 512 };
};

TEST_F (HostRoundTrip, ProgramChangesAutomationAndAudioInAnyOrder)
{
    for (int run = 0; run < 16; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        if (run > 0)
            SetUp();
        juce::Random random (run);

        for (int step = 0; step < 8; ++step)
        {
            switch (random.nextInt (4))
            {
                case 0:
                    program->setValueNotifyingHost ((float) random.nextInt (15) / 14.0f);
                    expectHostSeesThePlugin ("after a change of the Program parameter");
                    break;
                case 1:
                    plugin->setCurrentProgram (random.nextInt (15));
                    expectHostSeesThePlugin ("after a program call");
                    break;
                case 2:
                    own[random.nextInt (10)]->setValueNotifyingHost (random.nextFloat());
                    break;
                default:
                    process();
                    break;
            }
        }

        // Read the state, set every parameter (the program too) in a random order, write the state back.
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto savedSide = pluginSide (saved);
        ASSERT_EQ (savedSide.values.size(), 10u);

        auto everything = own;
        everything.add (program);
        for (int i = everything.size(); --i > 0;)
            everything.swap (i, random.nextInt (i + 1));
        for (auto* p : everything)
        {
            p->setValueNotifyingHost (random.nextFloat());
            if (random.nextInt (4) == 0)
                process();
        }

        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        process();
        letTheHostRun();
        process();
        letTheHostRun();

        const auto host = hostSide();
        for (size_t i = 0; i < host.size(); ++i)
            EXPECT_NEAR (host[i], savedSide.values[i], 1.0e-6f) << "parameter " << i << " as the host reads it";
        const auto now = pluginSide();
        for (size_t i = 0; i < host.size(); ++i)
            EXPECT_NEAR (now.values[i], savedSide.values[i], 1.0e-6f)
                << "parameter " << i << " as the plug-in holds it";
        EXPECT_EQ (now.program, savedSide.program);
        EXPECT_EQ (hostProgram(), savedSide.program);

        TearDown();
    }
}

// A project reopens with a program picked and then edited: the host sets the
// program first (from a thread of its own, so JUCE's host only queues it and sends
// it on when the restore flushes its queue), then restores the state. The edits
// must win, on the host's side and on the plug-in's, whatever came queued.
TEST_F (HostRoundTrip, ReopeningAfterAProgramPickKeepsTheEdits)
{
    for (const int pick : { 3, 7, 14 })
    {
        SCOPED_TRACE ("program " + juce::String (pick));
        SetUp();

        // The user picks the program, then edits what it sets.
        program->setValueNotifyingHost ((float) pick / 14.0f);
        letTheHostRun();
        process();
        const float edits[] = { 1.0f, 0.13f, 0.27f, 0.81f, 0.0f, 0.0f, 1.0f, 0.35f, 0.64f, 0.0f };
        for (int i = 0; i < 10; ++i)
            own[i]->setValueNotifyingHost (edits[i]);
        process();
        letTheHostRun();

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto savedSide = pluginSide (saved);
        ASSERT_EQ (savedSide.program, pick);
        TearDown();

        // Reopening: a new instance, the program first, then the state.
        SetUp();
        std::thread ([this, pick] { program->setValueNotifyingHost ((float) pick / 14.0f); }).join();
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < 4; ++i)
        {
            letTheHostRun();
            process();
        }
        juce::Thread::sleep (300); // long enough for anything the plug-in's own thread sends later
        letTheHostRun();
        process();
        letTheHostRun();

        expectBothSidesHold (savedSide);
        TearDown();
    }
}

// The same order without audio: a host thread sets the program (queued), the
// restore on the message thread flushes it, the host's loop runs on.
TEST_F (HostRoundTrip, QueuedProgramChangeThenRestoreWithoutAudio)
{
    for (const int pick : { 3, 9 })
    {
        SCOPED_TRACE ("program " + juce::String (pick));
        const float values[] = { 0.21f, 0.33f, 0.47f, 0.62f, 1.0f, 1.0f, 0.77f, 0.31f, 0.69f, 0.0f };
        for (int i = 0; i < 10; ++i)
            own[i]->setValueNotifyingHost (values[i]);
        letTheHostRun();
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto savedSide = pluginSide (saved);

        std::thread ([this, pick] { program->setValueNotifyingHost ((float) pick / 14.0f); }).join();
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < 5; ++i)
            letTheHostRun();
        juce::Thread::sleep (300);
        letTheHostRun();

        expectBothSidesHold (savedSide);
    }
}

// A learned controller moves its parameter from the plug-in's message thread. Until
// the host lends the plug-in its run loop (for the editor's window), that thread is
// the plug-in's own: no edit may reach the host from it.
TEST_F (HostRoundTrip, LearnedControllersNeverEditFromAThreadTheHostDoesNotOwn)
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto chunk = juce::XmlDocument::parse (chunkText (state));
    ASSERT_NE (chunk, nullptr);
    auto* const map = chunk->createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP");
    map->setAttribute ("cc", 7);
    map->setAttribute ("ch", 1);
    map->setAttribute ("param", "mix");
    const auto mapped = withChunk (state, *chunk);
    ASSERT_FALSE (mapped.isEmpty());
    plugin->setStateInformation (mapped.getData(), (int) mapped.getSize());
    letTheHostRun();

    struct EditThreads : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            const std::lock_guard<std::mutex> held (lock);
            threads.insert (std::this_thread::get_id());
        }
        void parameterGestureChanged (int, bool) override {}

        std::mutex lock;
        std::set<std::thread::id> threads;
    } heard;

    auto* const mix = own[6];
    mix->addListener (&heard);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    plugin->processBlock (buffer, midi);
    // The plug-in's timer applies learned values 60 times a second, on a thread a loaded
    // machine may run late: wait for it, then give a stray edit the same time to come.
    const auto moved = [this] { return std::abs (pluginSide().values[6] - 1.0f) <= 1.0e-6f; };
    for (int i = 0; i < 500 && ! moved(); ++i)
    {
        juce::Thread::sleep (20);
        letTheHostRun();
    }
    EXPECT_NEAR (pluginSide().values[6], 1.0f, 1.0e-6f) << "the controller moved MIX";
    for (int i = 0; i < 10; ++i)
    {
        juce::Thread::sleep (20);
        letTheHostRun();
    }

    // Once the host shows the editor, the plug-in's messages run on the host's thread:
    // the host hears the value then.
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        for (int i = 0; i < 100 && std::abs (mix->getValue() - 1.0f) > 1.0e-6f; ++i)
            letTheHostRun();
        EXPECT_NEAR (mix->getValue(), 1.0f, 1.0e-6f) << "the host caught up once it lent its thread";
    }
    mix->removeListener (&heard);

    const std::lock_guard<std::mutex> held (heard.lock);
    for (const auto& thread : heard.threads)
        EXPECT_EQ (thread, std::this_thread::get_id()) << "an edit came from a thread the host does not own";
}

// Programs (both ways), edits, restores and audio, from the host's message thread
// and from another of its threads, in random orders: once the host has sent what it
// queued and a block has run, the host's values are the plug-in's.
TEST_F (HostRoundTrip, AnyOrderFromAnyThreadEndsWithTheHostSeeingThePlugin)
{
    for (int run = 0; run < 12; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        SetUp();
        juce::Random random (100 + run);
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        for (int step = 0; step < 10; ++step)
        {
            const auto action = random.nextInt (6);
            const auto onOtherThread = random.nextBool();
            const auto value = random.nextFloat();
            const auto which = random.nextInt (10);
            const auto pick = random.nextInt (15);
            const auto act = [&]
            {
                switch (action)
                {
                    case 0: program->setValueNotifyingHost ((float) pick / 14.0f); break;
                    case 1: plugin->setCurrentProgram (pick); break;
                    case 2: own[which]->setValueNotifyingHost (value); break;
                    default: break;
                }
            };

            // JUCE's host reads and writes state on its message thread only.
            if (action == 3)
                plugin->getStateInformation (saved);
            else if (action == 4)
                plugin->setStateInformation (saved.getData(), (int) saved.getSize());
            else if (action == 5)
                process();
            else if (onOtherThread)
                std::thread (act).join();
            else
                act();

            if (random.nextBool())
                letTheHostRun();
        }

        letTheHostRun();
        process();
        letTheHostRun();
        expectHostSeesThePlugin ("at the end");
        TearDown();
    }
}
} // namespace
