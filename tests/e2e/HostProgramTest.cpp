// The bundle's editor in a bare VST3 host's own X window, with the host's run loop
// lent to it: from attached() on, the host's GUI thread (the test's main thread) is
// the plug-in's message thread. The host keeps its own copy of the program parameter
// like every other value; it learns of a program only through that parameter.
//
// A program the plug-in picks itself (from its keys and menu, by undo, by a switch of
// the compare slots) must reach the host's copy and the edit controller. A program
// the host picks itself must not come back to it as an edit: each would be an undo
// step and a modified session in a DAW. Needs a display with the XTest extension.

#include "tests/e2e/BareHost.h"
#include "tests/e2e/HostView.h"
#include "tests/e2e/XInput.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace
{
using namespace nmbl::barehost;
using namespace std::chrono_literals;
namespace xinput = nmbl::test::xinput;
using nmbl::test::HostWindow;
using nmbl::test::RunLoop;

constexpr float kDesignWidth = 960.0f;
constexpr int kWindowLeft = 60, kWindowTop = 60;

// What the user does in the editor, and where on its 960 × 600 design surface
// (the header keys' bounds in editor/CorvelEditor.cpp).
enum class Input
{
    previousKey,
    nextKey,
    presetMenuFirstItem,
    presetMenuSubmenuItem,
    aKey,
    bKey,
    copyKey,
    undoKey,
    redoKey,
    ctrlZ,
    ctrlShiftZ
};

struct Place
{
    float x, y;
};

constexpr Place previousKey { 538.0f, 20.0f }, nextKey { 570.0f, 20.0f }, aKey { 698.0f, 20.0f },
    bKey { 730.0f, 20.0f }, copyKey { 770.0f, 20.0f }, undoKey { 818.0f, 20.0f }, redoKey { 850.0f, 20.0f },
    presetField { 412.0f, 20.0f }, emptyHeader { 634.0f, 20.0f };

const char* nameOf (Input input)
{
    switch (input)
    {
        case Input::previousKey: return "\"Previous preset\"";
        case Input::nextKey: return "\"Next preset\"";
        case Input::presetMenuFirstItem: return "the preset menu's \"Init\"";
        case Input::presetMenuSubmenuItem: return "the preset menu's \"Pad / Atmosphere Pad\"";
        case Input::aKey: return "\"A\"";
        case Input::bKey: return "\"B\"";
        case Input::copyKey: return "\"A>B\"";
        case Input::undoKey: return "\"Undo\"";
        case Input::redoKey: return "\"Redo\"";
        case Input::ctrlZ: return "Ctrl+Z";
        case Input::ctrlShiftZ: return "Ctrl+Shift+Z";
    }
    return "?";
}

// One thing the user does and the program the plug-in holds after it.
struct Step
{
    Input input;
    int program;
};

//==============================================================================
class HostProgram : public ::testing::TestWithParam<HandlerGiven>
{
protected:
    // One bundle for the suite: each test's instance and editor come from the same loaded JUCE.
    static void SetUpTestSuite()
    {
        bundle = std::make_unique<Bundle>();
        bundle->load();
    }

    static void TearDownTestSuite() { bundle.reset(); }

    void SetUp() override
    {
        if (! xinput::available())
            GTEST_SKIP() << "needs a display with the XTest extension";

        ASSERT_NE (bundle->factory, nullptr) << "the bundle did not load";
        guiThread = std::this_thread::get_id();
        plugin = std::make_unique<HostedPlugin> (*bundle);
        ASSERT_NO_FATAL_FAILURE (plugin->load (GetParam()));
        ASSERT_NO_FATAL_FAILURE (plugin->startProcessing());
        ASSERT_NO_FATAL_FAILURE (openEditor());
    }

    void TearDown() override
    {
        closeEditor();

        if (plugin == nullptr)
            return;

        plugin->unload();

        // With the run loop lent, the plug-in's message thread is the host's GUI thread:
        // everything it sends comes on a thread the host owns.
        plugin->expectCallsOnlyOn ({ guiThread, hostThread.id() });

        plugin.reset();
    }

    //==========================================================================
    void openEditor()
    {
        view = Steinberg::owned (plugin->controller->createView (vst::ViewType::kEditor));
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);

        Steinberg::ViewRect size;
        ASSERT_EQ (view->getSize (&size), Steinberg::kResultOk);
        window = std::make_unique<HostWindow> (loop, kWindowLeft, kWindowTop, size.getWidth(), size.getHeight());
        ASSERT_NE (window->handle(), 0u) << "no X display";

        ASSERT_EQ (view->setFrame (window.get()), Steinberg::kResultOk);
        const auto parent = reinterpret_cast<void*> (window->handle());
        ASSERT_EQ (view->attached (parent, Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
        attached = true;
        ASSERT_GT (loop.watchedDescriptors(), 1u) << "the plug-in registered nothing with the host's run loop";

        ASSERT_EQ (view->getSize (&size), Steinberg::kResultOk);
        scale = (float) size.getWidth() / kDesignWidth;

        // The plug-in's window, inside the host's, is under the header once it is shown.
        const auto [x, y] = onScreen (emptyHeader);
        ASSERT_TRUE (runUntil ([&] { return xinput::depthBelow (window->handle(), x, y) >= 1; }))
            << "the editor never showed in the host's window";
        runFor (200ms);
    }

    void closeEditor()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            attached = false;
            view->setFrame (nullptr);
            view = nullptr;
        }
        window.reset();
    }

    //==========================================================================
    // The host's GUI thread at work: its run loop, and the blocks its audio thread plays meanwhile.
    bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            loop.runOnce (5ms);
            plugin->processBlock();
        }
        return true;
    }

    void runFor (std::chrono::milliseconds time)
    {
        runUntil ([] { return false; }, time);
    }

    std::pair<int, int> onScreen (Place place) const
    {
        return { window->left() + (int) std::lround (place.x * scale),
                 window->top() + (int) std::lround (place.y * scale) };
    }

    void click (Place place)
    {
        const auto [x, y] = onScreen (place);
        xinput::moveTo (x, y);
        runFor (60ms);
        xinput::button (1, true);
        runFor (30ms);
        xinput::button (1, false);
    }

    // The preset menu opens under the preset field; it is a window of its own.
    void pickFromPresetMenu (std::initializer_list<const char*> keys)
    {
        const auto [fieldX, fieldY] = onScreen (presetField);
        const auto below = std::pair { fieldX, fieldY + (int) std::lround (40.0f * scale) };
        const auto host = xinput::topLevelAt (below.first, below.second);
        click (presetField);
        ASSERT_TRUE (runUntil ([&] { return xinput::topLevelAt (below.first, below.second) != host; }))
            << "no preset menu";
        runFor (150ms);

        for (const auto* key : keys)
        {
            xinput::tap (key);
            runFor (100ms);
        }

        ASSERT_TRUE (runUntil ([&] { return xinput::topLevelAt (below.first, below.second) == host; }))
            << "the preset menu stays open";
    }

    // A click on the header's empty part gives the editor the keyboard first.
    void shortcut (std::initializer_list<const char*> modifiers)
    {
        click (emptyHeader);
        runFor (150ms);
        xinput::tap ("z", modifiers);
    }

    void perform (Input input)
    {
        switch (input)
        {
            case Input::previousKey: click (previousKey); break;
            case Input::nextKey: click (nextKey); break;
            case Input::presetMenuFirstItem: pickFromPresetMenu ({ "Down", "Return" }); break;
            case Input::presetMenuSubmenuItem: pickFromPresetMenu ({ "Down", "Down", "Right", "Return" }); break;
            case Input::aKey: click (aKey); break;
            case Input::bKey: click (bKey); break;
            case Input::copyKey: click (copyKey); break;
            case Input::undoKey: click (undoKey); break;
            case Input::redoKey: click (redoKey); break;
            case Input::ctrlZ: shortcut ({ "Control_L" }); break;
            case Input::ctrlShiftZ: shortcut ({ "Control_L", "Shift_L" }); break;
        }
    }

    //==========================================================================
    // Each step first has to reach the plug-in (the input landed); then, after a
    // moment of the run loop, the host's copy and the controller must hold it too.
    void play (std::initializer_list<Step> steps)
    {
        std::string after;
        for (const auto& step : steps)
        {
            after += (after.empty() ? "" : ", ") + std::string (nameOf (step.input));
            const auto expected = (double) step.program / (double) kLastProgram;

            perform (step.input);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE (runUntil ([&] { return plugin->pluginSide().program == step.program; }))
                << "after " << after << " the plug-in holds program " << plugin->pluginSide().program << ", not "
                << step.program;

            const auto id = plugin->program.id;
            const auto hostHolds = [&] { return sameSetting (kLastProgram, plugin->copyOf (id), expected); };
            const auto controllerHolds = [&]
            { return sameSetting (kLastProgram, plugin->controller->getParamNormalized (id), expected); };
            runUntil ([&] { return hostHolds() && controllerHolds(); }, 3s);

            EXPECT_TRUE (hostHolds()) << "after " << after << " the plug-in holds program " << step.program
                                      << ", the host's copy of the program parameter " << shown (plugin->copyOf (id))
                                      << " (program " << std::lround (plugin->copyOf (id) * kLastProgram) << ")";
            EXPECT_TRUE (controllerHolds()) << "after " << after << " the plug-in holds program " << step.program
                                            << ", the controller's getParamNormalized gives "
                                            << shown (plugin->controller->getParamNormalized (id));
        }
    }

    static std::unique_ptr<Bundle> bundle;

    std::thread::id guiThread;
    HostThread hostThread { "host thread" };
    std::unique_ptr<HostedPlugin> plugin;

    RunLoop loop;
    std::unique_ptr<HostWindow> window;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    bool attached = false;
    float scale = 1.0f;
};

std::unique_ptr<Bundle> HostProgram::bundle;

//==============================================================================
TEST_P (HostProgram, ProgramPickedInTheEditorReachesTheHost)
{
    play ({
        { Input::nextKey, 1 },
        { Input::nextKey, 2 },
        { Input::previousKey, 1 },
        { Input::presetMenuFirstItem, 0 },
        { Input::previousKey, 14 },
        { Input::presetMenuSubmenuItem, 1 },
    });
}

// Each undo and redo brings back a program other than the one the host last heard of.
TEST_P (HostProgram, ProgramBroughtBackByUndoReachesTheHost)
{
    play ({
        { Input::nextKey, 1 },
        { Input::nextKey, 2 },
        { Input::undoKey, 1 },
        { Input::ctrlZ, 0 },
        { Input::redoKey, 1 },
        { Input::ctrlShiftZ, 2 },
    });
}

// Slot B starts as a copy of A; each switch and the copy over B bring back the other slot's program.
TEST_P (HostProgram, ProgramBroughtBackByACompareSwitchReachesTheHost)
{
    play ({
        { Input::nextKey, 1 },
        { Input::bKey, 1 },
        { Input::nextKey, 2 },
        { Input::aKey, 1 },
        { Input::bKey, 2 },
        { Input::copyKey, 1 },
    });
}

// The host sets the program parameter itself, on its GUI thread (the plug-in's message
// thread here) and on another of its threads: it hears nothing of it back.
TEST_P (HostProgram, TheHostsOwnPickSendsNothingBack)
{
    struct HostPick
    {
        bool onGuiThread;
        int program;
    };

    const HostPick picks[] = { { true, 14 }, { true, 3 }, { false, 14 }, { false, 3 } };
    const auto id = plugin->program.id;

    for (const auto& pick : picks)
    {
        SCOPED_TRACE ("program " + std::to_string (pick.program) + " picked on the host's "
                      + (pick.onGuiThread ? "GUI thread" : "other thread"));
        const auto heardBefore = plugin->callsHeard().size();

        if (pick.onGuiThread)
            plugin->pickProgram (pick.program);
        else
            hostThread.run ([&] { plugin->pickProgram (pick.program); });
        runFor (300ms);

        const auto calls = plugin->callsHeard();
        for (auto i = heardBefore; i < calls.size(); ++i)
            if (calls[i].id == id && (calls[i].what == "performEdit" || calls[i].what == "beginEdit"))
                ADD_FAILURE() << calls[i].what << " of the program parameter came back on thread \""
                              << calls[i].threadName << "\"";

        EXPECT_EQ (plugin->pluginSide().program, pick.program) << "the plug-in's state";
        const auto expected = (double) pick.program / (double) kLastProgram;
        EXPECT_TRUE (sameSetting (kLastProgram, plugin->copyOf (id), expected))
            << "the host's copy holds " << shown (plugin->copyOf (id));
        EXPECT_TRUE (sameSetting (kLastProgram, plugin->controller->getParamNormalized (id), expected))
            << "the controller's getParamNormalized gives " << shown (plugin->controller->getParamNormalized (id));
    }
}

INSTANTIATE_TEST_SUITE_P (Orders, HostProgram, bothOrders(), orderName);

} // namespace
