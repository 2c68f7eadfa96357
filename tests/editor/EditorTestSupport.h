#pragma once

#include "tests/support/MessageLoop.h"

#include "editor/CorvelEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace nmbl::test
{
// JUCE's menu windows are private classes; they are found on the desktop by
// name, and their items are pressed through the items' accessibility handlers.
inline std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (auto i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            windows.push_back (c);
    return windows;
}

inline juce::AccessibilityHandler* menuItemHandler (const juce::String& text)
{
    for (auto* window : menuWindows())
        for (auto* child : window->getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return handler;
    return nullptr;
}

inline bool pressMenuItem (const juce::String& text)
{
    if (auto* handler = menuItemHandler (text))
        return handler->getActions().invoke (juce::AccessibilityActionType::press);
    return false;
}

inline void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return menuWindows().empty(); });
}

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
