// The product controls in a real window: mouse events go through the peer as
// the operating system sends them, so focus is taken before each press, and
// the selector's tooltip follows the real pointer. Needs a display.
#include "editor/ProductControls.h"
#include "tests/kit/KitTestSupport.h"

#include <gtest/gtest.h>

using namespace corvelkit;
using nmblkit::ChoiceKeys;
using nmblkit::FootKey;
using nmblkit::ShimmerKnob;

namespace
{
const juce::Colour cyan{0xff9fe6ff};
const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
// Opens the learn menu on every platform, as the right button does.
const juce::ModifierKeys ctrlClick = left.withFlags (juce::ModifierKeys::ctrlModifier);

const char* nameOf (juce::ModifierKeys press)
{
    return press.isRightButtonDown() ? "right button" : "Ctrl-click";
}

const KitFonts& kitFonts()
{
    static const auto fonts = corvelkit::test::loadKitFonts();
    return fonts;
}

/** A window holding one control at its own bounds. */
class OnScreen
{
public:
    explicit OnScreen (juce::Component& control)
    {
        const auto bounds = control.getBounds();
        host.setSize (bounds.getRight() + 20, bounds.getBottom() + 20);
        host.addAndMakeVisible (control);
        host.addToDesktop (0);
        host.setVisible (true);
    }

    ~OnScreen() { host.removeFromDesktop(); }

    /** Moves in, presses, optionally moves while held, releases. Positions
        are in the window. */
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
        ASSERT_NE (peer, nullptr);
        // The real pointer goes there too: JUCE asks it whether the mouse is over a component.
        juce::Desktop::setMousePosition (host.localPointToGlobal (at).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
};
} // namespace

//==============================================================================
TEST (ProductFootKeyOnScreen, PopupMenuClickOpensTheMenuAndNeverTogglesTheKey)
{
    for (const auto press : {right, ctrlClick})
    {
        for (const auto lit : {false, true})
        {
            SCOPED_TRACE (nameOf (press));
            FootKey key (kitFonts(), Finish::pearl, "Freeze", "FREEZE", cyan, true);
            key.setBounds (20, 10, 88, 28);
            key.setToggleState (lit, juce::dontSendNotification);

            // The editor's click action toggles "freeze".
            auto clicks = 0;
            auto rightClicks = 0;
            key.onClick = [&]
            {
                ++clicks;
                key.setToggleState (!key.getToggleState(), juce::dontSendNotification);
            };
            key.onRightClick = [&rightClicks] { ++rightClicks; };

            OnScreen screen (key);
            const juce::Point<float> middle{64.0f, 24.0f};

            // Still, and moved a little while held. The first press also gives
            // the key the keyboard focus while the button is down.
            screen.press (middle, press, middle);
            EXPECT_NE (key.getState(), juce::Button::buttonDown);
            screen.press (middle, press, middle.translated (3.0f, 2.0f));

            EXPECT_EQ (rightClicks, 2);
            EXPECT_EQ (clicks, 0);
            EXPECT_EQ (key.getToggleState(), lit);

            // A plain click still toggles through the click action.
            screen.press (middle, left, middle);
            EXPECT_EQ (clicks, 1);
            EXPECT_EQ (key.getToggleState(), !lit);
            EXPECT_EQ (rightClicks, 2);
        }
    }
}

TEST (ProductChoiceKeysOnScreen, PopupMenuClickOpensTheMenuAndNeverSelects)
{
    for (const auto press : {right, ctrlClick})
    {
        SCOPED_TRACE (nameOf (press));
        ChoiceKeys keys (kitFonts(), Finish::pearl, "Interval", {"OCTAVE", "FIFTH", "LOW"}, cyan);
        keys.setBounds (20, 10, 306, 28);

        auto changes = 0;
        auto rightClicks = 0;
        keys.onChange = [&changes] (int) { ++changes; };
        keys.onRightClick = [&rightClicks] { ++rightClicks; };

        OnScreen screen (keys);
        const juce::Point<float> third{20.0f + 250.0f, 24.0f};
        const juce::Point<float> second{20.0f + 150.0f, 24.0f};

        screen.press (third, press, third);
        screen.press (third, press, second);

        EXPECT_EQ (rightClicks, 2);
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (keys.selected, 0);

        screen.press (third, left, third);
        EXPECT_EQ (keys.selected, 2);
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (rightClicks, 2);
    }
}

TEST (ProductShimmerKnobOnScreen, PopupMenuClickAndDragLeaveTheValueAndOnlyTheDiscTakesTheMouse)
{
    for (const auto press : {right, ctrlClick})
    {
        SCOPED_TRACE (nameOf (press));
        // The MIX knob moved into a small window: bounds (20, 10, 62, 55), disc centre (51, 37).
        ShimmerKnob knob (kitFonts(), Finish::pearl, KnobSize::small, "Mix", cyan, {51.0f, 37.0f}, 22.0f);
        ASSERT_EQ (knob.getBounds(), juce::Rectangle<int> (20, 10, 62, 55));
        knob.setRange (0.0, 1.0);
        knob.setValue (0.4, juce::dontSendNotification);

        auto rightClicks = 0;
        auto changes = 0;
        knob.onRightClick = [&rightClicks] { ++rightClicks; };
        knob.onValueChange = [&changes] { ++changes; };

        OnScreen screen (knob);
        const juce::Point<float> disc{51.0f, 37.0f};

        screen.press (disc, press, disc.translated (0.0f, -40.0f));
        EXPECT_EQ (rightClicks, 1);
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (knob.getValue(), 0.4);

        // The corners of its bounds (label and value) belong to what lies behind.
        EXPECT_EQ (screen.host.getComponentAt (juce::Point<int> (21, 11)), &screen.host);
        EXPECT_EQ (screen.host.getComponentAt (juce::Point<int> (51, 15)), &screen.host);
        EXPECT_EQ (screen.host.getComponentAt (juce::Point<int> (51, 37)), &knob);

        // A left drag upwards on the disc does move it.
        screen.press (disc, left, disc.translated (0.0f, -40.0f));
        EXPECT_GT (knob.getValue(), 0.4);
    }
}

// JUCE makes a double-click of two quick presses a few pixels apart wherever
// they land; the knob resets only when both were its own.
TEST (ProductShimmerKnobOnScreen, APressBesideTheDiscIsNoHalfOfItsDoubleClick)
{
    ShimmerKnob knob (kitFonts(), Finish::pearl, KnobSize::small, "Mix", cyan, {51.0f, 37.0f}, 22.0f);
    knob.setRange (0.0, 1.0);
    knob.setDoubleClickReturnValue (true, 0.4);
    knob.setValue (0.8, juce::dontSendNotification);

    OnScreen screen (knob);
    const juce::Point<float> beside{51.0f, 54.0f}; // 17 from the centre: the window behind has it
    const juce::Point<float> onDisc{51.0f, 48.0f};
    ASSERT_EQ (screen.host.getComponentAt (beside.roundToInt()), &screen.host);

    screen.press (beside, left, beside);
    screen.press (onDisc, left, onDisc);
    EXPECT_EQ (knob.getValue(), 0.8);

    screen.press (onDisc, left, onDisc);
    EXPECT_EQ (knob.getValue(), 0.4);
}

//==============================================================================
TEST (ProductChoiceKeysOnScreen, TooltipFollowsTheSegmentUnderThePointer)
{
    ChoiceKeys keys (kitFonts(), Finish::pearl, "Interval", {"OCTAVE", "FIFTH", "LOW"}, cyan);
    keys.setBounds (100, 100, 306, 28); // no parent: these are screen coordinates
    keys.setTooltip ("INTERVAL\nHow far the shimmer moves on each pass round the reverb.");
    keys.optionTooltips = {"INTERVAL\nOctave: each pass climbs 12 semitones, the classic shimmer.",
                           "INTERVAL\nFifth: each pass climbs 7 semitones."};

    // Other tests on the same display may move the pointer too: a reading
    // counts only when the pointer is where this test put it before and after.
    const auto tooltipAt = [&keys] (int x)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            juce::Desktop::setMousePosition ({100 + x, 110});

            if (keys.getMouseXYRelative().x != x)
                continue;

            const auto tip = keys.getTooltip();

            if (keys.getMouseXYRelative().x == x)
                return tip;
        }

        ADD_FAILURE() << "the display does not keep the pointer at " << x;
        return juce::String();
    };

    EXPECT_EQ (tooltipAt (20), keys.optionTooltips[0]);
    EXPECT_EQ (tooltipAt (150), keys.optionTooltips[1]);

    // Over the third segment with only two option tooltips: the general one.
    EXPECT_EQ (tooltipAt (250), "INTERVAL\nHow far the shimmer moves on each pass round the reverb.");

    keys.optionTooltips.add ("INTERVAL\nLow: each pass falls 12 semitones, a dark sub-shimmer.");
    EXPECT_EQ (tooltipAt (250), keys.optionTooltips[2]);

    // Outside the selector the nearest segment counts, as for its hover.
    EXPECT_EQ (tooltipAt (-30), keys.optionTooltips[0]);
    EXPECT_EQ (tooltipAt (400), keys.optionTooltips[2]);

    keys.optionTooltips.clear();
    EXPECT_EQ (tooltipAt (20), "INTERVAL\nHow far the shimmer moves on each pass round the reverb.");
}
