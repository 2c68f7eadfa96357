// What the largest hostile inputs cost: a host chunk of compare elements or of
// distinct attribute names restored on the message thread, by one instance or
// by several in turn, and an unsigned update list of distinct member names
// opened on the update worker. JUCE keeps every name in one sorted pool for the
// life of the process, so the name benchmarks run once each with names no
// earlier run has used.

#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"
#include "tests/support/OutsideInput.h"
#include "update/Manifest.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using nmbl::test::hostChunk;

void restore (benchmark::State& state, const juce::MemoryBlock& chunk)
{
    NMBLProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (chunk.getSize()));
}

// As many children as a chunk may name, every other one a compare element.
void chunkOfCompareElements (benchmark::State& state)
{
    juce::MemoryOutputStream xml;
    xml << "<Nimbrel>";
    for (auto i = 0; i < state.range (0); ++i)
        xml << (i % 2 == 0 ? "<COMPARE/>" : "<X/>");
    xml << "</Nimbrel>";
    restore (state, hostChunk (xml.toString()));
}

// Names no earlier run has used, in descending order, so that each one goes
// to the front of the name pool.
juce::StringArray freshNames (int64_t count)
{
    static auto run = 0;
    const auto prefix = "r" + juce::String (run++) + "n";

    juce::StringArray names;
    for (auto i = count; --i >= 0;)
        names.add (prefix + juce::String (i).paddedLeft ('0', 7));
    return names;
}

juce::MemoryBlock chunkOfFreshNames (int64_t count)
{
    juce::MemoryOutputStream xml;
    xml << "<Nimbrel";
    for (const auto& name : freshNames (count))
        xml << " " << name << "=\"\"";
    xml << "/>";
    return hostChunk (xml.toString());
}

void chunkOfDistinctNames (benchmark::State& state)
{
    restore (state, chunkOfFreshNames (state.range (0)));
}

// Instances in one project, each restoring a chunk with the most names a chunk
// may hold, none of them used before. The pool is the whole process's: unless
// a restore leaves none of its names there, each one costs more than the last.
void instancesRestoringDistinctNames (benchmark::State& state)
{
    std::vector<juce::MemoryBlock> chunks;
    std::vector<std::unique_ptr<NMBLProcessor>> instances;
    for (auto i = 0; i < state.range (0); ++i)
    {
        chunks.push_back (chunkOfFreshNames (nmbl::kMaxXmlNames - 1));
        instances.push_back (std::make_unique<NMBLProcessor>());
    }

    for (auto _ : state)
    {
        auto last = 0.0;
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            instances[i]->setStateInformation (chunks[i].getData(), static_cast<int> (chunks[i].getSize()));
            last = juce::Time::getMillisecondCounterHiRes() - start;
        }
        state.counters["last_ms"] = last;
    }
    state.counters["chunk_KiB"] = static_cast<double> (chunks.front().getSize()) / 1024.0;
}

// An unsigned list whose one ignored member holds distinct names.
void listOfDistinctMembers (benchmark::State& state)
{
    juce::MemoryOutputStream list;
    list << "{\"format\": \"" << tollmere::update::kManifestFormat << "\", \"x\": {";
    list << "\"" << freshNames (state.range (0)).joinIntoString ("\":0,\"") << "\":0";
    list << "}}";
    const auto bytes = list.getMemoryBlock();

    for (auto _ : state)
    {
        const auto opened = tollmere::update::openManifest (bytes, {}, false);
        benchmark::DoNotOptimize (opened.refusal);
    }
    state.SetBytesProcessed (static_cast<int64_t> (bytes.getSize()));
}
} // namespace

// As many children as a chunk may name (the root's name is one of the names),
// and as many as fit in the cap's size (refused).
BENCHMARK (chunkOfCompareElements)->Arg (nmbl::kMaxXmlNames - 1)->Arg (140000)->Unit (benchmark::kMillisecond);

// The most names a chunk may hold, and as many as fit in the cap's size (refused).
BENCHMARK (chunkOfDistinctNames)
    ->Arg (nmbl::kMaxXmlNames - 1)
    ->Arg (65000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// One instance, and twelve as in the project that showed the names piling up.
BENCHMARK (instancesRestoringDistinctNames)->Arg (1)->Arg (12)->Iterations (1)->Unit (benchmark::kMillisecond);

// The most members a list may hold, and as many as fit in the 1 MiB the checker reads (refused).
BENCHMARK (listOfDistinctMembers)
    ->Arg (tollmere::update::core_detail::kMaxJsonMembers - 2)
    ->Arg (65000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
