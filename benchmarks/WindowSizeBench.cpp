// What the window-size settings file costs the message thread when someone
// else's keys fill it: opening the editor reads it, and a resize writes it.
// The file lives under a HOME of the benchmark's own.

#include "editor/WindowSize.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr auto kName = "NimbrelWindowBench";

juce::File settingsFile()
{
    return windowsize::options (kName).getDefaultFile();
}

// A settings file of that many other keys, and the scale.
void fill (int64_t keys)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (int64_t i = 0; i < keys; ++i)
        text << "  <VALUE name=\"key" << juce::String (i) << "\" val=\"0\"/>\n";
    text << "  <VALUE name=\"windowScale\" val=\"1.5000\"/>\n</PROPERTIES>\n";

    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithData (text.getData(), text.getDataSize());
}

void loadWithOtherKeys (benchmark::State& state)
{
    fill (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (windowsize::load (kName));
}

void saveWithOtherKeys (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        fill (state.range (0));
        state.ResumeTiming();

        windowsize::save (kName, 1.25f);
    }
}

BENCHMARK (loadWithOtherKeys)->Arg (0)->Arg (40000)->Unit (benchmark::kMillisecond);
BENCHMARK (saveWithOtherKeys)->Arg (0)->Arg (40000)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    home.deleteRecursively();
    return 0;
}
