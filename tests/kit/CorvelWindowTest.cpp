// Tests that need a display: real mouse events through a window, focus and
// alert windows. The suite runs them under xvfb-run.
#include "kit/EngageKey.h"
#include "kit/LookAndFeel.h"
#include "kit/Palette.h"
#include "tests/kit/CorvelTestSupport.h"

namespace
{
using corvel::test::sameColour;

/** A window holding one control, with mouse events sent through its peer as
    the operating system would send them. */
class OnScreen
{
public:
    // The host reaches 20 past the control's bottom-right corner and goes on the desktop with no
    // style flags. That gives it the peer that send drives.
    explicit OnScreen (juce::Component& control, juce::Rectangle<int> bounds)
    {
        juce::Desktop::getInstance(); // loads Xlib
        host.setSize (bounds.getRight() + 20, bounds.getBottom() + 20);
        host.addAndMakeVisible (control);
        control.setBounds (bounds);
        host.addToDesktop (0);
        host.setVisible (true);
    }

    // Removing the host from the desktop destroys its peer while the control, owned by the caller,
    // is still alive.
    ~OnScreen() { host.removeFromDesktop(); }

    // Move without buttons, press, optionally drag to releaseAt, then release there, in the order
    // an operating system reports a click.
    void press (juce::Point<float> at, juce::ModifierKeys button, juce::Point<float> releaseAt)
    {
        send (at, {});
        send (at, button);
        if (releaseAt != at)
            send (releaseAt, button);
        send (releaseAt, {});
    }

    juce::Component host;

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        auto* peer = host.getPeer();
        // In this void helper a failed ASSERT ends only send, not the whole test.
        ASSERT_NE (peer, nullptr);
        // The global modifier state is set too, so code that reads ModifierKeys::currentModifiers
        // sees the same buttons as the event.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
};

class CorvelEngageKeyMouse : public ::testing::Test
{
protected:
    // onClick both counts and toggles engaged. The tests expect engaged to start true, so a false
    // value after one press proves a real click.
    CorvelEngageKeyMouse()
    {
        key.onClick = [this]
        {
            ++clicks;
            key.engaged = !key.engaged;
        };
        key.onRightClick = [this] { ++rightClicks; };
    }

    // Declared before key, because key is constructed from fonts and members are initialised in
    // declaration order.
    const corvel::Fonts fonts = corvel::test::loadFonts();
    corvel::EngageKey key{fonts};
    int clicks = 0, rightClicks = 0;

    // The key at (20, 10), 160 × 60: its disc's centre is at (20 + 141, 10 + 30).
    const juce::Rectangle<int> bounds{20, 10, 160, 60};
    // In host coordinates: the bounds origin plus (141, 30). caption lies left of the disc on the
    // same row.
    const juce::Point<float> disc{161.0f, 40.0f};
    const juce::Point<float> caption{60.0f, 40.0f};

    const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
    const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
};

TEST_F (CorvelEngageKeyMouse, PlainClickOnTheDiscClicks)
{
    OnScreen screen (key, bounds);
    screen.press (disc, left, disc);

    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (rightClicks, 0);
    EXPECT_FALSE (key.engaged);
}

TEST_F (CorvelEngageKeyMouse, PopupMenuClickOnlyCallsOnRightClick)
{
    OnScreen screen (key, bounds);

    // Still, and moved a little while held: neither presses nor clicks the key.
    screen.press (disc, right, disc);
    // A still right press leaves the key hovered rather than pressed.
    EXPECT_EQ (key.getState(), juce::Button::buttonOver);
    screen.press (disc, right, disc + juce::Point<float> (3.0f, 2.0f));

    EXPECT_EQ (rightClicks, 2);
    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (key.engaged);

    // A plain click afterwards still works.
    screen.press (disc, left, disc);
    EXPECT_EQ (clicks, 1);
}

TEST_F (CorvelEngageKeyMouse, CtrlClickOpensTheMenuOnlyOnMacOS)
{
    OnScreen screen (key, bounds);
    screen.press (disc, left.withFlags (juce::ModifierKeys::ctrlModifier), disc);

#if JUCE_MAC
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (key.engaged);
#else
    // Elsewhere it is a plain click: it switches the effect.
    EXPECT_EQ (rightClicks, 0);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (key.engaged);
#endif
}

TEST_F (CorvelEngageKeyMouse, PopupMenuClickWithoutHandlerDoesNothing)
{
    // Cleared before the window opens, so a right press finds no handler and must not fall back to
    // a click.
    key.onRightClick = nullptr;
    OnScreen screen (key, bounds);
    screen.press (disc, right, disc);

    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (key.engaged);
}

TEST_F (CorvelEngageKeyMouse, TheCaptionDoesNotReact)
{
    OnScreen screen (key, bounds);
    screen.press (caption, left, caption);
    screen.press (caption, right, caption);

    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (rightClicks, 0);
    EXPECT_TRUE (key.engaged);
}

//==============================================================================
TEST (CorvelLookAndFeelWindows, TextEditorOutlineFollowsKeyboardFocus)
{
    corvel::LookAndFeel lf{corvel::test::loadFonts()};
    juce::TextEditor editor;
    editor.setLookAndFeel (&lf);
    OnScreen screen (editor, {10, 10, 200, 30});
    // The request for focus may be refused by the display, which is why the test skips below
    // instead of failing.
    screen.host.toFront (true);

    const auto outlinePixel = [&editor]
    { return corvel::test::snapshot (editor, 1.0f).getPixelAt (100, 0).withAlpha (1.0f); };

    editor.grabKeyboardFocus();
    if (!editor.hasKeyboardFocus (true))
    {
        // GTEST_SKIP returns at once, so the LookAndFeel is detached first.
        editor.setLookAndFeel (nullptr);
        GTEST_SKIP() << "the display gives no keyboard focus";
    }

    EXPECT_TRUE (sameColour (outlinePixel(), corvel::palette().accent, 12));

    juce::Component::unfocusAllComponents();
    // ASSERT, because the outline check that follows means nothing if focus stayed.
    ASSERT_FALSE (editor.hasKeyboardFocus (true));
    EXPECT_TRUE (sameColour (outlinePixel(), corvel::palette().outline, 6));
    editor.setLookAndFeel (nullptr);
}

TEST (CorvelLookAndFeelWindows, AlertBoxHasAnAccentBarAboveTheText)
{
    corvel::LookAndFeel lf{corvel::test::loadFonts()};
    const auto& p = corvel::palette();
    juce::AlertWindow alert ("Preset", "The preset could not be loaded.", juce::MessageBoxIconType::NoIcon);
    alert.setSize (300, 150);
    juce::TextLayout text;
    juce::Image image (juce::Image::ARGB, 300, 150, true);
    juce::Graphics g (image);
    // The text area starts at y = 40 and the bar is expected on rows 34 and 35 only, with row 33
    // panel. At x = 50 the row is panel again, so the bar ends somewhere between x = 30 and 50.
    lf.drawAlertBox (g, alert, {20, 40, 260, 60}, text);

    EXPECT_TRUE (sameColour (image.getPixelAt (30, 34), p.accent));
    EXPECT_TRUE (sameColour (image.getPixelAt (30, 35), p.accent));
    EXPECT_TRUE (sameColour (image.getPixelAt (30, 33), p.panel));
    EXPECT_TRUE (sameColour (image.getPixelAt (50, 34), p.panel));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}
} // namespace
