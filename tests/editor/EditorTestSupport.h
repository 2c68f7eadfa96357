#pragma once

#include "editor/CorvelEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace nmbl::test
{
/** Counts the repaints a component asks for: JUCE hands every repaint of a
    component to its cached image first, so a counting stand-in sees them all
    without a window. The component owns the probe. */
class RepaintProbe : public juce::CachedComponentImage
{
public:
    static RepaintProbe& attach (juce::Component& component)
    {
        auto* probe = new RepaintProbe();
        component.setCachedComponentImage (probe);
        probe->count = 0; // installing it repaints once
        return *probe;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

/** An editor on a fresh processor, ticked by hand on a clock of its own. */
struct EditorFixture : ::testing::Test
{
    ~EditorFixture() override { editor.reset(); }

    /** One tick, the given seconds after the previous one. */
    void tickAfter (double seconds)
    {
        nowMs += seconds * 1000.0;
        editor->tick (nowMs);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** A change as the editor's own controls make it: one gesture, one undo step. */
    void change (const juce::String& id, float normalised)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

    /** The animation timer's interval in milliseconds, 0 while it is stopped. */
    int timerInterval() const { return editor->isTimerRunning() ? editor->getTimerInterval() : 0; }

    NMBLProcessor processor;
    std::unique_ptr<CorvelEditor> editor = std::make_unique<CorvelEditor> (processor);
    double nowMs = 100000.0;
};
} // namespace nmbl::test
