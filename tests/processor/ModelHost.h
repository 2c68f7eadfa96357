#pragma once

#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

// A VST3 host as the plug-in meets it through JUCE 7.0.5's VST3 layer:
// - a value JUCE notifies on the message thread reaches the host at once, as an
//   edit from inside the notification;
// - a value JUCE notifies on any other thread is kept (lock-free) and goes out as
//   an output change at the end of that process call. The host hands output
//   changes to the edit controller on its next timer tick, which sets the
//   plug-in's parameter when it differs, telling no one (JUCE's layer, while not playing);
// - the plug-in's own edits through the component handler reach the host on the
//   thread that makes them.
// The host guards its copy of the values with one lock per plug-in, taken in every
// edit; its own threads may hold it while they call the plug-in.
namespace nmbl::test
{
using Clock = std::chrono::steady_clock;

inline bool isMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

// How the host knows a parameter: JUCE's hash of its ID, sign bit cleared.
inline Steinberg::Vst::ParamID hostID (int index)
{
    return static_cast<Steinberg::uint32> (juce::String (NMBLParams::ids[(size_t) index]).hashCode()) & 0x7fffffffu;
}

inline double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// How long a call that waits for no other thread may take on a loaded machine under a
// sanitizer. Waiting for one costs the model host's hold (kHoldMs) or forever (a deadlock,
// which a Watchdog reports).
constexpr double kNoWaitMs = 1000.0;
constexpr int kHoldMs = 10000;

// The plug-in's tick, by which it promises to tell listeners and to settle the host.
constexpr int kTickMs = nmbl::EditDelivery::kTickMs;

/** Runs the message loop for that many of the plug-in's ticks. */
inline void pumpForTicks (int ticks)
{
    pumpForTicks (kTickMs, ticks);
}

/** Whether a host holding `held` agrees with a parameter whose value is `value`, as the
    plug-in judges it: the same value, or one the parameter stores as that value when the
    host sends it back (a choice snaps, a range with a conversion rounds). A knob's value
    reaches the host as it was passed, before the parameter rounded it. */
inline bool hostAgrees (const juce::AudioProcessorParameter& parameter, float held, float value)
{
    if (held == value)
        return true;

    // A choice takes a value that is not a number as its current choice: that is no agreement.
    const auto* const ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    if (ranged == nullptr || ! std::isfinite (held))
        return false;

    return ranged->convertTo0to1 (ranged->convertFrom0to1 (held)) == value;
}

class ModelHost : public juce::AudioProcessorListener,
                  public Steinberg::Vst::IComponentHandler
{
public:
    ModelHost() = default;
    ModelHost (const ModelHost&) = delete;

    /** Loads the plug-in: hands it the handler and reads its values. The host outlives it. */
    void attach (NMBLProcessor& p)
    {
        processor = &p;
        readBack();
        p.addListener (this);
        // As JUCE's VST3 layer hands it over.
        if (auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&p))
            extensions->setIComponentHandler (this);
    }

    /** What a host does after restoring the plug-in's state: it reads every value back. */
    void readBack()
    {
        const std::lock_guard<std::recursive_mutex> held (lock);
        for (int i = 0; i < NMBLParams::numParameters; ++i)
            values[i] = processor->getParameters()[i]->getValue();
    }

    /** The output changes JUCE kept during the process call that just ended go out. */
    void endOfProcess() { sentOut |= outputPending.exchange (0); }

    /** The host's timer: output changes reach the edit controller, which sets the plug-in's
        parameter without telling the host. Message thread. */
    void timerTick()
    {
        const auto pending = sentOut.exchange (0);
        for (int i = 0; i < NMBLParams::numParameters; ++i)
        {
            auto* const parameter = processor->getParameters()[i];
            const auto value = output[(size_t) i].load();
            if (((pending >> i) & 1u) != 0 && parameter->getValue() != value)
            {
                insideController = true;
                parameter->setValueNotifyingHost (value);
                insideController = false;
            }
        }
    }

    /** The host sets a value itself: its automation at the start of a process call, or its
        own controls through the edit controller. JUCE's layer sets the parameter only when
        it differs and tells the host nothing; the host holds the value it sent. */
    void setOwnValue (int index, float value)
    {
        {
            const std::lock_guard<std::recursive_mutex> held (lock);
            values[index] = value;
        }

        auto* const parameter = processor->getParameters()[index];
        if (parameter->getValue() == value)
            return;
        insideController = true;
        parameter->setValueNotifyingHost (value);
        insideController = false;
    }

    /** One host block on this thread, as JUCE's layer runs it. */
    void process (int samples = 64)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        endOfProcess();
    }

    /** The parameters on which host and plug-in disagree (see hostAgrees), by ID. */
    juce::StringArray apart()
    {
        const std::lock_guard<std::recursive_mutex> held (lock);
        juce::StringArray result;
        for (int i = 0; i < NMBLParams::numParameters; ++i)
        {
            const auto& parameter = *processor->getParameters()[i];
            const auto value = parameter.getValue();
            // Enough digits to tell a value from the one its parameter stores.
            if (! hostAgrees (parameter, values[i], value))
                result.add (juce::String (NMBLParams::ids[(size_t) i]) + " host " + juce::String (values[i], 9)
                            + " plug-in " + juce::String (value, 9));
        }
        return result;
    }

    /** From now on every edit waits until releaseEdits() (or kHoldMs), saying when one does. */
    void holdEdits() { holding = true; }

    void releaseEdits()
    {
        {
            const std::lock_guard<std::mutex> l (holdMutex);
            holding = false;
        }
        holdChanged.notify_all();
    }

    std::recursive_mutex lock;             // the host's per-plug-in lock
    std::atomic<bool> messageThreadWaiting { false };
    std::atomic<bool> editWaiting { false };

    /** Values as the host holds them, by parameter index, and on which thread each edit came. */
    std::map<int, float> values;
    std::map<int, std::thread::id> editThreads;
    std::atomic<int> edits { 0 };

    // JUCE's VST3 layer: on the message thread a value goes to the host at once; elsewhere
    // it is kept for the output changes of the current process call.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (insideController || ! juce::isPositiveAndBelow (index, NMBLParams::numParameters))
            return;

        if (isMessageThread())
        {
            edit (index, value);
        }
        else
        {
            output[(size_t) index] = value;
            outputPending |= 1u << index;
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        if (isMessageThread())
            enter();
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // The component handler.
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
    {
        for (int i = 0; i < NMBLParams::numParameters; ++i)
            if (id == hostID (i))
                edit (i, (float) v);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (std::memcmp (queried, INLINE_UID_OF (Steinberg::Vst::IComponentHandler), sizeof (Steinberg::TUID)) == 0
            || std::memcmp (queried, INLINE_UID_OF (Steinberg::FUnknown), sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

protected:
    virtual void edit (int index, float value)
    {
        enter();
        const std::lock_guard<std::recursive_mutex> held (lock);
        values[index] = value;
        editThreads[index] = std::this_thread::get_id();
        ++edits;
    }

    NMBLProcessor* processor = nullptr;

private:
    void enter()
    {
        if (holding.load())
        {
            std::unique_lock<std::mutex> l (holdMutex);
            editWaiting = true;
            holdChanged.wait_for (l, std::chrono::milliseconds (kHoldMs), [this] { return ! holding.load(); });
            editWaiting = false;
        }

        if (isMessageThread())
            messageThreadWaiting = true;
        const std::lock_guard<std::recursive_mutex> held (lock);
    }

    std::atomic<int> references { 1 };
    std::array<std::atomic<float>, NMBLParams::numParameters> output {};
    std::atomic<std::uint32_t> outputPending { 0 }, sentOut { 0 };
    inline static thread_local bool insideController = false;

    std::atomic<bool> holding { false };
    std::mutex holdMutex;
    std::condition_variable holdChanged;
};

// A deadlock cannot be undone in-process: report it and end the test program.
class Watchdog
{
public:
    explicit Watchdog (const char* what)
        : thread ([this, what]
                  {
                      std::unique_lock<std::mutex> l (m);
                      if (! cv.wait_for (l, std::chrono::seconds (20), [this] { return done; }))
                      {
                          std::fprintf (stderr, "DEADLOCK: %s did not return\n", what);
                          std::fflush (stderr);
                          std::_Exit (1);
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

inline void processOneBlock (NMBLProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// A host's audio thread: one thread for the test's life, running a block when asked.
class AudioThread
{
public:
    explicit AudioThread (std::function<void()> block)
        : runBlock (std::move (block)), thread ([this] { run(); })
    {
    }

    explicit AudioThread (NMBLProcessor& p)
        : AudioThread ([&p] { nmbl::test::processOneBlock (p); })
    {
    }

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> l (m);
            quit = true;
        }
        cv.notify_all();
        thread.join();
    }

    void processOneBlock()
    {
        std::unique_lock<std::mutex> l (m);
        ++asked;
        cv.notify_all();
        cv.wait (l, [this] { return done == asked; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l (m);
        for (;;)
        {
            cv.wait (l, [this] { return quit || done < asked; });
            if (quit)
                return;
            l.unlock();
            runBlock();
            l.lock();
            ++done;
            cv.notify_all();
        }
    }

    std::function<void()> runBlock;
    std::mutex m;
    std::condition_variable cv;
    int asked = 0, done = 0;
    bool quit = false;
    std::thread thread;
};
} // namespace nmbl::test
