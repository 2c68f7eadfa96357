// The built bundle's editor in JUCE's VST3 host, embedded in an X window of
// the host's own as a DAW embeds it, driven by real X input: once a click has
// given the editor the keyboard, the keys it does not use reach the host's
// window, each once, and the editor still acts on its own. Needs a display.
#include "tests/e2e/XInput.h"
#include "tests/support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using nmbl::test::pumpUntil;
namespace xinput = nmbl::test::xinput;

juce::File bundle()
{
    return juce::File (NIMBREL_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The host's window around the plug-in's editor. It records the keys that
    reach it: those its focused component leaves, and those the editor's
    window (JUCE's VST3 host window, which swallows keys) would take. */
class HostWindow : public juce::Component, private juce::KeyListener
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editorToHold)
        : editor (editorToHold)
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (editor);
        editor.addKeyListener (this);
        setBounds (kOrigin.x, kOrigin.y, editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
        toFront (true);
        grabKeyboardFocus();
    }

    ~HostWindow() override
    {
        editor.removeKeyListener (this);
        removeFromDesktop();
    }

    bool keyPressed (const juce::KeyPress& key) override { return keyPressed (key, this); }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        presses.push_back (key);
        return true;
    }

    bool keyStateChanged (bool isKeyDown) override { return keyStateChanged (isKeyDown, this); }

    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        releases += isKeyDown ? 0 : 1;
        return false;
    }

    /** A point of the editor's design surface on the screen. */
    juce::Point<int> onScreen (juce::Point<float> design) const
    {
        const auto scale = (float) editor.getWidth() / 960.0f;
        return getScreenPosition() + (design * scale).roundToInt();
    }

    static constexpr juce::Point<int> kOrigin{60, 60};

    juce::AudioProcessorEditor& editor;
    std::vector<juce::KeyPress> presses;
    int releases = 0;
};

class HostKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xinput::available())
            GTEST_SKIP() << "needs a display with the XTest extension";

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle().getFullPathName());
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;

        for (auto* p : plugin->getParameters())
            if (p->getName (100) == "Shimmer")
                shimmer = p;

        ASSERT_NE (shimmer, nullptr);
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);

        // The plug-in's own window, inside the host's, is under the knob once it is shown.
        const auto knob = window->onScreen ({168.0f, 318.0f});
        const auto hostWindow = (unsigned long) window->getPeer()->getNativeHandle();
        ASSERT_TRUE (pumpUntil ([&] { return xinput::depthBelow (hostWindow, knob.x, knob.y) >= 2; }));
        settle();
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        plugin.reset();
    }

    /** Lets both sides read and answer what the server sent. */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (150); }

    /** Drags the SHIMMER knob up by so many pixels, starting a little off its centre. */
    void dragShimmer (int offset, int pixels)
    {
        const auto start = window->onScreen ({168.0f, 318.0f}) + juce::Point<int> (offset, 0);
        xinput::moveTo (start.x, start.y);
        xinput::button (1, true);

        for (int step = 1; step <= 10; ++step)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            xinput::moveTo (start.x, start.y - pixels * step / 10);
        }

        xinput::button (1, false);
        settle();
    }

    std::vector<int> codesReceived() const
    {
        std::vector<int> codes;
        for (const auto& key : window->presses)
            codes.push_back (key.getKeyCode());
        return codes;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    juce::AudioProcessorParameter* shimmer = nullptr;
};

TEST_F (HostKeys, UnusedKeysReachTheHostOnceAndTheEditorKeepsItsOwn)
{
    // Two drags, two undo steps; the click also gives the editor the keyboard.
    const auto before = shimmer->getValue();
    dragShimmer (0, 40);
    ASSERT_TRUE (pumpUntil ([&] { return shimmer->getValue() > before + 0.05f; }));
    const auto afterFirst = shimmer->getValue();
    juce::Thread::sleep (500); // so that the next press is no double-click
    dragShimmer (20, 40);
    ASSERT_TRUE (pumpUntil ([&] { return shimmer->getValue() > afterFirst + 0.05f; }));
    const auto afterSecond = shimmer->getValue();

    // Space and a letter the editor does not use go to the host, each once.
    xinput::tap ("space");
    xinput::tap ("q");
    ASSERT_TRUE (pumpUntil ([&] { return window->presses.size() >= 2 && window->releases >= 2; }));
    settle();
    EXPECT_EQ (codesReceived(), (std::vector<int>{' ', 'q'}));
    EXPECT_EQ (window->releases, 2);

    // Its own shortcuts stay with the editor, and each acts once.
    struct Shortcut
    {
        const char* key;
        std::initializer_list<const char*> modifiers;
        float expected;
    };
    const Shortcut shortcuts[] = {
        {"z", {"Control_L"}, afterFirst},
        {"z", {"Control_L", "Shift_L"}, afterSecond},
        {"z", {"Control_L"}, afterFirst},
        {"y", {"Control_L"}, afterSecond},
    };

    for (const auto& shortcut : shortcuts)
    {
        xinput::tap (shortcut.key, shortcut.modifiers);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (shimmer->getValue() - shortcut.expected) < 1.0e-6f; }))
            << shortcut.key << " with " << shortcut.modifiers.size() << " modifiers: " << shimmer->getValue();
    }

    settle();
    EXPECT_EQ (codesReceived(), (std::vector<int>{' ', 'q'}));
    EXPECT_EQ (window->releases, 2);

    // Escape is the host's while no learn is running.
    xinput::tap ("Escape");
    ASSERT_TRUE (pumpUntil ([&] { return window->presses.size() == 3 && window->releases == 3; }));
    EXPECT_EQ (window->presses.back().getKeyCode(), juce::KeyPress::escapeKey);
}

TEST_F (HostKeys, EscapeCancelsALearnTheMenuStartedAndOnlyThenGoesToTheHost)
{
    const auto knob = window->onScreen ({168.0f, 318.0f});
    const auto inMenu = knob + juce::Point<int> (20, 20); // the menu opens down and right of the pointer
    const auto host = xinput::topLevelAt (inMenu.x, inMenu.y);

    for (const auto clicked : {false, true})
    {
        SCOPED_TRACE (clicked ? "\"MIDI Learn\" clicked" : "\"MIDI Learn\" chosen with the keyboard");
        const auto before = window->presses.size();

        xinput::moveTo (knob.x, knob.y);
        xinput::button (3, true);
        xinput::button (3, false);
        ASSERT_TRUE (pumpUntil ([&] { return xinput::topLevelAt (inMenu.x, inMenu.y) != host; })) << "no menu";
        settle();

        if (clicked)
        {
            // Below the 6-unit border and the 24-unit header: the first item, 28 high.
            auto x = 0, y = 0;
            xinput::originOf (xinput::topLevelAt (inMenu.x, inMenu.y), x, y);
            xinput::moveTo (x + 40, y + 44);
            settle();
            xinput::button (1, true);
            xinput::button (1, false);
        }
        else
        {
            xinput::tap ("Down");
            xinput::tap ("Return");
        }

        ASSERT_TRUE (pumpUntil ([&] { return xinput::topLevelAt (inMenu.x, inMenu.y) == host; })) << "the menu stays";
        settle();
        EXPECT_EQ (window->presses.size(), before) << "the menu's keys reached the host";

        // The first Escape ends the learn; the second finds none and goes on.
        xinput::tap ("Escape");
        settle();
        EXPECT_EQ (window->presses.size(), before);

        xinput::tap ("Escape");
        ASSERT_TRUE (
            pumpUntil ([&] { return window->presses.size() == before + 1 && window->releases == (int) before + 1; }));
        EXPECT_EQ (window->presses.back().getKeyCode(), juce::KeyPress::escapeKey);
    }
}
} // namespace
