#pragma once

// A VST3 host made of the bare SDK interfaces, for the tests that load the built bundle
// the way hosts do. No JUCE here: the plug-in brings its own.
//
// The host keeps its own copy of every value, as a DAW does: read at load, set by
// performEdit, read again on kParamValuesChanged, and taken from each block's output
// changes (which it also hands to the controller).

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <initializer_list>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nmbl::barehost
{
namespace vst = Steinberg::Vst;
using Steinberg::tresult;

inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;
inline constexpr int kLastProgram = 14;

inline std::string narrow (const vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += static_cast<char> (*text);
    return result;
}

//==============================================================================
// The host's objects outlive every plug-in object that holds them: the plug-in's
// references are counted, never acted on.
template <typename Interface>
class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Interface::iid))
        {
            addRef();
            *object = static_cast<Interface*> (this);
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

class HostApplication final : public HostObject<vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (vst::String128 name) override
    {
        const std::string text = "Nimbrel Bare Host";
        std::fill (name, name + 128, vst::TChar {});
        std::copy (text.begin(), text.end(), name);
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kResultFalse;
    }
};

// The SDK declares the parameter change lists but leaves their implementation to the host.
class ParamValueQueue final : public HostObject<vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue (vst::ParamID idIn) : id (idIn) {}

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }

    tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kInvalidArgument;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API addPoint (Steinberg::int32 offset, vst::ParamValue value, Steinberg::int32& index) override
    {
        // Points come in time order; a second one at the same offset replaces the first.
        if (! points.empty() && points.back().first == offset)
            points.back().second = value;
        else
            points.emplace_back (offset, value);
        index = getPointCount() - 1;
        return Steinberg::kResultOk;
    }

    std::optional<double> last() const
    {
        return points.empty() ? std::nullopt : std::optional<double> (points.back().second);
    }

private:
    vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, vst::ParamValue>> points;
};

class ParameterChanges final : public HostObject<vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }

    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = static_cast<Steinberg::int32> (i);
                return queues[i].get();
            }
        }

        queues.push_back (std::make_unique<ParamValueQueue> (id));
        index = getParameterCount() - 1;
        return queues.back().get();
    }

    const std::vector<std::unique_ptr<ParamValueQueue>>& all() const { return queues; }

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

//==============================================================================
// A thread of the host's that runs one job at a time for as long as the test lasts,
// so that its id stays the host's and no other thread can be given it meanwhile.
class HostThread
{
public:
    explicit HostThread (const char* name)
        : thread ([this, name]
                  {
                      pthread_setname_np (pthread_self(), name);
                      serve();
                  })
    {
    }

    ~HostThread()
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> held (lock);
        pending = std::move (job);
        changed.notify_all();
        changed.wait (held, [this] { return pending == nullptr; });
    }

    std::thread::id id() const { return thread.get_id(); }

private:
    void serve()
    {
        std::unique_lock<std::mutex> held (lock);
        for (;;)
        {
            changed.wait (held, [this] { return quitting || pending != nullptr; });
            if (pending == nullptr)
                return;

            const auto job = pending;
            held.unlock();
            job();
            held.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    bool quitting = false;
    std::thread thread;
};

//==============================================================================
// The plug-in's ten parameters: the title a host shows, the id in the plug-in's chunk,
// and how the chunk's plain value maps to the host's normalised one.
struct OwnParameter
{
    const char* title;
    const char* stateID;
    double offset;
    double range;
};

inline const OwnParameter ownParameters[] = {
    { "Shimmer", "shimmer", 0.0, 1.0 },   { "Size", "size", 0.0, 1.0 },     { "Bloom", "bloom", 0.0, 1.0 },
    { "Tone", "tone", 0.0, 1.0 },         { "Interval", "interval", 0.0, 2.0 },
    { "Freeze", "freeze", 0.0, 1.0 },     { "Mix", "mix", 0.0, 1.0 },       { "Input", "input", 24.0, 48.0 },
    { "Output", "output", 24.0, 48.0 },   { "Bypass", "bypass", 0.0, 1.0 },
};

inline constexpr size_t kNumOwn = std::size (ownParameters);

struct HostedParameter
{
    std::string title;
    vst::ParamID id = 0;
    int steps = 0;
};

// As a host reads a switch or a choice: by the step a value selects.
inline bool sameSetting (int steps, double a, double b)
{
    if (steps > 0)
        return std::floor (a * steps + 0.5) == std::floor (b * steps + 0.5);
    return std::abs (a - b) <= 1.0e-6;
}

inline std::string shown (double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// What the plug-in itself holds, normalised as the host's values are.
struct PluginSide
{
    std::vector<double> values;
    int program = -1;
};

inline std::optional<double> attribute (const std::string& text, size_t elementStart, const std::string& name)
{
    const auto elementEnd = text.find ('>', elementStart);
    const auto found = text.find (" " + name + "=\"", elementStart);
    if (found == std::string::npos || found > elementEnd)
        return std::nullopt;
    return std::strtod (text.c_str() + found + name.size() + 3, nullptr);
}

// JUCE's binary wrapper around the chunk's XML. The parameters are the root's first
// children; later elements (the compare slots) hold "PARAM"s of their own.
inline PluginSide readChunk (const std::vector<char>& chunk)
{
    PluginSide side;
    const std::string text (chunk.begin(), chunk.end());
    const auto xml = text.find ("<?xml");
    const auto root = xml == std::string::npos ? xml : text.find ("<Nimbrel", xml);
    if (root == std::string::npos)
        return side;

    side.program = (int) attribute (text, root, "program").value_or (-1.0);
    for (const auto& own : ownParameters)
    {
        const auto element = text.find ("<PARAM id=\"" + std::string (own.stateID) + "\"", root);
        const auto plain = element == std::string::npos ? std::nullopt : attribute (text, element, "value");
        side.values.push_back (plain.has_value() ? (*plain + own.offset) / own.range : -1.0);
    }
    return side;
}

inline std::vector<char> bytesOf (Steinberg::MemoryStream& stream)
{
    return { stream.getData(), stream.getData() + stream.getSize() };
}

// A stream to read the bytes from; they must outlive it.
inline Steinberg::IPtr<Steinberg::MemoryStream> streamOver (std::vector<char>& bytes)
{
    return Steinberg::owned (new Steinberg::MemoryStream (bytes.data(), (Steinberg::TSize) bytes.size()));
}

//==============================================================================
enum class HandlerGiven
{
    afterConnecting, // Qtractor
    beforeConnecting
};

inline void PrintTo (HandlerGiven order, std::ostream* out)
{
    *out << (order == HandlerGiven::afterConnecting ? "handler after connecting" : "handler before connecting");
}

/** Both orders, for a test that runs in each: INSTANTIATE_TEST_SUITE_P (Orders, Suite, bothOrders(), orderName). */
inline auto bothOrders()
{
    return ::testing::Values (HandlerGiven::afterConnecting, HandlerGiven::beforeConnecting);
}

inline std::string orderName (const ::testing::TestParamInfo<HandlerGiven>& info)
{
    return info.param == HandlerGiven::afterConnecting ? "QtractorsOrder" : "HandlerFirst";
}

//==============================================================================
// The bundle, loaded once: every instance comes from its one factory and shares its JUCE.
class Bundle
{
public:
    ~Bundle() { unload(); }

    void load()
    {
        library = dlopen (NIMBREL_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();
        const auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (getFactory, nullptr);
        ASSERT_TRUE (entry (library));
        entered = true;

        factory = Steinberg::owned (getFactory());
        ASSERT_NE (factory, nullptr);
        if (Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3 (factory); factory3 != nullptr)
            factory3->setHostContext (&application);
    }

    // Every instance has let go of the factory's objects by now.
    void unload()
    {
        factory = nullptr;

        if (library != nullptr)
        {
            if (entered)
                if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                    exit();
            dlclose (library);
            library = nullptr;
            entered = false;
        }
    }

    HostApplication application;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;

private:
    void* library = nullptr;
    bool entered = false;
};

//==============================================================================
// One instance as the host holds it: its component and edit controller, its audio
// thread, the host's copy of its values and the component handler the host gives it.
class HostedPlugin
{
public:
    // The host's component handler. Every call is logged with its thread.
    class Handler final : public HostObject<vst::IComponentHandler>
    {
    public:
        explicit Handler (HostedPlugin& hostIn) : host (hostIn) {}

        tresult PLUGIN_API beginEdit (vst::ParamID id) override
        {
            host.heard ("beginEdit", id);
            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue value) override
        {
            host.heard ("performEdit", id);
            host.setCopy (id, value);
            host.queueForProcessor (id, value);
            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API endEdit (vst::ParamID id) override
        {
            host.heard ("endEdit", id);
            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
        {
            host.heard ("restartComponent", vst::kNoParamId);
            if ((flags & vst::kParamValuesChanged) != 0)
                host.readEveryValue();
            return Steinberg::kResultOk;
        }

    private:
        HostedPlugin& host;
    };

    struct Call
    {
        std::string what;
        vst::ParamID id;
        std::thread::id thread;
        std::string threadName;
    };

    // How a block meets the rest of the host. A block the host runs in step with its
    // other calls takes the edits it queued and hands its output changes to the host's
    // copy and the edit controller; a free-running one, while other threads call the
    // plug-in, just plays.
    enum class Block
    {
        inStep,
        freeRunning
    };

    explicit HostedPlugin (Bundle& bundleIn) : bundle (bundleIn) {}
    ~HostedPlugin() { unload(); }

    HostedPlugin (const HostedPlugin&) = delete;
    HostedPlugin& operator= (const HostedPlugin&) = delete;

    //==========================================================================
    // Created, connected in the order given with the host's own handler, every value
    // read into the host's copy, parameters found.
    void load (HandlerGiven order)
    {
        ASSERT_NO_FATAL_FAILURE (create());
        ASSERT_NO_FATAL_FAILURE (connect (order, &handler));
        readEveryValue();
        ASSERT_NO_FATAL_FAILURE (findParameters());
    }

    void create()
    {
        auto& factory = *bundle.factory;
        for (Steinberg::int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
        {
            Steinberg::PClassInfo info;
            if (factory.getClassInfo (i, &info) == Steinberg::kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                vst::IComponent* created = nullptr;
                factory.createInstance (info.cid, vst::IComponent::iid, reinterpret_cast<void**> (&created));
                component = Steinberg::owned (created);
            }
        }
        ASSERT_NE (component, nullptr) << "no audio effect class in the factory";
        ASSERT_EQ (component->initialize (&bundle.application), Steinberg::kResultOk);

        Steinberg::TUID controllerClass;
        ASSERT_EQ (component->getControllerClassId (controllerClass), Steinberg::kResultOk);
        vst::IEditController* createdController = nullptr;
        factory.createInstance (controllerClass,
                                vst::IEditController::iid,
                                reinterpret_cast<void**> (&createdController));
        controller = Steinberg::owned (createdController);
        ASSERT_NE (controller, nullptr);
        ASSERT_EQ (controller->initialize (&bundle.application), Steinberg::kResultOk);

        processor = Steinberg::FUnknownPtr<vst::IAudioProcessor> (component);
        componentPoint = Steinberg::FUnknownPtr<vst::IConnectionPoint> (component);
        controllerPoint = Steinberg::FUnknownPtr<vst::IConnectionPoint> (controller);
        ASSERT_NE (processor, nullptr);
        ASSERT_NE (componentPoint, nullptr);
        ASSERT_NE (controllerPoint, nullptr);
    }

    // Connects the two halves and gives the controller the handler (none when null).
    void connect (HandlerGiven order, vst::IComponentHandler* given)
    {
        if (order == HandlerGiven::beforeConnecting && given != nullptr)
            controller->setComponentHandler (given);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        if (order == HandlerGiven::afterConnecting && given != nullptr)
            controller->setComponentHandler (given);

        // The controller starts from the component's state, as the protocol asks.
        auto state = saveState();
        controller->setComponentState (streamOver (state));
    }

    void findParameters()
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            vst::ParameterInfo info {};
            ASSERT_EQ (controller->getParameterInfo (i, info), Steinberg::kResultOk);
            const auto title = narrow (info.title);
            if ((info.flags & vst::ParameterInfo::kIsProgramChange) != 0)
            {
                program = { title, info.id, info.stepCount };
                continue;
            }

            for (size_t own = 0; own < kNumOwn; ++own)
                if (title == ownParameters[own].title)
                    hosted[own] = { title, info.id, info.stepCount };
        }

        for (size_t own = 0; own < kNumOwn; ++own)
            ASSERT_EQ (hosted[own].title, ownParameters[own].title) << "the host sees no such parameter";
        ASSERT_EQ (program.steps, kLastProgram) << "the program parameter";
    }

    void startProcessing()
    {
        vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, kBlockSize, kSampleRate };
        ASSERT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
        vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
        auto stereoOut = stereo;
        ASSERT_EQ (processor->setBusArrangements (&stereo, 1, &stereoOut, 1), Steinberg::kResultOk);
        component->activateBus (vst::kAudio, vst::kInput, 0, true);
        component->activateBus (vst::kAudio, vst::kOutput, 0, true);
        ASSERT_EQ (component->setActive (true), Steinberg::kResultOk);
        processor->setProcessing (true);
        active = true;
        processBlock();
    }

    //==========================================================================
    // The host's teardown, in its steps: some hosts let go of the halves at different times.
    void stopProcessing()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
            active = false;
        }
    }

    void disconnect()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        componentPoint = nullptr;
        controllerPoint = nullptr;
    }

    // Terminates the controller (unless the test did) and drops the host's reference.
    void releaseController()
    {
        controllerPoint = nullptr;
        if (controller != nullptr)
        {
            if (! controllerTerminated)
            {
                controller->setComponentHandler (nullptr);
                controller->terminate();
            }
            controller = nullptr;
        }
        controllerTerminated = false;
    }

    void releaseComponent()
    {
        processor = nullptr;
        componentPoint = nullptr;
        if (component != nullptr)
        {
            component->terminate();
            component = nullptr;
        }
    }

    void unload()
    {
        stopProcessing();
        disconnect();
        processor = nullptr;
        releaseController();
        releaseComponent();
    }

    //==========================================================================
    // One block on the audio thread (see Block).
    void processBlock (Block kind = Block::inStep)
    {
        ParameterChanges input, output;
        if (kind == Block::inStep)
        {
            const std::lock_guard<std::mutex> held (copyLock);
            for (const auto& [id, value] : forProcessor)
            {
                Steinberg::int32 index = 0;
                input.addParameterData (id, index)->addPoint (0, value, index);
            }
            forProcessor.clear();
        }

        audioThread.run (
            [&]
            {
                for (size_t i = 0; i < (size_t) kBlockSize; ++i)
                {
                    const auto phase = 2.0 * std::numbers::pi * 440.0 * (double) (played + i) / kSampleRate;
                    inputs[0][i] = inputs[1][i] = 0.05f * (float) std::sin (phase);
                }

                float* inputPointers[] = { inputs[0].data(), inputs[1].data() };
                float* outputPointers[] = { outputs[0].data(), outputs[1].data() };
                vst::AudioBusBuffers inBus, outBus;
                inBus.numChannels = outBus.numChannels = 2;
                inBus.channelBuffers32 = inputPointers;
                outBus.channelBuffers32 = outputPointers;

                vst::ProcessContext context {};
                context.state = transportPlaying ? vst::ProcessContext::kPlaying : 0;
                context.sampleRate = kSampleRate;
                context.projectTimeSamples = (Steinberg::int64) played;

                vst::ProcessData data;
                data.processMode = vst::kRealtime;
                data.symbolicSampleSize = vst::kSample32;
                data.numSamples = kBlockSize;
                data.numInputs = data.numOutputs = 1;
                data.inputs = &inBus;
                data.outputs = &outBus;
                data.inputParameterChanges = &input;
                data.outputParameterChanges = &output;
                data.processContext = &context;
                EXPECT_EQ (processor->process (data), Steinberg::kResultOk);
                played += kBlockSize;
            });

        if (kind != Block::inStep)
            return;

        for (const auto& queue : output.all())
        {
            if (const auto value = queue->last())
            {
                setCopy (queue->getParameterId(), *value);
                controller->setParamNormalized (queue->getParameterId(), *value);
            }
        }
    }

    // The host's own edit, as from its generic editor or automation: its copy, the
    // controller and the processor's next block.
    void hostEdits (const double (&values)[kNumOwn])
    {
        for (size_t i = 0; i < kNumOwn; ++i)
        {
            setCopy (hosted[i].id, values[i]);
            controller->setParamNormalized (hosted[i].id, values[i]);
            queueForProcessor (hosted[i].id, values[i]);
        }
        processBlock();
    }

    void pickProgram (int index)
    {
        const auto value = (double) index / (double) kLastProgram;
        setCopy (program.id, value);
        controller->setParamNormalized (program.id, value);
    }

    std::vector<char> saveState()
    {
        const auto stream = Steinberg::owned (new Steinberg::MemoryStream());
        EXPECT_EQ (component->getState (stream), Steinberg::kResultOk);
        return bytesOf (*stream);
    }

    // The protocol's restore: the component first, then the controller with the same bytes.
    void restoreState (std::vector<char> state)
    {
        EXPECT_EQ (component->setState (streamOver (state)), Steinberg::kResultOk);
        // JUCE's controller answers kNotImplemented (the SDK base's answer) even when it took the values.
        controller->setComponentState (streamOver (state));
    }

    PluginSide pluginSide() { return readChunk (saveState()); }

    //==========================================================================
    void expectHostAndControllerHoldThePlugin (const std::string& after)
    {
        const auto plugin = pluginSide();
        ASSERT_EQ (plugin.values.size(), kNumOwn) << "the plug-in's chunk";

        std::vector<std::pair<const HostedParameter*, double>> rows;
        for (size_t i = 0; i < kNumOwn; ++i)
            rows.emplace_back (&hosted[i], plugin.values[i]);
        rows.emplace_back (&program, (double) plugin.program / (double) kLastProgram);

        for (const auto& [p, pluginValue] : rows)
        {
            const auto hostValue = copyOf (p->id);
            const auto controllerValue = controller->getParamNormalized (p->id);
            if (! sameSetting (p->steps, hostValue, pluginValue))
                ADD_FAILURE() << p->title << " after " << after << ": the host's copy holds " << shown (hostValue)
                              << ", the plug-in " << shown (pluginValue);
            if (! sameSetting (p->steps, controllerValue, pluginValue))
                ADD_FAILURE() << p->title << " after " << after << ": the controller's getParamNormalized gives "
                              << shown (controllerValue) << ", the plug-in holds " << shown (pluginValue);
        }
    }

    //==========================================================================
    void heard (const char* what, vst::ParamID id)
    {
        char name[16] = {};
        pthread_getname_np (pthread_self(), name, sizeof (name));
        const std::lock_guard<std::mutex> held (callLock);
        calls.push_back ({ what, id, std::this_thread::get_id(), name });
    }

    std::vector<Call> callsHeard()
    {
        const std::lock_guard<std::mutex> held (callLock);
        return calls;
    }

    /** Every call the host heard came on one of its own threads: those given, or its audio thread. */
    void expectCallsOnlyOn (std::initializer_list<std::thread::id> hostsThreads)
    {
        for (const auto& call : callsHeard())
        {
            const auto owned = call.thread == audioThread.id()
                            || std::find (hostsThreads.begin(), hostsThreads.end(), call.thread) != hostsThreads.end();
            if (! owned)
                ADD_FAILURE() << call.what << " (" << titleOf (call.id) << ") came on thread \"" << call.threadName
                              << "\", which the host does not own";
        }
    }

    void setCopy (vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> held (copyLock);
        copy[id] = value;
    }

    double copyOf (vst::ParamID id)
    {
        const std::lock_guard<std::mutex> held (copyLock);
        const auto found = copy.find (id);
        return found == copy.end() ? -1.0 : found->second;
    }

    void queueForProcessor (vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> held (copyLock);
        forProcessor.emplace_back (id, value);
    }

    void readEveryValue()
    {
        std::map<vst::ParamID, double> values;
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk)
                values[info.id] = controller->getParamNormalized (info.id);
        }

        const std::lock_guard<std::mutex> held (copyLock);
        copy = std::move (values);
    }

    std::string titleOf (vst::ParamID id) const
    {
        if (id == vst::kNoParamId)
            return "no parameter";
        if (id == program.id)
            return program.title;
        for (const auto& p : hosted)
            if (p.id == id)
                return p.title;
        return "parameter " + std::to_string (id);
    }

    //==========================================================================
    Bundle& bundle;
    Handler handler { *this };
    HostThread audioThread { "host audio" };

    Steinberg::IPtr<vst::IComponent> component;
    Steinberg::IPtr<vst::IAudioProcessor> processor;
    Steinberg::IPtr<vst::IEditController> controller;
    Steinberg::IPtr<vst::IConnectionPoint> componentPoint, controllerPoint;
    bool active = false;
    // Set by a test that terminated the controller itself; the teardown then only lets go.
    bool controllerTerminated = false;
    // The transport's state in every block's process context. JUCE's edit controller
    // passes a host's values on to the processor itself only while it is not playing.
    std::atomic<bool> transportPlaying { true };

    HostedParameter hosted[kNumOwn];
    HostedParameter program;

private:
    std::mutex copyLock;
    std::map<vst::ParamID, double> copy;
    std::vector<std::pair<vst::ParamID, double>> forProcessor;

    std::mutex callLock;
    std::vector<Call> calls;

    std::vector<float> inputs[2] { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    std::vector<float> outputs[2] { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    size_t played = 0;
};

} // namespace nmbl::barehost
