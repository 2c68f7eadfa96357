#pragma once

// An editor on a fresh processor, with its own window-size settings file, and
// real mouse events through a window of its own.
#include "editor/CorvelEditor.h"
#include "editor/WindowSize.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace nmbl::test
{
/** Counts the host gestures per parameter index. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    std::map<int, int> begins, ends;
};

struct EditorOnProcessor : ::testing::Test
{
    EditorOnProcessor()
    {
        windowsize::remembering() = true;
        settingsFile().deleteFile();
    }

    ~EditorOnProcessor() override
    {
        editor.reset();
        settingsFile().deleteFile();
    }

    static juce::File settingsFile() { return windowsize::options ("Nimbrel").getDefaultFile(); }

    CorvelEditor& open()
    {
        editor = std::make_unique<CorvelEditor> (processor);
        return *editor;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }

    /** Puts the editor in a window of its own. */
    void showOnDesktop()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void send (juce::Point<float> at, juce::ModifierKeys mods) { send (at, mods, juce::Time::currentTimeMillis()); }

    /** An event at a time of the test's choosing: JUCE counts multiple clicks by these times. */
    void send (juce::Point<float> at, juce::ModifierKeys mods, juce::int64 timeMs)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The real pointer goes there too: JUCE asks it whether the mouse is over a component.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                timeMs);
    }

    /** Moves in, presses, moves while held when asked, releases; window positions. */
    void press (juce::Point<float> at, juce::ModifierKeys button, juce::Point<float> releaseAt)
    {
        send (at, {});
        send (at, button);

        if (releaseAt != at)
        {
            send ((at + releaseAt) * 0.5f, button);
            send (releaseAt, button);
        }

        send (releaseAt, {});
        juce::ModifierKeys::currentModifiers = {};
    }

    static void runFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    NMBLProcessor processor;
    std::unique_ptr<CorvelEditor> editor;
};
} // namespace nmbl::test
