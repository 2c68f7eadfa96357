// The window only scales the design surface: limits, aspect, menu scale, the
// remembered scale and its debounced save, and the display fit test.
#include "tests/editor/CorvelEditorFixture.h"

#include <gtest/gtest.h>

#include <functional>

using nmbl::test::EditorOnProcessor;

using EditorScaling = EditorOnProcessor;

namespace
{
/** Runs the message loop until the condition holds or a generous time has passed. */
bool pumpUntil (const std::function<bool()>& condition, double timeoutMs = 5000.0)
{
    // The deadline is measured from this one start time, so the whole wait is bounded rather than
    // each pass.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // The condition is checked before any pumping, so a condition that already holds returns true
    // at once without running the loop.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > timeoutMs)
            return false;

        // The loop runs in 10 ms slices so that timers and posted messages can fire between
        // checks; the timeout can be overshot by up to about one slice.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}
} // namespace

TEST_F (EditorScaling, OpensAtTheDesignSizeWithHostResizingAndFixedAspect)
{
    auto& e = open();

    // The design size is 960x600, and the limits checked below are 0.75 times it (720x450) and 2
    // times it (1920x1200), with aspect 960/600 = 1.6.
    EXPECT_EQ (e.getWidth(), 960);
    EXPECT_EQ (e.getHeight(), 600);
    EXPECT_TRUE (e.isResizable());
    EXPECT_TRUE (e.ready);
    EXPECT_FALSE (e.saveSize.isTimerRunning());

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 450);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6);

    // No corner resizer of its own: only the surface and the overlays are children.
    for (auto* child : e.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    // The host's constrained resize keeps the aspect.
    e.setBoundsConstrained ({0, 0, 1200, 600});
    // A 1200x600 request is reshaped to keep 1.6, within rounding.
    EXPECT_NEAR (static_cast<double> (e.getWidth()) / e.getHeight(), 1.6, 0.01);
    // A 4000x2500 request is clamped to the 2.0 limit.
    e.setBoundsConstrained ({0, 0, 4000, 2500});
    EXPECT_EQ (e.getWidth(), 1920);
    EXPECT_EQ (e.getHeight(), 1200);
    EXPECT_FALSE (settingsFile().existsAsFile()); // nothing saved before the debounce
}

TEST_F (EditorScaling, OpensAtTheRememberedScaleWithoutSavingIt)
{
    // At 1.25 the window opens at 960*1.25 = 1200 by 600*1.25 = 750.
    windowsize::save ("Nimbrel", 1.25f);
    const auto written = settingsFile().getLastModificationTime();

    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1200);
    EXPECT_EQ (e.getHeight(), 750);
    EXPECT_FALSE (e.saveSize.isTimerRunning());
    EXPECT_FLOAT_EQ (e.content.getTransform().mat00, 1.25f);

    // 700 ms is longer than the 500 ms gap the burst test counts as enough for a save, so an
    // unchanged modification time shows the load did not rewrite the file.
    runFor (700);
    EXPECT_EQ (settingsFile().getLastModificationTime(), written);
    EXPECT_FLOAT_EQ (windowsize::load ("Nimbrel"), 1.25f);
}

TEST_F (EditorScaling, ResizeScalesTheSurfaceAndTheMenus)
{
    auto& e = open();

    struct Case
    {
        int width;
        float scale;
        float menuScale;
    };

    // The surface scale is width/960, so 1920 gives 2.0 and 600 gives 0.625; setSize bypasses the
    // constrainer, so 600 goes below the minimum. The menu scale stays within 0.75 to 1.5.
    for (const auto& c : {Case{720, 0.75f, 0.75f}, Case{960, 1.0f, 1.0f}, Case{1200, 1.25f, 1.25f},
                          Case{1440, 1.5f, 1.5f}, Case{1920, 2.0f, 1.5f}, Case{600, 0.625f, 0.75f}})
    {
        SCOPED_TRACE (c.width);
        // The height follows the aspect, e.g. 600/1.6 = 375.
        e.setSize (c.width, juce::roundToInt (c.width / 1.6));

        const auto transform = e.content.getTransform();
        EXPECT_FLOAT_EQ (transform.mat00, c.scale);
        EXPECT_FLOAT_EQ (transform.mat11, c.scale);
        EXPECT_FLOAT_EQ (transform.mat01, 0.0f);
        EXPECT_FLOAT_EQ (transform.mat02, 0.0f);
        EXPECT_FLOAT_EQ (transform.mat12, 0.0f);
        // The surface keeps its design bounds, and only its transform changes.
        EXPECT_EQ (e.content.getBounds(), juce::Rectangle<int> (0, 0, 960, 600));
        EXPECT_FLOAT_EQ (e.lookAndFeel->menuScale, c.menuScale);
        // The notices overlay is not scaled: it covers the window in window coordinates.
        EXPECT_EQ (e.notices.getBounds(), e.getLocalBounds());
        EXPECT_TRUE (e.saveSize.isTimerRunning());
    }
}

TEST_F (EditorScaling, ControlsStayOnTheSurfaceAndScaleWithTheWindow)
{
    auto& e = open();
    e.setSize (1200, 750);

    // Control bounds stay in surface units. At 1.25 they map to 800*1.25 = 1000, 552*1.25 = 690,
    // 136*1.25 = 170 and 40*1.25 = 50 in the window.
    EXPECT_EQ (e.engageKey.getBounds(), juce::Rectangle<int> (800, 552, 136, 40));
    EXPECT_EQ (e.getLocalArea (&e.engageKey, e.engageKey.getLocalBounds()), juce::Rectangle<int> (1000, 690, 170, 50));
    // 168*1.25 = 210 and 318*1.25 = 397.5.
    EXPECT_EQ (e.getLocalPoint (&e.content, juce::Point<float> (168, 318)), juce::Point<float> (210, 397.5f));

    // Hit-testing follows the scale: window points over SHIMMER's centre and the engage disc find them.
    e.setVisible (true);
    EXPECT_EQ (e.getComponentAt (210, 398), e.shimmerKnob.get());
    // 1146,715 maps back to about 916.8,572, inside the key. 1010,700 maps to 808,560, which is
    // inside the key's rectangle near its corner, so only the key's own hit test can reject it.
    EXPECT_EQ (e.getComponentAt (1146, 715), &e.engageKey);
    EXPECT_NE (e.getComponentAt (1010, 700), &e.engageKey); // beside the disc
}

TEST_F (EditorScaling, SetScaleLimitsAndRoundsTheWindowSize)
{
    auto& e = open();

    struct Case
    {
        float scale;
        int width, height;
    };

    // Scales are clamped to 0.75 to 2.0, and each side is rounded on its own: 1.0025 gives 962.4
    // -> 962 and 601.5 -> 602.
    for (const auto& c :
         {Case{3.0f, 1920, 1200}, Case{0.5f, 720, 450}, Case{1.25f, 1200, 750}, Case{1.0f, 960, 600},
          Case{2.0f, 1920, 1200}, Case{0.75f, 720, 450}, Case{1.1f, 1056, 660}, Case{1.0025f, 962, 602}})
    {
        SCOPED_TRACE (c.scale);
        e.setScale (c.scale);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
    }
}

TEST_F (EditorScaling, ABurstOfResizesIsSavedOnceAfterTheLast)
{
    auto& e = open();
    auto saves = 0;
    // The original callback is wrapped, so saves are counted while still writing the file.
    auto original = e.saveSize.callback;
    ASSERT_NE (original, nullptr);
    e.saveSize.callback = [&]
    {
        ++saves;
        original();
    };

    // A loaded machine may stall the loop past the debounce; only such a gap
    // may let a save through early.
    auto stalls = 0;
    auto lastResize = 0.0;

    // Twenty resizes 100 ms apart each restart the debounce; the widths run from 960 to 960 +
    // 12*19 = 1188.
    for (int i = 0; i < 20; ++i)
    {
        e.setSize (960 + 12 * i, 600);
        lastResize = juce::Time::getMillisecondCounterHiRes();
        runFor (100);
        stalls += juce::Time::getMillisecondCounterHiRes() - lastResize >= 500.0 ? 1 : 0;
    }

    EXPECT_LE (saves, stalls);

    if (stalls == 0)
    {
        // Without stalls, the file must still be absent while under 500 ms have passed since the
        // last resize.
        runFor (250);

        if (juce::Time::getMillisecondCounterHiRes() - lastResize < 500.0)
        {
            EXPECT_EQ (saves, 0);
            EXPECT_FALSE (settingsFile().existsAsFile());
        }
    }

    const auto savesBefore = saves;
    // The timer stops once the pending save has run.
    ASSERT_TRUE (pumpUntil ([&] { return ! e.saveSize.isTimerRunning(); }));
    runFor (100);
    EXPECT_LE (saves - savesBefore, 1);
    EXPECT_LE (saves, stalls + 1);
    EXPECT_GE (saves, 1);
    // The saved scale is the last width over the design width: 1188/960 = 1.2375.
    EXPECT_NEAR (windowsize::load ("Nimbrel"), (960.0f + 12.0f * 19.0f) / 960.0f, 1.0e-4);

    // A scale chosen later is saved too.
    const auto savesBeforeMenu = saves;
    // A scale chosen through setScale goes through the same debounce as a window resize.
    e.setScale (1.5f);
    ASSERT_TRUE (pumpUntil ([&] { return saves > savesBeforeMenu; }));
    runFor (100);
    EXPECT_EQ (saves, savesBeforeMenu + 1);
    EXPECT_FLOAT_EQ (windowsize::load ("Nimbrel"), 1.5f);
}

TEST_F (EditorScaling, ClosingSoonAfterAResizeRemembersNothing)
{
    auto& e = open();
    e.setScale (1.5f);
    ASSERT_TRUE (e.saveSize.isTimerRunning());
    // No loop runs between the resize and the close, so however slow the
    // machine, the save cannot have come due.
    editor.reset();
    runFor (600);

    EXPECT_FALSE (settingsFile().existsAsFile());
    // With no file, the load falls back to 1.0.
    EXPECT_FLOAT_EQ (windowsize::load ("Nimbrel"), 1.0f);
}

TEST_F (EditorScaling, SaveSizeFiresOncePerStart)
{
    CorvelEditor::SaveSize timer;
    auto calls = 0;
    timer.timerCallback(); // no callback set: nothing happens
    timer.callback = [&] { ++calls; };
    timer.startTimer (20);
    ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }));
    runFor (100);
    EXPECT_EQ (calls, 1);
    // The timer stops itself after firing, so it fires once per start.
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST (EditorSizeFit, UserAreaNeedsTheWindowAndATitleBarOfRoom)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float scale;
        bool fits;
    };

    // A fit needs width >= 960*scale and height >= 600*scale + 32. For example, 960x632 fits at
    // 1.0 but 631 does not, and 1920x1200 fails at 2.0 because 1232 > 1200. The area's origin
    // plays no part.
    for (const auto& c :
         {Case{{0, 0, 1920, 1200}, 2.0f, false}, Case{{0, 0, 1920, 1200}, 1.5f, true},
          Case{{0, 0, 1440, 900}, 1.5f, false}, Case{{0, 0, 1440, 900}, 1.25f, true},
          Case{{0, 0, 1440, 900}, 2.0f, false}, Case{{0, 0, 960, 632}, 1.0f, true}, Case{{0, 0, 960, 631}, 1.0f, false},
          Case{{0, 0, 959, 900}, 1.0f, false}, Case{{200, 30, 720, 482}, 0.75f, true}})
    {
        SCOPED_TRACE (c.area.toString() + " at " + juce::String (c.scale));
        EXPECT_EQ (CorvelEditor::userAreaFits (c.area, c.scale), c.fits);
    }
}

TEST_F (EditorScaling, AHiddenEditorIsFittedToTheDisplayAtTheOrigin)
{
    auto& e = open();
    ASSERT_FALSE (e.isShowing());

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The display holding the origin is used, falling back to the primary display; with no display
    // at all, every scale is expected to fit.
    const auto* display = displays.getDisplayForRect ({0, 0, 1, 1});
    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    for (const auto scale : windowsize::scales)
    {
        SCOPED_TRACE (scale);
        const auto expected = display == nullptr || CorvelEditor::userAreaFits (display->userArea, scale);
        EXPECT_EQ (e.sizeFits (scale), expected);
    }
}
