#pragma once

#include "tests/support/MessageLoop.h"

#include "processor/PluginProcessor.h"

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

/** Mappings as the test output shows them. */
inline void PrintTo (const MidiLearnManager::Mapping& m, std::ostream* out)
{
    *out << "{cc " << m.cc << ", ch " << m.channel << ", " << m.paramID.toStdString() << "}";
}

namespace nmbl::test
{
/** What a slider attachment does for one drag: one gesture, so on the message
    thread one undo step. */
inline void gesture (NMBLProcessor& p, const char* id, float normalised)
{
    auto& parameter = *p.apvts.getParameter (id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

/** Every parameter's normalised value, in index order. */
inline std::vector<float> values (NMBLProcessor& p)
{
    std::vector<float> result;
    for (const auto* parameter : p.getParameters())
        result.push_back (parameter->getValue());
    return result;
}

/** The host chunk, as a host saves it, and restoring one. */
inline juce::MemoryBlock chunkOf (NMBLProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (NMBLProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** Learned mappings as a restored project brings them. */
inline void setMappings (NMBLProcessor& p, const std::vector<MidiLearnManager::Mapping>& mappings)
{
    p.midiLearn.restoreFromState (MidiLearnManager::mappingsElement (mappings));
}

/** Runs the function on a thread of its own, as a host would, while this thread
    (the message thread) keeps its loop running; returns once the function has. */
inline void onHostThread (const std::function<void()>& function)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          function();
                          done = true;
                      });
    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();
}
} // namespace nmbl::test
