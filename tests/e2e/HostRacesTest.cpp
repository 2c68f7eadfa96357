// The bundle driven through the bare VST3 interfaces from several host threads at
// once, in orders some hosts use: a restore meeting a program pick, the edit
// controller terminated or its handler taken back and freed while restores run, the
// halves of one instance let go of at different times while another instance runs,
// a restore the controller hears nothing about.
//
// Some of these orders step outside the VST3 threading rules, and JUCE's own wrapper
// is not safe in them either: the plug-in must not be the part that breaks. The round
// counts are what make the faults show reliably; they are easy to tune below.

#include "tests/e2e/BareHost.h"

#include <array>
#include <barrier>
#include <chrono>
#include <random>

namespace
{
using namespace nmbl::barehost;
using namespace std::chrono_literals;

constexpr int kOverlapTrials = 2000;
constexpr int kTerminateRounds = 800;
constexpr int kHandlerRounds = 5000;

//==============================================================================
// The chunk's XML text edited in place; the wrapper around it (JUCE's binary header
// and the private data after it) stays as it was.
constexpr size_t kHeaderBytes = 8;

std::string xmlOf (const std::vector<char>& chunk)
{
    if (chunk.size() < kHeaderBytes)
        return {};
    std::uint32_t length = 0;
    std::memcpy (&length, chunk.data() + 4, sizeof (length));
    return { chunk.data() + kHeaderBytes, std::min<size_t> (length, chunk.size() - kHeaderBytes) };
}

std::vector<char> withXml (const std::vector<char>& chunk, const std::string& xml)
{
    const auto oldLength = xmlOf (chunk).size();
    const auto length = (std::uint32_t) xml.size();
    char lengthBytes[sizeof (length)];
    std::memcpy (lengthBytes, &length, sizeof (length));

    std::vector<char> result;
    result.insert (result.end(), chunk.begin(), chunk.begin() + 4);
    result.insert (result.end(), std::begin (lengthBytes), std::end (lengthBytes));
    result.insert (result.end(), xml.begin(), xml.end());
    result.insert (result.end(), chunk.begin() + (std::ptrdiff_t) (kHeaderBytes + oldLength), chunk.end());
    return result;
}

void replaceAttribute (std::string& xml, size_t elementStart, const std::string& name, const std::string& value)
{
    const auto key = " " + name + "=\"";
    const auto found = xml.find (key, elementStart);
    ASSERT_NE (found, std::string::npos) << name;
    const auto begin = found + key.size();
    xml.replace (begin, xml.find ('"', begin) - begin, value);
}

// The root's program and the plain values of the parameters given (by their index in ownParameters).
std::vector<char> chunkHolding (const std::vector<char>& chunk,
                                int program,
                                const std::vector<std::pair<size_t, double>>& normalised)
{
    auto xml = xmlOf (chunk);
    replaceAttribute (xml, xml.find ("<Nimbrel"), "program", std::to_string (program));
    for (const auto& [own, value] : normalised)
    {
        const auto& p = ownParameters[own];
        replaceAttribute (xml, xml.find ("<PARAM id=\"" + std::string (p.stateID) + "\""), "value",
                          shown (value * p.range - p.offset));
    }
    return withXml (chunk, xml);
}

std::vector<std::pair<size_t, double>> everyValue (const double (&normalised)[kNumOwn])
{
    std::vector<std::pair<size_t, double>> values;
    for (size_t i = 0; i < kNumOwn; ++i)
        values.emplace_back (i, normalised[i]);
    return values;
}

// Two states that differ in every value, for restores that each move them all.
const double firstValues[] = { 0.21, 0.33, 0.47, 0.62, 1.0, 1.0, 0.77, 0.31, 0.69, 0.0 };
const double secondValues[] = { 0.58, 0.81, 0.12, 0.27, 0.5, 0.0, 0.36, 0.64, 0.42, 1.0 };

//==============================================================================
// Shimmer, size, tone and mix, as a saved state holds them.
struct Four
{
    double shimmer, size, tone, mix;
};

constexpr size_t kShimmer = 0, kSize = 1, kTone = 3, kMix = 6;

Four fourOf (const PluginSide& side)
{
    return { side.values[kShimmer], side.values[kSize], side.values[kTone], side.values[kMix] };
}

bool same (const Four& a, const Four& b)
{
    const auto near = [] (double x, double y) { return std::abs (x - y) < 1.0e-4; };
    return near (a.shimmer, b.shimmer) && near (a.size, b.size) && near (a.tone, b.tone) && near (a.mix, b.mix);
}

std::string describe (const Four& f)
{
    return shown (f.shimmer) + ", " + shown (f.size) + ", " + shown (f.tone) + ", " + shown (f.mix);
}

//==============================================================================
// Blocks one after another on the instance's audio thread, at the pace of a real
// one, for as long as this lives: the host's audio runs on while its other threads act.
class RunningBlocks
{
public:
    explicit RunningBlocks (HostedPlugin& plugin)
        : thread ([this, &plugin]
                  {
                      const auto period = std::chrono::microseconds ((int) (1.0e6 * kBlockSize / kSampleRate));
                      for (auto next = std::chrono::steady_clock::now(); ! stopping; next += period)
                      {
                          plugin.processBlock (HostedPlugin::Block::freeRunning);
                          std::this_thread::sleep_until (next + period);
                      }
                  })
    {
    }

    ~RunningBlocks()
    {
        stopping = true;
        thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// How long a restore that moves values takes: the median of a few.
std::chrono::microseconds timeToRestore (HostedPlugin& plugin,
                                         const std::vector<char>& from,
                                         const std::vector<char>& to)
{
    std::vector<std::chrono::microseconds> times;
    for (auto i = 0; i < 9; ++i)
    {
        auto fromBytes = from, toBytes = to;
        plugin.component->setState (streamOver (fromBytes));
        const auto began = std::chrono::steady_clock::now();
        plugin.component->setState (streamOver (toBytes));
        const auto took = std::chrono::steady_clock::now() - began;
        times.push_back (std::chrono::duration_cast<std::chrono::microseconds> (took));
    }
    std::nth_element (times.begin(), times.begin() + (std::ptrdiff_t) times.size() / 2, times.end());
    return times[times.size() / 2];
}

// A host thread that restores two states in turn until stopped, and may pick a
// program through the program parameter after each restore.
class Restorer
{
public:
    Restorer (HostedPlugin& plugin, std::vector<char> first, std::vector<char> second, bool picksPrograms)
        : thread ([this, &plugin, first, second, picksPrograms]
                  {
                      pthread_setname_np (pthread_self(), "host restore");
                      for (auto n = 0; ! stopping; ++n)
                      {
                          auto bytes = n % 2 == 0 ? first : second;
                          plugin.component->setState (streamOver (bytes));
                          if (picksPrograms)
                              plugin.controller->setParamNormalized (plugin.program.id,
                                                                     (double) (n % (kLastProgram + 1)) / kLastProgram);
                      }
                  })
    {
    }

    ~Restorer() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// A handler that takes every call and does nothing with it.
class IdleHandler final : public HostObject<vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit (vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API performEdit (vst::ParamID, vst::ParamValue) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API endEdit (vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
};

// A component handler as a host allocates one: freed when its last reference goes.
class CountedHandler final : public vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, vst::IComponentHandler::iid))
        {
            addRef();
            *object = static_cast<vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    // Each call touches the handler's memory, so a call into a freed handler shows.
    tresult PLUGIN_API beginEdit (vst::ParamID) override { return heard(); }
    tresult PLUGIN_API performEdit (vst::ParamID, vst::ParamValue) override { return heard(); }
    tresult PLUGIN_API endEdit (vst::ParamID) override { return heard(); }
    tresult PLUGIN_API restartComponent (Steinberg::int32) override { return heard(); }

private:
    tresult heard()
    {
        ++calls;
        return Steinberg::kResultOk;
    }

    std::atomic<Steinberg::uint32> references { 1 };
    std::atomic<long> calls { 0 };
};

//==============================================================================
class RaceHost : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE (bundle.load()); }
    void TearDown() override { bundle.unload(); }

    // The saved state of a fresh instance: a chunk to edit.
    std::vector<char> freshChunk()
    {
        HostedPlugin plugin { bundle };
        plugin.create();
        return plugin.saveState();
    }

    // What each factory program sets, as the plug-in saves it once picked.
    std::array<Four, kLastProgram + 1> programsAsSaved()
    {
        HostedPlugin plugin { bundle };
        plugin.load (HandlerGiven::beforeConnecting);
        std::array<Four, kLastProgram + 1> programs {};
        for (auto k = 0; k <= kLastProgram; ++k)
        {
            plugin.pickProgram (k);
            programs[(size_t) k] = fourOf (plugin.pluginSide());
        }
        plugin.unload();
        return programs;
    }

    std::chrono::microseconds randomDelay (std::chrono::microseconds longest)
    {
        return std::chrono::microseconds (std::uniform_int_distribution<long> (0, longest.count()) (random));
    }

    Bundle bundle;
    std::mt19937 random;
};

//==============================================================================
// With the transport stopped, JUCE's edit controller hands a value it is given straight
// to the processor. A restore and a program pick on two host threads, released by one
// barrier: the values saved a moment later, and again once both are done, are all the
// program's or all the chunk's, never some of each.
TEST_F (RaceHost, RestoreMeetingAProgramPickWithTheTransportStoppedLeavesOneOrTheOther)
{
    const auto programFours = programsAsSaved();
    HostedPlugin plugin { bundle };
    ASSERT_NO_FATAL_FAILURE (plugin.load (HandlerGiven::beforeConnecting));
    plugin.transportPlaying = false;
    ASSERT_NO_FATAL_FAILURE (plugin.startProcessing());

    constexpr int restoredProgram = 5;
    const Four restoredFour { 0.456, 0.234, 0.345, 0.123 };
    const auto fresh = plugin.saveState();
    const auto restored = chunkHolding (fresh,
                                        restoredProgram,
                                        { { kShimmer, restoredFour.shimmer },
                                          { kSize, restoredFour.size },
                                          { kTone, restoredFour.tone },
                                          { kMix, restoredFour.mix } });

    const RunningBlocks blocks { plugin };

    // The pick starts at a random moment within twice the time a restore takes (most
    // of which goes on reading the chunk), so that it meets every stage of the restore
    // in a build of any speed.
    const auto restoreTime = timeToRestore (plugin, fresh, restored);

    int mixedTrials = 0, mixedSoon = 0, mixedAtRest = 0;
    std::string example;
    for (auto trial = 0; trial < kOverlapTrials; ++trial)
    {
        // Every program but the restored one, in turn.
        const auto pick = (restoredProgram + 1 + trial % kLastProgram) % (kLastProgram + 1);
        const auto before = fourOf (plugin.pluginSide());
        const auto pickAfter = randomDelay (2 * restoreTime);

        std::barrier start (3);
        std::thread restoring ([&]
                               {
                                   auto bytes = restored;
                                   start.arrive_and_wait();
                                   plugin.component->setState (streamOver (bytes));
                               });
        std::thread picking ([&]
                             {
                                 start.arrive_and_wait();
                                 // Sleeping would take longer than the restore.
                                 for (const auto until = std::chrono::steady_clock::now() + pickAfter;
                                      std::chrono::steady_clock::now() < until;)
                                 {
                                 }
                                 plugin.controller->setParamNormalized (plugin.program.id,
                                                                        (double) pick / kLastProgram);
                             });
        start.arrive_and_wait();
        std::this_thread::sleep_for (1ms);
        const auto soon = fourOf (plugin.pluginSide());
        restoring.join();
        picking.join();
        const auto atRest = fourOf (plugin.pluginSide());

        const auto& picked = programFours[(size_t) pick];
        const auto whole = [&] (const Four& seen) { return same (seen, picked) || same (seen, restoredFour); };
        // A moment after the start, neither call may have stored anything yet.
        const auto soonWhole = whole (soon) || same (soon, before);
        if (soonWhole && whole (atRest))
            continue;

        ++mixedTrials;
        mixedSoon += soonWhole ? 0 : 1;
        mixedAtRest += whole (atRest) ? 0 : 1;
        if (example.empty())
            example = "trial " + std::to_string (trial) + " saved shimmer, size, tone, mix "
                    + describe (soonWhole ? atRest : soon) + "; program " + std::to_string (pick) + " has "
                    + describe (picked) + ", the chunk " + describe (restoredFour);
    }

    EXPECT_EQ (mixedTrials, 0) << "of " << kOverlapTrials << " trials, " << mixedSoon
                               << " saved a mix 1 ms after the start and " << mixedAtRest
                               << " once both calls had returned (a restore takes " << restoreTime.count()
                               << " us); " << example;
}

// The host terminates the edit controller (taking its handler back first) while a host
// thread restores one state after another. A fresh instance each round; the
// controller is terminated at a random moment within the first 2 ms.
TEST_F (RaceHost, ControllerTerminatedWhileRestoresRun)
{
    const auto chunk = freshChunk();
    const auto first = chunkHolding (chunk, 3, everyValue (firstValues));
    const auto second = chunkHolding (chunk, 11, everyValue (secondValues));

    IdleHandler handler;
    for (auto round = 0; round < kTerminateRounds; ++round)
    {
        HostedPlugin plugin { bundle };
        ASSERT_NO_FATAL_FAILURE (plugin.create());
        ASSERT_NO_FATAL_FAILURE (plugin.connect (HandlerGiven::beforeConnecting, &handler));

        Restorer restorer { plugin, first, second, false };
        const auto delay = randomDelay (2ms);
        std::thread terminating ([&]
                                 {
                                     std::this_thread::sleep_for (delay);
                                     plugin.controller->setComponentHandler (nullptr);
                                     plugin.controller->terminate();
                                 });
        terminating.join();
        plugin.controllerTerminated = true;
        restorer.stop();
    }
}

// Qtractor's order: the handler is given after connecting, so only the edit controller
// holds it. Each round the host gives the instance a new handler (a heap object, freed
// when its count reaches 0), then takes it back and frees it at a random moment within
// 1 ms while a host thread restores (and, in the second case, also picks programs).
// A host thread calling the edit controller while another sets its handler is outside
// the VST3 threading rules, and JUCE's own wrapper reads its handler unguarded
// meanwhile: the restores alone come first.
class HandlerTakenBack : public RaceHost,
                         public ::testing::WithParamInterface<bool>
{
};

TEST_P (HandlerTakenBack, AndFreedWhileRestoresRun)
{
    const auto picksPrograms = GetParam();
    HostedPlugin plugin { bundle };
    ASSERT_NO_FATAL_FAILURE (plugin.create());
    ASSERT_NO_FATAL_FAILURE (plugin.connect (HandlerGiven::afterConnecting, nullptr));
    ASSERT_NO_FATAL_FAILURE (plugin.findParameters());
    const auto chunk = plugin.saveState();
    const auto first = chunkHolding (chunk, 3, everyValue (firstValues));
    const auto second = chunkHolding (chunk, 11, everyValue (secondValues));

    for (auto round = 0; round < kHandlerRounds; ++round)
    {
        auto* const handler = new CountedHandler();
        plugin.controller->setComponentHandler (handler);

        Restorer restorer { plugin, first, second, picksPrograms };
        const auto delay = randomDelay (1ms);
        std::thread takingBack ([&]
                                {
                                    std::this_thread::sleep_for (delay);
                                    plugin.controller->setComponentHandler (nullptr);
                                    handler->release();
                                });
        takingBack.join();
        restorer.stop();
    }
}

INSTANTIATE_TEST_SUITE_P (Restores,
                          HandlerTakenBack,
                          ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return info.param ? "WithProgramPicks" : "Alone"; });

// A host that lets go of an instance's component first and of its edit controller
// later, having made a new instance meanwhile: the edit controller then holds the
// last reference to the first processor, and its release on a host thread destroys
// it there. The new instance must still run its MIDI-learn tick: a controller it
// learned moves its parameter. Then it goes too.
TEST_F (RaceHost, FirstInstancesControllerReleasedLastLeavesTheNextInstanceRunning)
{
    HostThread hostThread { "host thread" };

    auto earlier = std::make_unique<HostedPlugin> (bundle);
    ASSERT_NO_FATAL_FAILURE (earlier->load (HandlerGiven::beforeConnecting));
    earlier->disconnect();
    earlier->releaseComponent();

    auto later = std::make_unique<HostedPlugin> (bundle);
    ASSERT_NO_FATAL_FAILURE (later->load (HandlerGiven::beforeConnecting));
    ASSERT_NO_FATAL_FAILURE (later->startProcessing());

    hostThread.run ([&] { earlier->releaseController(); });
    earlier.reset();

    // A mapping learned earlier: controller 1 on channel 1 moves the mix.
    auto xml = xmlOf (later->saveState());
    const auto rootEnd = xml.rfind ("</Nimbrel>");
    ASSERT_NE (rootEnd, std::string::npos);
    xml.insert (rootEnd, R"(<MIDI_MAPPINGS><MAP cc="1" ch="1" param="mix"/></MIDI_MAPPINGS>)");
    later->restoreState (withXml (later->saveState(), xml));
    ASSERT_LT (later->pluginSide().values[kMix], 0.9) << "the mix before the controller moves";

    // JUCE's VST3 layer turns a MIDI controller into a parameter of its own and back.
    Steinberg::FUnknownPtr<vst::IMidiMapping> midiMapping (later->controller);
    ASSERT_NE (midiMapping, nullptr);
    vst::ParamID controllerOne = vst::kNoParamId;
    ASSERT_EQ (midiMapping->getMidiControllerAssignment (0, 0, 1, controllerOne), Steinberg::kResultTrue);

    auto mix = -1.0;
    for (const auto deadline = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < deadline;)
    {
        later->queueForProcessor (controllerOne, 1.0);
        later->processBlock();
        mix = later->pluginSide().values[kMix];
        if (std::abs (mix - 1.0) < 1.0e-6)
            break;
        std::this_thread::sleep_for (10ms);
    }
    EXPECT_NEAR (mix, 1.0, 1.0e-6) << "controller 1 at 127 for a second left the mix at " << shown (mix);

    later->unload();
}

// A host that restores through the component alone, on a host thread, and never
// calls the edit controller's setComponentState: the program parameter shows the
// restored program all the same.
class RestoreThroughTheComponentAlone : public RaceHost,
                                        public ::testing::WithParamInterface<HandlerGiven>
{
};

TEST_P (RestoreThroughTheComponentAlone, ProgramParameterShowsTheRestoredProgram)
{
    constexpr int savedProgram = 9, laterProgram = 2;
    HostThread hostThread { "host thread" };
    HostedPlugin plugin { bundle };
    ASSERT_NO_FATAL_FAILURE (plugin.load (GetParam()));
    ASSERT_NO_FATAL_FAILURE (plugin.startProcessing());

    plugin.pickProgram (savedProgram);
    plugin.processBlock();
    auto saved = plugin.saveState();
    ASSERT_EQ (readChunk (saved).program, savedProgram);

    plugin.pickProgram (laterProgram);
    plugin.processBlock();
    hostThread.run ([&] { EXPECT_EQ (plugin.component->setState (streamOver (saved)), Steinberg::kResultOk); });
    plugin.processBlock();

    ASSERT_EQ (plugin.pluginSide().program, savedProgram);
    const auto shownToHost = plugin.controller->getParamNormalized (plugin.program.id);
    EXPECT_TRUE (sameSetting (plugin.program.steps, shownToHost, (double) savedProgram / kLastProgram))
        << "the controller's program parameter gives " << shown (shownToHost) << " (program "
        << shown (shownToHost * kLastProgram) << "), the plug-in holds program " << savedProgram;
}

INSTANTIATE_TEST_SUITE_P (Orders, RestoreThroughTheComponentAlone, bothOrders(), orderName);

} // namespace
