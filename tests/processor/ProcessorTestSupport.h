#pragma once

#include "processor/PluginProcessor.h"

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
} // namespace nmbl::test
