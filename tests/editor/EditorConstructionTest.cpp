// The editor as built: where every control stands, what it is bound to, the
// header's title line, the design surface's painting and the clean-up.
#include "tests/editor/CorvelEditorFixture.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"

#include "kit/Palette.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <functional>

using nmbl::test::closeMenus;
using nmbl::test::EditorOnProcessor;
using nmbl::test::GestureCounter;
using nmbl::test::menuWindows;
using nmbl::test::pressMenuItem;
using nmbl::test::pumpUntil;

namespace
{
// Checks a newly opened CorvelEditor against its fixed design: each control's parent, bounds,
// visibility and stacking order, the names, faces and tooltips of its keys, the parameter each
// knob, key and selector drives, the header text layout and the surface's painting. Each test
// opens the editor through the EditorOnProcessor fixture. Tests that use the mouse first put it on
// the desktop, so that press and send deliver real mouse events and pumpUntil can wait for popup
// menus to appear or go. A GestureCounter added as a processor listener counts begin and end
// gestures per parameter index, which shows whether a change happened inside one gesture or
// whether any gesture began at all. The closing tests reset the fixture's editor pointer and then
// check what the processor and the desktop are left with.
const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
// Right-button presses are a popup-menu press on every platform; the Ctrl-click counterpart is
// built from leftButton inside the tests that need it.
const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

/** The square around a knob's circle, in design units. */
juce::Rectangle<float> circleSquare (const nmblkit::ShimmerKnob& knob)
{
    // The knob's centre is relative to its own bounds, so adding its position moves it into the
    // parent's coordinates; subtracting half the diameter on both axes gives the top-left corner.
    // The shimmer knob's square {93, 243, 150, 150} puts its centre at 168, 318.
    const auto corner =
        knob.getPosition().toFloat() + knob.centre - juce::Point<float> (knob.diameter, knob.diameter) * 0.5f;
    return {corner.x, corner.y, knob.diameter, knob.diameter};
}

/** Each bindable control's parameter and a point on it, in window units. */
std::vector<std::pair<const char*, juce::Point<float>>> bindableControls (const CorvelEditor& e)
{
    const auto engage = e.engageKey.getBounds().toFloat();
    // The disc's centre lies 19 units in from the key's right edge, on the key's vertical centre;
    // the engage click test below uses the same point.
    const auto engageDisc = engage.getCentre().withX (engage.getRight() - 19.0f);

    // Points are in content coordinates, which equal window coordinates because the content sits
    // at 0, 0. Knob points are circle centres: mix at 178, 572 is the centre of its 167, 561, 22
    // square. The interval point 725 lies on the last third (674 to 776) of the selector, and
    // freeze's point is the centre of its key. The engage point comes last, and tests take
    // targets.back() as the disc.
    return {
        {"shimmer", {168, 318}}, {"size", {792, 318}},   {"bloom", {168, 484}},
        {"tone", {792, 484}},    {"mix", {178, 572}},    {"interval", {725, 572}}, // on LOW
        {"freeze", {404, 572}},  {"bypass", engageDisc},
    };
}

// Compares sizes first, then only every third pixel in each direction, so a 300 by 300 image is
// judged on 100 by 100 samples.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes never count as the same, whatever their pixels.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

using EditorConstruction = EditorOnProcessor;

TEST_F (EditorConstruction, EveryControlStandsAtItsPlaceOnTheDesignSurface)
{
    auto& e = open();

    struct Placed
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    };

    // Each control is expected as a direct child of the content component, not of the editor. The
    // mix knob's component bounds 147, 545, 62, 55 are larger than its 22-unit circle square
    // checked further down.
    const Placed table[] = {
        {&e.menuKey, {240, 6, 28, 28}},        {&e.saveKey, {272, 6, 28, 28}},
        {&e.presetField, {304, 6, 216, 28}},   {&e.previousKey, {524, 6, 28, 28}},
        {&e.nextKey, {556, 6, 28, 28}},        {&e.aKey, {684, 6, 28, 28}},
        {&e.bKey, {716, 6, 28, 28}},           {&e.copyKey, {748, 6, 44, 28}},
        {&e.undoKey, {804, 6, 28, 28}},        {&e.redoKey, {836, 6, 28, 28}},
        {&e.settingsKey, {876, 6, 28, 28}},    {&e.helpKey, {908, 6, 28, 28}},
        {&e.inMeter, {24, 544, 120, 56}},      {&e.outMeter, {212, 544, 120, 56}},
        {&e.freezeKey, {360, 558, 88, 28}},    {e.intervalKeys.get(), {470, 558, 306, 28}},
        {&e.engageKey, {800, 552, 136, 40}},   {&e.logo, {280, 44, 400, 104}},
        {&e.glow, {370, 366, 220, 164}},       {&e.rise, {400, 150, 160, 216}},
        {e.mixKnob.get(), {147, 545, 62, 55}},
    };

    for (const auto& placed : table)
    {
        // Puts the control's name into any failure message from this iteration.
        SCOPED_TRACE (placed.control->getName());
        EXPECT_EQ (placed.control->getParentComponent(), &e.content);
        EXPECT_EQ (placed.control->getBounds(), placed.bounds);
        EXPECT_TRUE (placed.control->isVisible());
    }

    // The surface fills the whole 960 by 600 design and is opaque, so JUCE does not paint anything
    // behind it.
    EXPECT_EQ (e.content.getBounds(), juce::Rectangle<int> (0, 0, 960, 600));
    EXPECT_TRUE (e.content.isOpaque());
    EXPECT_EQ (e.content.getParentComponent(), &e);

    // Knobs place themselves from centre and diameter: check the circle's square.
    const std::pair<nmblkit::ShimmerKnob*, juce::Rectangle<float>> squares[] = {
        {e.shimmerKnob.get(), {93, 243, 150, 150}}, {e.sizeKnob.get(), {717, 243, 150, 150}},
        {e.bloomKnob.get(), {136, 452, 64, 64}},    {e.toneKnob.get(), {760, 452, 64, 64}},
        {e.mixKnob.get(), {167, 561, 22, 22}},
    };

    for (const auto& [knob, square] : squares)
    {
        SCOPED_TRACE (knob->label);
        EXPECT_EQ (knob->getParentComponent(), &e.content);
        EXPECT_EQ (circleSquare (*knob), square);
    }

    EXPECT_TRUE (e.inMeter.isOpaque());
    // The meters and the rise art must not take clicks themselves. Only the first flag is checked,
    // so their children may still take clicks.
    for (juce::Component* c : {static_cast<juce::Component*> (&e.inMeter), static_cast<juce::Component*> (&e.outMeter),
                               static_cast<juce::Component*> (&e.rise)})
    {
        // Both flags start true, so the check fails unless the call actually clears the first one.
        bool clicks = true, childClicks = true;
        c->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
    }
    EXPECT_TRUE (e.rise.isOpaque());
}

TEST_F (EditorConstruction, ContentStacksItsChildrenInTheOrderTheyWereAdded)
{
    auto& e = open();

    // JUCE paints later children in front of earlier ones. This order keeps the logo, glow and
    // rise art beneath the knobs and keys, with the freeze key added last, on top.
    const std::vector<juce::Component*> expected{&e.logo,
                                                 &e.glow,
                                                 &e.rise,
                                                 e.shimmerKnob.get(),
                                                 e.sizeKnob.get(),
                                                 e.bloomKnob.get(),
                                                 e.toneKnob.get(),
                                                 e.mixKnob.get(),
                                                 e.intervalKeys.get(),
                                                 &e.menuKey,
                                                 &e.saveKey,
                                                 &e.previousKey,
                                                 &e.nextKey,
                                                 &e.aKey,
                                                 &e.bKey,
                                                 &e.copyKey,
                                                 &e.undoKey,
                                                 &e.redoKey,
                                                 &e.settingsKey,
                                                 &e.helpKey,
                                                 &e.presetField,
                                                 &e.inMeter,
                                                 &e.outMeter,
                                                 &e.engageKey,
                                                 &e.freezeKey};

    std::vector<juce::Component*> actual;
    for (auto* child : e.content.getChildren())
        actual.push_back (child);

    EXPECT_EQ (actual, expected);
}

TEST_F (EditorConstruction, HeaderKeysCarryTheirNamesFacesAndTooltips)
{
    auto& e = open();

    struct Face
    {
        corvel::DarkKey& key;
        const char* name;
        corvel::Icon icon;
        const char* text;
        const char* tooltip;
    };

    // Keys with an icon carry empty text, and keys with text carry Icon::none. The settings
    // tooltip is null here because only its first line and some words are fixed, and those are
    // checked after the loop.
    const Face faces[] = {
        {e.menuKey, "Menu", corvel::Icon::menu, "",
         "MENU\nPresets, reset to default, save and load preset files, check for updates."},
        {e.saveKey, "Save", corvel::Icon::save, "", "SAVE\nSave these settings as a preset file."},
        {e.previousKey, "Previous preset", corvel::Icon::previous, "", "PREVIOUS PRESET"},
        {e.nextKey, "Next preset", corvel::Icon::next, "", "NEXT PRESET"},
        {e.aKey, "A", corvel::Icon::none, "A", "A\nEdit settings A."},
        {e.bKey, "B", corvel::Icon::none, "B", "B\nEdit settings B."},
        {e.copyKey, "A>B", corvel::Icon::none, "A>B", "A>B\nOn A: copy A to B. On B: copy A over these settings."},
        {e.undoKey, "Undo", corvel::Icon::undo, "", "UNDO\nCtrl+Z"},
        {e.redoKey, "Redo", corvel::Icon::redo, "", "REDO\nCtrl+Shift+Z or Ctrl+Y"},
        {e.settingsKey, "Settings", corvel::Icon::settings, "", nullptr},
        {e.helpKey, "Help", corvel::Icon::help, "", "HELP\nOpens the manual."},
    };

    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        EXPECT_EQ (face.key.getName(), face.name);
        EXPECT_EQ (face.key.icon, face.icon);
        EXPECT_EQ (face.key.text, face.text);
        // Every header key must have a click handler installed.
        EXPECT_NE (face.key.onClick, nullptr);

        if (face.tooltip != nullptr)
            EXPECT_EQ (face.key.getTooltip(), face.tooltip);
    }

    // The settings tooltip names its menu's contents under the usual title line.
    const auto settingsTip = e.settingsKey.getTooltip();
    EXPECT_TRUE (settingsTip.startsWith ("SETTINGS\n"));
    for (const auto* word : {"window size", "MIDI", "notices", "about"})
        EXPECT_TRUE (settingsTip.containsIgnoreCase (word)) << word;

    EXPECT_EQ (e.presetField.getTooltip(), "PRESET\nThe preset these settings came from. Click for the list.");
    EXPECT_EQ (e.engageKey.getTooltip(), "ENGAGE\nThe effect on or off (the host's bypass).");
    EXPECT_EQ (e.freezeKey.getTooltip(),
               "FREEZE\nThe reverb holds what it has and takes in nothing new, until you press it again.");
    EXPECT_EQ (e.freezeKey.getName(), "Freeze");
    EXPECT_EQ (e.freezeKey.getButtonText(), "FREEZE");
    EXPECT_TRUE (e.freezeKey.lamp);
    EXPECT_EQ (e.inMeter.label, "IN");
    EXPECT_EQ (e.outMeter.label, "OUT");
}

TEST_F (EditorConstruction, KnobsFollowTheirParametersWithTextsAndDefaults)
{
    auto& e = open();

    struct Bound
    {
        nmblkit::ShimmerKnob* knob;
        const char* id;
        const char* label;
        corvelkit::KnobSize size;
        const char* minCaption;
        const char* maxCaption;
        // Points at the processor's own text function that the knob's detail line must agree with,
        // or is null for a knob with no detail line.
        juce::String (*detail) (float);
    };

    const Bound table[] = {
        {e.shimmerKnob.get(), "shimmer", "Shimmer", corvelkit::KnobSize::large, "HALL", "CASCADE",
         NMBLParams::shimmerName},
        {e.sizeKnob.get(), "size", "Size", corvelkit::KnobSize::large, "SHORT", "LONG", NMBLParams::sizeText},
        {e.bloomKnob.get(), "bloom", "Bloom", corvelkit::KnobSize::medium, "", "", NMBLParams::bloomText},
        {e.toneKnob.get(), "tone", "Tone", corvelkit::KnobSize::medium, "", "", NMBLParams::toneText},
        {e.mixKnob.get(), "mix", "Mix", corvelkit::KnobSize::small, "", "", nullptr},
    };

    // Exactly five attachments exist, matching the five knobs in the table below.
    ASSERT_EQ (e.attachments.size(), 5u);

    for (const auto& bound : table)
    {
        SCOPED_TRACE (bound.id);
        auto& knob = *bound.knob;
        auto& param = parameter (bound.id);

        EXPECT_EQ (knob.getName(), bound.label);
        EXPECT_EQ (knob.knobSize, bound.size);
        // Each knob records its edits into the processor's own undo history, not one of its own.
        EXPECT_EQ (knob.undoHistory, &processor.undoHistory);
        EXPECT_NE (knob.onRightClick, nullptr);
        // Each tooltip opens with the knob's label in capitals and a line break, e.g. "SHIMMER\n".
        EXPECT_TRUE (knob.getTooltip().startsWith (juce::String (bound.label).toUpperCase() + "\n"));
        EXPECT_EQ (knob.texts.minCaption, bound.minCaption);
        EXPECT_EQ (knob.texts.maxCaption, bound.maxCaption);

        // Double-click and Alt-click return to the parameter's default.
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        // The return value is in the parameter's real range, so the normalised default is
        // converted before comparing.
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), param.convertFrom0to1 (param.getDefaultValue()));

        // The attachment carries host changes to the knob.
        param.setValueNotifyingHost (0.725f);
        // The knob is expected to read exactly the normalised value it was given, 0.725.
        EXPECT_NEAR (knob.getValue(), 0.725, 1.0e-6);

        // Every knob, mix included, shows its value as a whole percentage followed by a space and
        // a percent sign: 0.0 reads "0 %" and 1.0 reads "100 %".
        ASSERT_NE (knob.valueTextFunction, nullptr);
        EXPECT_EQ (knob.valueTextFunction (0.725), "72 %"); // halves go to even
        EXPECT_EQ (knob.valueTextFunction (0.735), "74 %");
        EXPECT_EQ (knob.valueTextFunction (0.0), "0 %");
        EXPECT_EQ (knob.valueTextFunction (1.0), "100 %");

        if (bound.detail != nullptr)
        {
            ASSERT_NE (knob.detailTextFunction, nullptr);
            // Checked at both ends of the range and at two points between them; the knob's double
            // is narrowed to float before calling the processor's function.
            for (const auto v : {0.0, 0.3, 0.725, 1.0})
                EXPECT_EQ (knob.detailTextFunction (v), bound.detail (static_cast<float> (v)));
        }
        else
        {
            EXPECT_EQ (knob.detailTextFunction, nullptr);
        }
    }

    // Shimmer and mix both default to 0.4, the value the Alt-click test expects them to return to.
    EXPECT_NEAR (e.shimmerKnob->getDoubleClickReturnValue(), 0.4, 1.0e-6);
    EXPECT_NEAR (e.mixKnob->getDoubleClickReturnValue(), 0.4, 1.0e-6);
}

TEST_F (EditorConstruction, KnobDragMovesItsParameterInsideOneGesture)
{
    auto& e = open();
    showOnDesktop();
    GestureCounter gestures;
    processor.addListener (&gestures);

    const auto before = parameter ("shimmer").getValue();
    // Drags from the shimmer circle's centre to a point 100 units above it; the parameter must
    // rise by more than 0.05, inside exactly one begin and one end gesture.
    press ({168.0f, 318.0f}, leftButton, {168.0f, 218.0f});

    EXPECT_GT (parameter ("shimmer").getValue(), before + 0.05f);
    EXPECT_EQ (gestures.begins[indexOf ("shimmer")], 1);
    EXPECT_EQ (gestures.ends[indexOf ("shimmer")], 1);
    // Knob and parameter still agree after the drag, so the attachment's change and the knob's
    // shown value match.
    EXPECT_NEAR (e.shimmerKnob->getValue(), parameter ("shimmer").getValue(), 1.0e-6);

    processor.removeListener (&gestures);
}

TEST_F (EditorConstruction, AltClickReturnsAKnobToItsDefault)
{
    open();
    showOnDesktop();

    for (const auto& [id, centre] :
         {std::pair{"shimmer", juce::Point<float> (168, 318)}, std::pair{"mix", juce::Point<float> (178, 572)}})
    {
        SCOPED_TRACE (id);
        // Starting from 0.9 makes the return to the 0.4 default visible.
        parameter (id).setValueNotifyingHost (0.9f);
        // Alt held with the left button, pressed and released in place, is the knob's
        // return-to-default gesture.
        press (centre, leftButton.withFlags (juce::ModifierKeys::altModifier), centre);
        EXPECT_NEAR (parameter (id).getValue(), 0.4f, 1.0e-6);
    }
}

TEST_F (EditorConstruction, PopupMenuClicksOnBindableControlsOpenTheLearnMenuAndChangeNothing)
{
    auto& e = open();
    showOnDesktop();
    GestureCounter gestures;
    processor.addListener (&gestures);

    // The snapshot is taken after this, so the loop must leave every parameter where it is,
    // interval included.
    parameter ("interval").setValueNotifyingHost (0.5f);
    // Gives a snapshot of all the processor's parameter values, compared as a whole at the end.
    const auto values = [this] { return nmbl::test::values (processor); };
    const auto before = values();

    const auto targets = bindableControls (e);
    const auto engageDisc = targets.back().second;
    const auto ctrlClick = leftButton.withFlags (juce::ModifierKeys::ctrlModifier);

    for (const auto& [id, at] : targets)
    {
        // Each control is tried with the right button and with a left Ctrl-click. JUCE's
        // isPopupMenu counts the Ctrl-click as a popup press only on macOS.
        for (const auto button : {rightButton, ctrlClick})
        {
            // The engage key takes Ctrl as the platform does (tested below).
            if (button == ctrlClick && juce::String (id) == "bypass" && !ctrlClick.isPopupMenu())
                continue;

            SCOPED_TRACE (juce::String (id) + (button == ctrlClick ? " Ctrl-click" : " right button"));
            // No menu may be open before the press, so the menu found next must belong to this
            // control.
            ASSERT_TRUE (menuWindows().empty());
            press (at, button, at);

            // The learn menu of that control's parameter, and nothing else, opens.
            ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
            // Choosing "MIDI Learn" must set learnTarget to this control's parameter id.
            // cancelLearn and closeMenus then reset that state for the next round.
            ASSERT_TRUE (pressMenuItem ("MIDI Learn"));
            // Captured as id = id because a structured binding cannot be captured by name in
            // C++17.
            EXPECT_TRUE (pumpUntil ([&e, id = id] { return e.learnTarget == id; }));
            e.cancelLearn();
            closeMenus();
        }
    }

    // No parameter moved and no gesture began, so the popup presses reached only the menu.
    EXPECT_EQ (values(), before);
    EXPECT_TRUE (gestures.begins.empty());

    for (auto* control : std::initializer_list<juce::Component*>{e.intervalKeys.get()})
        EXPECT_NE (control, nullptr);
    // The controls that are not knobs each carry a right-click handler of their own.
    EXPECT_NE (e.intervalKeys->onRightClick, nullptr);
    EXPECT_NE (e.freezeKey.onRightClick, nullptr);
    EXPECT_NE (e.engageKey.onRightClick, nullptr);

    // A Ctrl-click on the engage key opens the menu only on macOS; elsewhere it
    // is a click and switches the effect.
    if (!ctrlClick.isPopupMenu())
    {
        press (engageDisc, ctrlClick, engageDisc);
        EXPECT_TRUE (menuWindows().empty());
        // From the engaged start, bypass 0, one Ctrl-click sets bypass to 1 inside a single
        // gesture.
        EXPECT_EQ (parameter ("bypass").getValue(), 1.0f);
        EXPECT_EQ (gestures.begins[indexOf ("bypass")], 1);
    }

    processor.removeListener (&gestures);
}

TEST_F (EditorConstruction, APopupMenuPressThatClosesTheLearnMenuChangesNothing)
{
    auto& e = open();
    showOnDesktop();
    GestureCounter gestures;
    processor.addListener (&gestures);

    // Away from their defaults, which a double-click would bring back; INTERVAL on FIFTH.
    for (const auto* id : {"shimmer", "size", "bloom", "tone", "mix"})
        parameter (id).setValueNotifyingHost (0.71f);
    parameter ("interval").setValueNotifyingHost (0.5f);

    const auto values = [this] { return nmbl::test::values (processor); };
    const auto before = values();

    const auto ctrlClick = leftButton.withFlags (juce::ModifierKeys::ctrlModifier);
    // Labels the button for the trace: "Ctrl-click" or "right button".
    const auto name = [ctrlClick] (juce::ModifierKeys b) { return b == ctrlClick ? "Ctrl-click" : "right button"; };
    // Event times are passed explicitly rather than read from the clock, so the test decides which
    // presses JUCE may pair into a double-click.
    auto t = juce::Time::currentTimeMillis();

    for (const auto& [id, at] : bindableControls (e))
    {
        // All four pairings of opening press and closing press are tried on each control. The
        // engage key keeps only the right-button pair wherever Ctrl-click is no popup press.
        for (const auto first : {rightButton, ctrlClick})
        {
            for (const auto second : {rightButton, ctrlClick})
            {
                // On Linux and Windows a Ctrl-click on the engage key is a click, not a menu press.
                if (juce::String (id) == "bypass" && (first == ctrlClick || second == ctrlClick) &&
                    !ctrlClick.isPopupMenu())
                    continue;

                SCOPED_TRACE (juce::String (id) + ", " + name (first) + " then " + name (second));
                ASSERT_TRUE (menuWindows().empty());

                // A hand's timing: presses 80 ms long and 250 ms apart, a
                // double-click to JUCE when the buttons match.
                send (at, {}, t);
                send (at, first, t);
                send (at, {}, t + 80);
                ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));

                // The second press only closes the menu; its drag and release
                // come once the menu has gone.
                const auto moved = at.translated (2.0f, 1.0f);
                send (at, second, t + 250);
                ASSERT_TRUE (pumpUntil ([] { return menuWindows().empty(); }));
                send (moved, second, t + 290);
                send (moved, {}, t + 330);
                // The global current modifiers are cleared so that this case's held button or Ctrl
                // cannot carry into the next one.
                juce::ModifierKeys::currentModifiers = {};
                runFor (20);

                EXPECT_EQ (values(), before);
                // learnTarget stays empty: closing the menu chose no item, so no learn started.
                EXPECT_TRUE (e.learnTarget.isEmpty());

                // Each case starts from the same values, whatever the last one did.
                for (size_t i = 0; i < before.size(); ++i)
                    processor.getParameters()[(int) i]->setValueNotifyingHost (before[i]);

                closeMenus();
                t += 1000; // the next case's clicks are no part of these
            }
        }
    }

    // Across every case not one gesture began, so no popup press reached a parameter.
    EXPECT_TRUE (gestures.begins.empty());
    processor.removeListener (&gestures);
}

// JUCE counts the press that closes a menu as the first half of a double-click,
// though the knob never gets it: the next click must not reset the knob.
TEST_F (EditorConstruction, AKnobClickedAgainAfterTheClickThatClosedItsLearnMenuKeepsItsValue)
{
    auto& e = open();
    showOnDesktop();

    const auto ctrlClick = leftButton.withFlags (juce::ModifierKeys::ctrlModifier);
    auto t = juce::Time::currentTimeMillis();

    // One whole click at a given time: buttons up, press, release 80 ms later, then modifiers
    // cleared and the message loop run for 20 ms.
    const auto click = [this] (juce::Point<float> at, juce::ModifierKeys button, juce::int64 time)
    {
        send (at, {}, time);
        send (at, button, time);
        send (at, {}, time + 80);
        juce::ModifierKeys::currentModifiers = {};
        runFor (20);
    };

    for (const auto& [id, at] : bindableControls (e))
    {
        // Controls without a knob get null and are skipped.
        auto* knob = e.knobFor (id);

        if (knob == nullptr)
            continue; // only the knobs act on a double-click

        for (const auto opener : {rightButton, ctrlClick})
        {
            SCOPED_TRACE (juce::String (id) + (opener == ctrlClick ? ", Ctrl-click" : ", right button"));
            auto& p = parameter (id);
            // 0.71 is away from the default, so a wrong reset to the default would show.
            p.setValueNotifyingHost (0.71f);

            send (at, {}, t);
            send (at, opener, t);
            send (at, {}, t + 80);
            juce::ModifierKeys::currentModifiers = {};
            ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));

            // A left click on the knob closes the menu, and 200 ms later another:
            // two clicks of one double-click to JUCE.
            send (at, {}, t + 250);
            send (at, leftButton, t + 250);
            ASSERT_TRUE (pumpUntil ([] { return menuWindows().empty(); }));
            send (at, {}, t + 330);
            juce::ModifierKeys::currentModifiers = {};
            runFor (20);
            // This click, 200 ms after the press that closed the menu, would complete a
            // double-click if the knob counted that press; the knob must still hold 0.71.
            click (at, leftButton, t + 450);
            EXPECT_FLOAT_EQ (p.getValue(), 0.71f);

            // Both presses its own: a double-click.
            click (at, leftButton, t + 1500);
            click (at, leftButton, t + 1700);
            EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());

            closeMenus();
            t += 3000; // the next case's clicks are no part of these
        }
    }
}

TEST_F (EditorConstruction, FreezeAndIntervalAreSetInsideGestures)
{
    auto& e = open();
    GestureCounter gestures;
    processor.addListener (&gestures);

    const auto first = parameter ("freeze").getValue();
    // onClick is called directly, so no window or mouse is needed. Two calls must toggle freeze
    // away and back, each inside a gesture of its own.
    e.freezeKey.onClick();
    EXPECT_NE (parameter ("freeze").getValue(), first);
    e.freezeKey.onClick();
    EXPECT_EQ (parameter ("freeze").getValue(), first);
    EXPECT_EQ (gestures.begins[indexOf ("freeze")], 2);
    EXPECT_EQ (gestures.ends[indexOf ("freeze")], 2);

    // Each index goes to the host as its normalised choice.
    for (const auto& [index, normalised] : {std::pair{2, 1.0f}, std::pair{1, 0.5f}, std::pair{0, 0.0f}})
    {
        // With three choices the normalised value is the index divided by 2: 2 gives 1.0, 1 gives
        // 0.5 and 0 gives 0.0. Each call is one gesture, three in all.
        e.intervalKeys->onChange (index);
        EXPECT_FLOAT_EQ (parameter ("interval").getValue(), normalised) << index;
    }
    EXPECT_EQ (gestures.begins[indexOf ("interval")], 3);
    EXPECT_EQ (gestures.ends[indexOf ("interval")], 3);

    processor.removeListener (&gestures);
}

TEST_F (EditorConstruction, IntervalSelectorCarriesItsOptionsAndTooltips)
{
    auto& e = open();
    auto& keys = *e.intervalKeys;

    EXPECT_EQ (keys.getName(), "Interval");
    EXPECT_EQ (keys.options, juce::StringArray ({"OCTAVE", "FIFTH", "LOW"}));
    ASSERT_EQ (keys.optionTooltips.size(), 3);
    EXPECT_EQ (keys.optionTooltips[0], "INTERVAL\nOctave: each pass climbs 12 semitones, the classic shimmer.");
    EXPECT_EQ (keys.optionTooltips[1], "INTERVAL\nFifth: each pass climbs 7 semitones.");
    EXPECT_EQ (keys.optionTooltips[2], "INTERVAL\nLow: each pass falls 12 semitones, a dark sub-shimmer.");
    // The qualified call skips any override of getTooltip in the selector, so it reads the tooltip
    // set on the client itself rather than a per-option text.
    EXPECT_EQ (keys.juce::SettableTooltipClient::getTooltip(),
               "INTERVAL\nHow far the shimmer moves on each pass round the reverb.");
}

TEST_F (EditorConstruction, KnobBackdropsAreTheSceneUnderTheirCirclesWithShades)
{
    auto& e = open();

    // There are four shades, for the two large and two medium knobs. Each large shade is centred
    // 14 units below its knob's centre (332 against 318), while each medium shade sits on its
    // knob's centre.
    ASSERT_EQ (e.art.shades.size(), 4u);
    const std::pair<juce::Point<float>, float> shades[] = {
        {{168, 332}, 150.0f}, {{792, 332}, 150.0f}, {{168, 484}, 80.0f}, {{792, 484}, 80.0f}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (e.art.shades[i].centre, shades[i].first);
        EXPECT_EQ (e.art.shades[i].radius, shades[i].second);
    }

    for (auto* knob : {e.shimmerKnob.get(), e.sizeKnob.get(), e.bloomKnob.get(), e.toneKnob.get()})
    {
        SCOPED_TRACE (knob->label);
        // The backdrop must be the art cropped to the knob's circle square at scale 2, so a 150
        // square gives a 300 by 300 image.
        const auto square = circleSquare (*knob).toNearestInt();
        const auto& backdrop = knob->painter.backdrop;
        ASSERT_TRUE (backdrop.isValid());
        EXPECT_EQ (backdrop.getWidth(), square.getWidth() * 2);
        EXPECT_EQ (backdrop.getHeight(), square.getHeight() * 2);
        EXPECT_TRUE (sameImage (backdrop, e.art.crop (square, 2.0f)));
    }

    // Without the shades the crop differs: the backdrop has them.
    const auto shaded = e.shimmerKnob->painter.backdrop;
    // A copy of the art with its shades cleared; the editor's own art keeps its shades.
    auto plain = e.art;
    plain.shades.clear();
    EXPECT_FALSE (sameImage (shaded, plain.crop ({93, 243, 150, 150}, 2.0f)));

    // The mix knob has no backdrop.
    EXPECT_FALSE (e.mixKnob->painter.backdrop.isValid());
}

TEST_F (EditorConstruction, TitleLineShrinksToFitAndEndsAt234)
{
    auto& e = open();
    const auto layout = e.content.layout();

    ASSERT_EQ (layout.texts.size(), 2u);
    const auto& title = layout.texts[0];
    const auto& subtitle = layout.texts[1];

    EXPECT_EQ (title.text, "NIMBREL");
    EXPECT_EQ (subtitle.text, "SHIMMER REVERB EFFECT");
    EXPECT_EQ (title.colour, corvel::palette().text);
    EXPECT_EQ (subtitle.colour, corvel::palette().textDim);
    EXPECT_EQ (title.justification, juce::Justification (juce::Justification::centredLeft));
    EXPECT_FALSE (title.flag || subtitle.flag);
    // The check passes on either a bold font or a loaded bold typeface.
    EXPECT_TRUE (title.font.isBold() || e.fonts.bold != nullptr);

    const auto size = title.font.getHeight();
    EXPECT_FLOAT_EQ (subtitle.font.getHeight(), size);
    EXPECT_GE (size, 7.5f);
    EXPECT_LE (size, 9.5f);
    // Sizes step in quarter units from 9.5 down to 7.5, nine possible sizes in all.
    EXPECT_FLOAT_EQ (std::fmod (9.5f - size, 0.25f), 0.0f);

    const auto bold = e.fonts.get (true, size, 0.1f);
    const auto regular = e.fonts.get (false, size, 0.1f);
    // The whole line's width at size s: the bold title with its trailing space plus the regular
    // subtitle. The checks add the 24-unit left margin and compare against the right edge at 234.
    const auto width = [&] (float s)
    {
        return e.fonts.get (true, s, 0.1f).getStringWidthFloat ("NIMBREL ") +
               e.fonts.get (false, s, 0.1f).getStringWidthFloat ("SHIMMER REVERB EFFECT");
    };

    // The first size that fits, or the smallest.
    if (size > 7.5f)
        EXPECT_LE (width (size) + 24.0f, 234.0f);
    if (size < 9.5f)
        EXPECT_GT (width (size + 0.25f) + 24.0f, 234.0f);

    // The title box is the bold title's width rounded up, plus one unit, placed at 24, 21 with a
    // height of 14. The subtitle begins one regular space after it and ends at 234.
    const auto titleWidth = std::ceil (bold.getStringWidthFloat ("NIMBREL")) + 1.0f;
    EXPECT_EQ (title.area, juce::Rectangle<float> (24.0f, 21.0f, titleWidth, 14.0f));
    EXPECT_FLOAT_EQ (subtitle.area.getX(), titleWidth + 24.0f + regular.getStringWidthFloat (" "));
    EXPECT_FLOAT_EQ (subtitle.area.getRight(), 234.0f);
    EXPECT_FLOAT_EQ (subtitle.area.getY(), 21.0f);
    EXPECT_FLOAT_EQ (subtitle.area.getHeight(), 14.0f);

    ASSERT_TRUE (e.wordmark.isValid());
    ASSERT_EQ (layout.shapes.size(), 1u);
    // The wordmark is scaled to 10 units high with its aspect kept: a 200 by 40 image gives a
    // width of 50.
    const auto w = static_cast<float> (e.wordmark.getWidth()) * 10.0f / static_cast<float> (e.wordmark.getHeight());
    EXPECT_EQ (layout.shapes[0].area, juce::Rectangle<float> (24.0f, 8.0f, w, 10.0f));
    EXPECT_FALSE (layout.shapes[0].round);

    // Without the wordmark there is no shape.
    e.wordmark = {};
    EXPECT_TRUE (e.content.layout().shapes.empty());
}

TEST_F (EditorConstruction, ContentPaintsBarsDividersAndTheScene)
{
    auto& e = open();
    // The image is the content's size and starts cleared, so any pixel left unpainted would stay
    // transparent.
    juce::Image image (juce::Image::ARGB, 960, 600, true);
    {
        juce::Graphics g (image);
        e.content.paint (g);
    }

    const auto bars = corvel::palette().bars;
    EXPECT_EQ (image.getPixelAt (600, 20), bars);  // header bar, no key there
    EXPECT_EQ (image.getPixelAt (640, 590), bars); // footer bar
    // Row 41, just below the header, must be fully opaque.
    EXPECT_EQ (image.getPixelAt (600, 41).getAlpha(), 255);
    EXPECT_NE (image.getPixelAt (480, 300), bars); // the scene

    // Dividers are the bar colour blended 16% toward white, one pixel wide on row 570 at x 346,
    // 459 and 786. These fall between out meter and freeze, freeze and interval, and interval and
    // engage; pixel 347 is bar colour again. Only red and green are compared, within 1.
    const auto divider = image.getPixelAt (346, 570);
    const auto expectedDivider = bars.interpolatedWith (juce::Colours::white, 0.16f);
    EXPECT_NEAR (divider.getRed(), expectedDivider.getRed(), 1);
    EXPECT_NEAR (divider.getGreen(), expectedDivider.getGreen(), 1);
    EXPECT_EQ (divider.getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (459, 570), divider);
    EXPECT_EQ (image.getPixelAt (786, 570), divider);
    EXPECT_EQ (image.getPixelAt (347, 570), bars);

    // The wordmark is drawn into its box.
    bool wordmarkInk = false;
    // Any pixel that differs from the bar colour in the 36 by 10 box at 24, 8 counts as wordmark
    // ink.
    for (int x = 24; x < 60; ++x)
        for (int y = 8; y < 18; ++y)
            wordmarkInk = wordmarkInk || image.getPixelAt (x, y) != bars;
    EXPECT_TRUE (wordmarkInk);
}

TEST_F (EditorConstruction, FontsLookAndFeelOverlayAndListenersAreWired)
{
    auto& e = open();

    ASSERT_NE (e.fonts.regular, nullptr);
    ASSERT_NE (e.fonts.bold, nullptr);
    // The editor, the kit and the look-and-feel all hold the same typeface pointers.
    EXPECT_EQ (e.kitFonts.regular, e.fonts.regular);
    EXPECT_EQ (e.kitFonts.bold, e.fonts.bold);
    EXPECT_EQ (e.lookAndFeel->fonts.regular, e.fonts.regular);
    EXPECT_EQ (&e.getLookAndFeel(), e.lookAndFeel.get());
    // The tooltip window uses the editor's look-and-feel as well.
    EXPECT_EQ (&e.tooltips.getLookAndFeel(), e.lookAndFeel.get());
    EXPECT_EQ (e.bypassParam, processor.apvts.getParameter ("bypass"));
    EXPECT_TRUE (e.getWantsKeyboardFocus());
    EXPECT_TRUE (e.isOpaque());
    // Opening installs a MIDI learn state callback on the processor; the closing test checks that
    // it is removed.
    EXPECT_NE (processor.midiLearn.onStateChange, nullptr);

    // The notices overlay lies hidden over the whole editor, above the surface.
    EXPECT_EQ (e.notices.getParentComponent(), &e);
    EXPECT_FALSE (e.notices.isVisible());
    EXPECT_EQ (e.notices.getBounds(), e.getLocalBounds());
    const auto& colours = corvel::palette();
    EXPECT_EQ (e.notices.panelColour, colours.panel);
    EXPECT_EQ (e.notices.textColour, colours.text);
    EXPECT_EQ (e.notices.accentColour, colours.text);
    EXPECT_EQ (e.notices.backgroundColour, colours.well);

    // A host change of any parameter reaches the editor's flag.
    e.parametersChanged.store (false);
    parameter ("tone").setValueNotifyingHost (0.1f);
    // parametersChanged behaves as an atomic flag, set by the editor's parameter listener.
    EXPECT_TRUE (e.parametersChanged.load());

    EXPECT_EQ (e.learnTarget, "");
    EXPECT_TRUE (e.interactive);
    EXPECT_EQ (e.chooserCount, 0);
    EXPECT_TRUE (e.ready);
}

TEST_F (EditorConstruction, ClosingCancelsALearnAndLeavesTheProcessorClean)
{
    // Three rounds show that opening and closing again on the same processor gives the same result
    // each time.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto& e = open();
        // learnTarget is set directly and the processor put into listening, as a learn in progress
        // would leave them.
        e.learnTarget = "mix";
        processor.midiLearn.startLearn();
        ASSERT_EQ (processor.midiLearn.getState(), MidiLearnManager::State::listening);

        // The cancel at closing must not reach back into the closing editor.
        editor.reset();
        EXPECT_EQ (processor.midiLearn.getState(), MidiLearnManager::State::idle);
        EXPECT_EQ (processor.midiLearn.onStateChange, nullptr);

        // The editor no longer listens: parameter changes after closing are harmless.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (0.25f);
    }
}

TEST_F (EditorConstruction, OpenMessageBoxesAreGoneBeforeTheLookAndFeel)
{
    const auto countBoxes = []
    {
        auto count = 0;
        auto& desktop = juce::Desktop::getInstance();

        for (auto i = 0; i < desktop.getNumComponents(); ++i)
            count += dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr ? 1 : 0;

        return count;
    };

    // Told after the boxes' own listeners would be, so it sees what the boxes
    // left behind once the editor's members (its look-and-feel) are gone.
    struct BaseDeletionWatch : juce::ComponentListener
    {
        // Removes itself before counting, so it is told only once.
        void componentBeingDeleted (juce::Component& c) override
        {
            c.removeComponentListener (this);
            boxesLeft = count();
        }

        std::function<int()> count;
        // Stays at -1 until the callback runs, so a 0 proves the count was taken and found no
        // boxes.
        int boxesLeft = -1;
    };

    // The modal count is taken before opening and must be back to it once the editor is gone.
    auto& modals = *juce::ModalComponentManager::getInstance();
    const auto modalsBefore = modals.getNumModalComponents();

    auto& e = open();
    showOnDesktop();
    // Two About boxes are open at once when the editor closes.
    e.showAbout();
    e.showAbout();
    ASSERT_EQ (countBoxes(), 2);

    BaseDeletionWatch watch;
    watch.count = countBoxes;
    e.addComponentListener (&watch);

    editor.reset();
    EXPECT_EQ (watch.boxesLeft, 0);
    EXPECT_EQ (countBoxes(), 0);
    EXPECT_EQ (modals.getNumModalComponents(), modalsBefore);
}

TEST_F (EditorConstruction, WithoutItsTypefacesTheSurfaceFallsBackToTheDefaultFont)
{
    auto& e = open();
    // All four typeface pointers are cleared, the editor's and the kit's, so the layout must fall
    // back on its own.
    e.fonts.regular = nullptr;
    e.fonts.bold = nullptr;
    e.kitFonts.regular = nullptr;
    e.kitFonts.bold = nullptr;

    const auto layout = e.content.layout();
    ASSERT_EQ (layout.texts.size(), 2u);
    EXPECT_EQ (layout.texts[0].font.getTypefaceName(), juce::Font().getTypefaceName());
    EXPECT_TRUE (layout.texts[0].font.isBold());
    EXPECT_FALSE (layout.texts[1].font.isBold());
    // The fallback line still ends at 234 and keeps a size of at least 7.5.
    EXPECT_FLOAT_EQ (layout.texts[1].area.getRight(), 234.0f);
    EXPECT_GE (layout.texts[0].font.getHeight(), 7.5f);

    // The whole window still paints.
    e.setSize (960, 600);
    const auto snapshot = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.getPixelAt (600, 20), corvel::palette().bars);
}

TEST_F (EditorConstruction, EngageAndFreezeClicksToggleTheirParametersAndTheirKeys)
{
    auto& e = open();
    showOnDesktop();
    GestureCounter gestures;
    processor.addListener (&gestures);

    // The engage disc sits at the key's right end.
    const auto disc = e.engageKey.getBounds().toFloat();
    // The same point bindableControls uses: 19 units in from the key's right edge.
    const juce::Point<float> onDisc{disc.getRight() - 19.0f, disc.getCentreY()};
    const juce::Point<float> onFreeze = e.freezeKey.getBounds().toFloat().getCentre();

    ASSERT_TRUE (e.engageKey.engaged);
    press (onDisc, leftButton, onDisc);
    EXPECT_EQ (parameter ("bypass").getValue(), 1.0f);
    EXPECT_FALSE (e.engageKey.engaged);
    press (onDisc, leftButton, onDisc);
    EXPECT_EQ (parameter ("bypass").getValue(), 0.0f);
    EXPECT_TRUE (e.engageKey.engaged);
    EXPECT_EQ (gestures.begins[indexOf ("bypass")], 2);
    EXPECT_EQ (gestures.ends[indexOf ("bypass")], 2);

    press (onFreeze, leftButton, onFreeze);
    EXPECT_EQ (parameter ("freeze").getValue(), 1.0f);
    EXPECT_TRUE (e.freezeKey.getToggleState());
    press (onFreeze, leftButton, onFreeze);
    EXPECT_EQ (parameter ("freeze").getValue(), 0.0f);
    EXPECT_FALSE (e.freezeKey.getToggleState());
    EXPECT_EQ (gestures.begins[indexOf ("freeze")], 2);

    // A click on LOW selects it and sends its index.
    const auto keys = e.intervalKeys->getBounds().toFloat();
    // A sixth of the width in from the right edge is the centre of the last of three equal
    // segments: 776 - 51 = 725.
    const juce::Point<float> onLow{keys.getRight() - keys.getWidth() / 6.0f, keys.getCentreY()};
    press (onLow, leftButton, onLow);
    // LOW is index 2 of three, normalised 1.0, set inside one gesture.
    EXPECT_EQ (parameter ("interval").getValue(), 1.0f);
    EXPECT_EQ (e.intervalKeys->selected, 2);
    EXPECT_EQ (gestures.begins[indexOf ("interval")], 1);

    processor.removeListener (&gestures);
}

TEST_F (EditorConstruction, TheProcessorOpensThisEditor)
{
    // The unique_ptr owns the new editor, so it is deleted when the test ends.
    const std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditor());
    auto* corvel = dynamic_cast<CorvelEditor*> (opened.get());
    ASSERT_NE (corvel, nullptr);
    EXPECT_EQ (&corvel->processor, &processor);
    // The editor opens at the 960-unit design width.
    EXPECT_EQ (corvel->getWidth(), 960);
}
