/*
 * Tests the Key button against the Draw::button painter it wraps. The fixture builds an 88 by 28
 * pearl key with a lamp. reference() paints the same look straight through Draw::button into an
 * inset rectangle, so snapshots of the component can be compared pixel for pixel at 1x and 2x.
 * Further tests probe the body gradient, the disabled fade, JUCE's over and down states, clicking
 * and degenerate sizes.
 */
#include "kit/Key.h"
#include "tests/kit/KitTestSupport.h"

#include <gtest/gtest.h>

using namespace corvelkit;
using corvelkit::test::near;
using corvelkit::test::paintInto;
using corvelkit::test::snapshot;

namespace
{
const juce::Colour cyan{0xff9fe6ff};

struct KitKey : ::testing::Test
{
    KitFonts fonts = test::loadKitFonts();
    // The final true turns the lamp on, as the construction test checks through key.lamp.
    Key key{fonts, Finish::pearl, "Freeze", cyan, Icon::none, true};

    KitKey()
    {
        key.setBounds (0, 0, 88, 28);
        key.setVisible (true);
    }

    // What Draw::button paints for this key in the given look.
    juce::Image reference (float scale, bool on, bool over, bool down, bool disabled)
    {
        State state;
        state.over = over;
        state.down = down;
        state.disabled = disabled;

        return paintInto (88, 28, scale,
                          [&] (juce::Graphics& g) {
                              // The rectangle is inset half a pixel left and right and one pixel
                              // top and bottom; the key must paint exactly this inside its 88 by
                              // 28 bounds.
                              Draw::button (g, fonts, Finish::pearl, {0.5f, 1.0f, 87.0f, 26.0f}, "Freeze", on, state,
                                            cyan, Icon::none, true);
                          });
    }
};
} // namespace

TEST_F (KitKey, ConstructionNamesTheKeyAndLeavesClicksUntoggled)
{
    EXPECT_EQ (key.getName(), "Freeze");
    EXPECT_EQ (key.getButtonText(), "Freeze");
    EXPECT_EQ (key.getTitle(), "Freeze");
    EXPECT_FALSE (key.getClickingTogglesState());
    EXPECT_EQ (key.fonts, &fonts);
    EXPECT_TRUE (key.lamp);
}

TEST_F (KitKey, PaintsTheWholeKeyInsetFromItsBoundsAtEveryScale)
{
    for (const auto scale : {1.0f, 2.0f})
        for (const auto on : {false, true})
        {
            key.setToggleState (on, juce::dontSendNotification);
            EXPECT_TRUE (test::samePixels (snapshot (key, scale), reference (scale, on, false, false, false)))
                << "scale " << scale << " on " << on;
        }
}

TEST_F (KitKey, BodyFillShowsTheToggleState)
{
    // Right of the caption, at mid height: the body alone.
    for (const auto scale : {1.0f, 2.0f})
    {
        const auto body = Draw::snapToPixels ({0.5f, 1.0f, 87.0f, 26.0f}, scale);
        // This is the centre of the device-pixel row that holds y = 14. At scale 2, floor(28) +
        // 0.5 = 28.5, and 28.5 / 2 = 14.25; at scale 1 it is 14.5. The gradient is sampled at that
        // row's fraction of the snapped body height.
        const auto row = (std::floor (14.0f * scale) + 0.5f) / scale;
        const auto position = (row - body.getY()) / body.getHeight();

        key.setToggleState (false, juce::dontSendNotification);
        const auto offFill =
            juce::ColourGradient::vertical (juce::Colour (0xfffbfbfc), 0.0f, juce::Colour (0xffdfe2e7), 1.0f)
                .getColourAtPosition (position);
        EXPECT_TRUE (near (test::at (snapshot (key, scale), 83.0f, 14.0f, scale), offFill)) << scale;

        key.setToggleState (true, juce::dontSendNotification);
        const auto onFill = juce::ColourGradient::vertical (cyan.brighter (0.15f), 0.0f, cyan.darker (0.12f), 1.0f)
                                .getColourAtPosition (position);
        EXPECT_TRUE (near (test::at (snapshot (key, scale), 83.0f, 14.0f, scale), onFill)) << scale;
    }
}

TEST_F (KitKey, ALitKeyStaysLitWhileDisabledButItsLampGoesOut)
{
    key.setToggleState (true, juce::dontSendNotification);
    key.setEnabled (false);

    const auto image = snapshot (key, 2.0f);
    EXPECT_TRUE (test::samePixels (image, reference (2.0f, true, false, false, true)));

    const auto face = Draw::keyFace ({0.5f, 1.0f, 87.0f, 26.0f}, true, Icon::none, true);
    const auto dot = test::at (image, face.lampCentre.x, face.lampCentre.y, 2.0f);
    EXPECT_LT (dot.getPerceivedBrightness(), cyan.getPerceivedBrightness() * 0.6f); // no lit dot
    // Halo, shadow and body each at 0.45 of their alpha.
    const auto alpha = 1.0f - (1.0f - 0.3f * 0.45f) * (1.0f - 0.35f * 0.45f) * (1.0f - 0.45f);
    EXPECT_NEAR (test::at (image, 83.0f, 14.0f, 2.0f).getAlpha(), 255.0f * alpha, 3.0f);
}

TEST_F (KitKey, PressedLookFollowsJuceButtonState)
{
    key.setState (juce::Button::buttonDown);
    const auto pressed = snapshot (key, 2.0f);
    // A pressed key must match the reference with both over and down set, and hovering alone must
    // give a different picture.
    EXPECT_TRUE (test::samePixels (pressed, reference (2.0f, false, true, true, false)));

    key.setState (juce::Button::buttonOver);
    const auto hovered = snapshot (key, 2.0f);
    EXPECT_TRUE (test::samePixels (hovered, reference (2.0f, false, true, false, false)));
    EXPECT_FALSE (test::samePixels (pressed, hovered));
}

TEST_F (KitKey, ClickCallsOnClickAndLeavesTheToggleState)
{
    for (const auto initial : {false, true})
    {
        key.setToggleState (initial, juce::dontSendNotification);
        auto clicks = 0;
        key.onClick = [&clicks] { ++clicks; };

        const juce::Point<float> middle{44.0f, 14.0f};
        auto& component = static_cast<juce::Component&> (key); // the button's handlers are protected
        // A left press and release over the middle make one click. The toggle state must stay as
        // it was, because the key does not toggle on click.
        component.mouseDown (test::mouseEvent (key, middle, test::leftButton, middle));
        component.mouseUp (test::mouseEvent (key, middle, {}, middle));

        EXPECT_EQ (clicks, 1);
        EXPECT_EQ (key.getToggleState(), initial);
    }
}

TEST_F (KitKey, TinyKeysPaintWithAnEmptyArea)
{
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{1, 1}, std::pair{3, 2}})
    {
        key.setSize (w, h);
        // Sizes of zero to a few pixels leave no room for the inset body. Painting must still
        // finish and give the 4 by 4 image at scale 2, which is 8 pixels wide.
        const auto image = paintInto (4, 4, 2.0f, [&] (juce::Graphics& g) { key.paintButton (g, true, true); });
        EXPECT_EQ (image.getWidth(), 8);
    }
}
