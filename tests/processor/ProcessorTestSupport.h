#pragma once

#include "processor/PluginProcessor.h"

#include <atomic>
#include <functional>
#include <thread>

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
