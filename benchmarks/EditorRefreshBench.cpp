// The editor's cost on the message thread while audio runs: the editor in a
// real window, a thread that plays a tone through the processor in real time,
// and, for the second case, a host that automates "output" (a parameter with
// no control in the editor) on every block. Reports the message thread's CPU
// time as a share of one core. Needs a display: run it under xvfb-run.

#include "editor/CorvelEditor.h"
#include "editor/WindowSize.h"
#include "tests/support/IgnoreXErrors.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kMeasureMs = 4000;
constexpr int kSettleMs = 500;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** A host's audio thread: real-time blocks of a tone in phrases, with "output"
    swept slowly by automation when asked. */
class Host
{
public:
    Host (NMBLProcessor& p, bool automateOutput)
        : processor (p)
        , output (*p.apvts.getParameter ("output"))
        , automate (automateOutput)
    {
        processor.prepareToPlay (kRate, kBlock);
        thread = std::thread ([this] { run(); });
    }

    ~Host()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (kBlock / kRate);
        auto next = std::chrono::steady_clock::now();
        long long sample = 0;

        while (running)
        {
            for (int i = 0; i < kBlock; ++i, ++sample)
            {
                // One second of tone, one of silence: the meters and the artwork move.
                const auto on = (sample / (long long) kRate) % 2 == 0;
                const auto x = on ? 0.3f * (float) std::sin (2.0 * M_PI * 220.0 * (double) sample / kRate) : 0.0f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            if (automate)
            {
                // As a VST3 host's automation arrives: the value, then the listeners.
                output.setValue (0.5f + 0.1f * (float) std::sin ((double) sample / kRate));
                output.sendValueChangedMessageToListeners (output.getValue());
            }

            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    NMBLProcessor& processor;
    juce::RangedAudioParameter& output;
    const bool automate;
    std::atomic<bool> running{true};
    std::thread thread;
};

void messageThreadShare (benchmark::State& state)
{
    windowsize::remembering() = false;
    const auto automate = state.range (0) != 0;

    NMBLProcessor processor;
    auto editor = std::make_unique<CorvelEditor> (processor);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);

    for (auto _ : state)
    {
        const Host host (processor, automate);
        auto& messages = *juce::MessageManager::getInstance();
        messages.runDispatchLoopUntil (kSettleMs);

        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        messages.runDispatchLoopUntil (kMeasureMs);
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

        state.SetIterationTime (wall);
        state.counters["core_percent"] = 100.0 * cpu / wall;
    }

    editor.reset();
}
} // namespace

BENCHMARK (messageThreadShare)
    ->ArgName ("automate_output")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (1)
    ->Repetitions (3)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    nmbl::test::ignoreXErrors();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
