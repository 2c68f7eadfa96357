/*
 * Checks how the editor reacts to keys and what its inspection helpers report. The Keyboard
 * fixture leaves "mix" at 0.5 with one step to undo and one to redo, so each test can read the
 * outcome of a shortcut straight from mix(). Most tests call keyPressed and the other editor
 * methods directly. The last test sends keys through a real desktop window, so that keys the
 * editor does not use are seen to reach its parent. The Inspection tests cover the lookup order of
 * knobs and controls, engage toggling, the timer rate, pinned motion with its repaints, and the
 * text and shape layout.
 */
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using nmbl::test::EditorFixture;
using nmbl::test::RepaintProbe;

namespace
{
constexpr auto kCommand = juce::ModifierKeys::commandModifier; // Cmd on macOS, Ctrl elsewhere
constexpr auto kShift = juce::ModifierKeys::shiftModifier;
constexpr auto kAlt = juce::ModifierKeys::altModifier;

// The key is built with no text character, so a match can depend only on the key code and the
// modifier flags.
juce::KeyPress press (int code, int modifiers = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

/** "mix" went 0.2 → 0.5 → 0.8 in two steps and one was undone: undo goes to
    0.2, redo to 0.8, and anything else leaves 0.5. */
struct Keyboard : EditorFixture
{
    // The single undo after three changes is what puts a step on the redo stack; without it the
    // redo cases would have nothing to go to.
    Keyboard()
    {
        change ("mix", 0.2f);
        change ("mix", 0.5f);
        change ("mix", 0.8f);
        processor.undoHistory.undo();
    }

    // Reads the parameter's normalized value, which is what the 0.2, 0.5 and 0.8 steps are
    // compared against.
    float mix() { return parameter ("mix").getValue(); }
};
} // namespace

// Shows that letter case does not matter, that Alt does not spoil Cmd+Z, and that Shift does not
// spoil Cmd+Y. keyPressed must return true exactly when an undo or redo happened, so every other
// key stays free to reach the host.
TEST_F (Keyboard, CommandZUndoesCommandShiftZAndCommandYRedoOtherKeysPassOn)
{
    // The outcome expected from one key; it selects both the expected return value and the
    // expected mix value.
    enum Effect
    {
        none,
        undo,
        redo
    };

    struct Case
    {
        const char* name;
        int code, modifiers;
        Effect effect;
    };

    // Worked case: "cmd shift Z" is a redo, so mix becomes 0.8 and keyPressed returns true; the
    // undo at the end of the loop body then returns mix to 0.5.
    for (const auto c :
         {Case{"cmd z", 'z', kCommand, undo}, Case{"cmd Z", 'Z', kCommand, undo},
          Case{"cmd alt z", 'z', kCommand | kAlt, undo}, Case{"cmd shift z", 'z', kCommand | kShift, redo},
          Case{"cmd shift Z", 'Z', kCommand | kShift, redo}, Case{"cmd y", 'y', kCommand, redo},
          Case{"cmd Y", 'Y', kCommand, redo}, Case{"cmd shift y", 'y', kCommand | kShift, redo},
          Case{"z", 'z', 0, none}, Case{"shift Z", 'Z', kShift, none}, Case{"alt z", 'z', kAlt, none},
          Case{"y", 'y', 0, none}, Case{"cmd x", 'x', kCommand, none},
          Case{"cmd :", ':', kCommand, none}, // 0x3a: one bit off 'Z' but not a letter case
          Case{"escape", juce::KeyPress::escapeKey, 0, none},
          Case{"cmd escape", juce::KeyPress::escapeKey, kCommand, none}})
    {
        // Labels any failure inside this iteration with the case name, because the same
        // expectations run once for each row.
        SCOPED_TRACE (c.name);
        const auto before = processor.undoHistory.getStacks();
        const auto value = mix();
        // Stops at the first case whose restore step failed, instead of letting every later case
        // fail for the wrong reason.
        ASSERT_FLOAT_EQ (value, 0.5f);

        // The return value tells the parent component whether the key was used; it must be true
        // only for the cases that change the history.
        EXPECT_EQ (editor->keyPressed (press (c.code, c.modifiers)), c.effect != none);
        // Undo goes back to 0.2, redo goes forward to 0.8, and a key the editor does not use
        // leaves 0.5.
        EXPECT_FLOAT_EQ (mix(), c.effect == undo ? 0.2f : c.effect == redo ? 0.8f : 0.5f);

        // Back to the middle step for the next case.
        if (c.effect == undo)
            processor.undoHistory.redo();
        // Undoing after a redo returns to the middle step, in the same way that the redo above
        // reverses an undo.
        if (c.effect == redo)
            processor.undoHistory.undo();
    }
}

// The enabled state of the keys must follow the history as soon as a shortcut is handled, with no
// further refreshKeys call.
TEST_F (Keyboard, UndoAndRedoRefreshTheKeysAtOnce)
{
    // Synchronizes the keys with the fixture's history first, so the first expectation tests the
    // starting state and not whatever the constructor set up.
    editor->refreshKeys();
    EXPECT_TRUE (editor->redoKey.isEnabled());

    // Redo from 0.5 reaches 0.8 and empties the redo stack, so the redo key must already be
    // disabled when keyPressed returns.
    ASSERT_TRUE (editor->keyPressed (press ('y', kCommand)));
    EXPECT_FALSE (editor->redoKey.isEnabled());
    EXPECT_TRUE (editor->undoKey.isEnabled());

    // Two undos from 0.8 go back through 0.5 to 0.2, and the redo key is enabled again.
    ASSERT_TRUE (editor->keyPressed (press ('z', kCommand)));
    ASSERT_TRUE (editor->keyPressed (press ('z', kCommand)));
    EXPECT_FLOAT_EQ (mix(), 0.2f);
    EXPECT_TRUE (editor->redoKey.isEnabled());
}

// Escape cancels a learn only when the editor holds its own learn target. Shift does not stop the
// match, and the mix parameter is left alone.
TEST_F (Keyboard, EscapeCancelsTheLearnTheEditorStartedOnce)
{
    editor->learnTarget = "size";
    // The target is set before the learn is started, which is the state the editor's learn menu
    // leaves behind.
    processor.midiLearn.startLearn();

    EXPECT_TRUE (editor->keyPressed (press (juce::KeyPress::escapeKey, kShift)));
    EXPECT_TRUE (editor->learnTarget.isEmpty());
    EXPECT_EQ (processor.midiLearn.getState(), MidiLearnManager::State::idle);
    EXPECT_FLOAT_EQ (mix(), 0.5f);

    // With the target gone there is nothing left for Escape to do, so the key goes on to the
    // parent.
    EXPECT_FALSE (editor->keyPressed (press (juce::KeyPress::escapeKey)));
}

// When the manager listens but the editor has no target of its own, Escape is not used and the
// learn keeps going.
TEST_F (Keyboard, EscapeWithoutALearnOfTheEditorsOwnCancelsNothing)
{
    processor.midiLearn.onStateChange = nullptr; // keep the listening state as set here
    processor.midiLearn.startLearn();

    EXPECT_FALSE (editor->keyPressed (press (juce::KeyPress::escapeKey)));
    EXPECT_EQ (processor.midiLearn.getState(), MidiLearnManager::State::listening);

    // A target whose learn has already ended is only cleared.
    processor.midiLearn.setState (MidiLearnManager::State::assigned);
    // The manager has already left the listening state, so the only thing Escape can act on is the
    // editor's leftover target.
    editor->learnTarget = "tone";
    // Clearing a stale target still counts as using the key.
    EXPECT_TRUE (editor->keyPressed (press (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (editor->learnTarget.isEmpty());
}

//==============================================================================
struct Inspection : EditorFixture
{
};

// knobs() and controls() must list components in the order they appear in the window. knobFor and
// keyNamed match their argument exactly and return null for names that do not belong to them.
TEST_F (Inspection, KnobsControlsAndKeysAreFoundInWindowOrder)
{
    const std::vector<nmblkit::ShimmerKnob*> knobs{editor->shimmerKnob.get(), editor->sizeKnob.get(),
                                                   editor->bloomKnob.get(), editor->toneKnob.get(),
                                                   editor->mixKnob.get()};
    // Five knobs, from shimmer through mix, compared by pointer.
    EXPECT_EQ (editor->knobs(), knobs);

    const std::vector<juce::Component*> controls{knobs[0],
                                                 knobs[1],
                                                 knobs[2],
                                                 knobs[3],
                                                 knobs[4],
                                                 editor->intervalKeys.get(),
                                                 &editor->menuKey,
                                                 &editor->saveKey,
                                                 &editor->previousKey,
                                                 &editor->nextKey,
                                                 &editor->aKey,
                                                 &editor->bKey,
                                                 &editor->copyKey,
                                                 &editor->undoKey,
                                                 &editor->redoKey,
                                                 &editor->settingsKey,
                                                 &editor->helpKey,
                                                 &editor->presetField,
                                                 &editor->engageKey,
                                                 &editor->freezeKey};
    // The knobs come first, then the interval keys, the top row of keys, the preset field, and the
    // engage and freeze keys.
    EXPECT_EQ (editor->controls(), controls);

    struct KnobCase
    {
        const char* id;
        nmblkit::ShimmerKnob* knob;
    };

    // Ids are case-sensitive ("Mix" gives null), and controls that are not knobs, such as interval
    // and freeze, also give null.
    for (const auto c : {KnobCase{"shimmer", knobs[0]}, KnobCase{"size", knobs[1]}, KnobCase{"bloom", knobs[2]},
                         KnobCase{"tone", knobs[3]}, KnobCase{"mix", knobs[4]}, KnobCase{"interval", nullptr},
                         KnobCase{"freeze", nullptr}, KnobCase{"Mix", nullptr}, KnobCase{"", nullptr}})
        EXPECT_EQ (editor->knobFor (c.id), c.knob) << c.id;

    struct KeyCase
    {
        const char* name;
        corvel::DarkKey* key;
    };

    // Keys are looked up by their displayed name. "Preset", "Freeze", "Interval", a lowercase "a"
    // and the empty name all give null.
    for (const auto c : {KeyCase{"Menu", &editor->menuKey}, KeyCase{"Previous preset", &editor->previousKey},
                         KeyCase{"A", &editor->aKey}, KeyCase{"A>B", &editor->copyKey},
                         KeyCase{"Help", &editor->helpKey}, KeyCase{"Preset", nullptr}, KeyCase{"Freeze", nullptr},
                         KeyCase{"Interval", nullptr}, KeyCase{"a", nullptr}, KeyCase{"", nullptr}})
        EXPECT_EQ (editor->keyNamed (c.name), c.key) << c.name;
}

// Each toggleEngage call must send exactly one begin/end gesture around a single value change, and
// it must update the engage key's state to the opposite of bypass.
TEST_F (Inspection, ToggleEngageIsOneGestureAndRefreshesTheKey)
{
    // A listener that records every value it receives and counts gesture begins and ends
    // separately.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { values.push_back (value); }
        // The conditional selects which counter is incremented: true means a gesture began, false
        // means it ended.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

        std::vector<float> values;
        int begins = 0, ends = 0;
    } gestures;

    auto& bypass = parameter ("bypass");
    // The listener must stay attached through both toggles so that they record two begins, two
    // ends and two values.
    bypass.addListener (&gestures);

    editor->toggleEngage();
    EXPECT_EQ (bypass.getValue(), 1.0f);
    EXPECT_FALSE (editor->engageKey.engaged);

    editor->toggleEngage();
    EXPECT_EQ (bypass.getValue(), 0.0f);
    EXPECT_TRUE (editor->engageKey.engaged);

    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    // Exactly one value per toggle, 1 then 0; any extra notification would show up here.
    EXPECT_EQ (gestures.values, (std::vector<float>{1.0f, 0.0f}));
    // Detached before the local listener is destroyed, so the parameter is not left holding its
    // address.
    bypass.removeListener (&gestures);

    // With no bypass parameter to act on, toggleEngage must change nothing: bypass stays at 0 and
    // the key stays engaged.
    editor->bypassParam = nullptr;
    editor->toggleEngage();
    EXPECT_EQ (bypass.getValue(), 0.0f);
    EXPECT_TRUE (editor->engageKey.engaged);
}

// The timer period is 1000 ms divided by the rate: 30 Hz gives 33 ms, 20 Hz gives 50 ms and 4 Hz
// gives 250 ms. Calling again with the same rate leaves the interval as it is.
TEST_F (Inspection, SetRateStartsTheTimerOnlyForANewInterval)
{
    EXPECT_EQ (timerInterval(), 0); // never shown
    editor->setRate (30);
    EXPECT_EQ (timerInterval(), 33);
    editor->setRate (30);
    EXPECT_EQ (timerInterval(), 33);
    editor->setRate (20);
    EXPECT_EQ (timerInterval(), 50);
    editor->setRate (4);
    EXPECT_EQ (timerInterval(), 250);
}

TEST_F (Inspection, AnUnchangedRateKeepsTheTimersRhythm)
{
    // At 1 Hz a restart 900 ms in would put the first tick at 1.9 s instead of 1 s. A
    // timer started with the second call at half the period turns first at 1.4 s: the
    // editor must have ticked by then. JUCE calls the most overdue timer first, so a
    // loaded machine that runs both late keeps them in that order.
    struct Witness : juce::Timer
    {
        // Starts its timer 900 ms after the editor's timer started, so its first turn falls at
        // about 1.4 s while the editor's falls at 1 s.
        explicit Witness (const CorvelEditor& e) : watched (e) { startTimer (500); }
        ~Witness() override { stopTimer(); }

        void timerCallback() override
        {
            // Only the first turn matters: it records whether the editor had already ticked by
            // then.
            if (turns++ == 0)
                editorHadTicked = watched.tickCount > 0;
        }

        const CorvelEditor& watched;
        int turns = 0;
        bool editorHadTicked = false;
    };

    // A rate of 1 Hz gives a 1000 ms period, and the second call below comes 900 ms into it.
    editor->setRate (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (900);
    editor->setRate (1);
    const Witness witness (*editor);

    // Runs the message loop in 10 ms slices until the witness has had its first turn, giving up
    // after 10 s so a stuck loop cannot hang the test.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    while (witness.turns == 0 && juce::Time::getMillisecondCounterHiRes() - startMs < 10000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Without at least one turn the witness has nothing to report, so the test stops here.
    ASSERT_GE (witness.turns, 1);
    EXPECT_TRUE (witness.editorHadTicked);
}

// pinMotion rounds each fraction to a whole step, sending halves to the even step, and keeps every
// step within its range. Glow and logo use eight steps (0.5 gives 4, 2.0 is held at 8). Rise uses
// six steps (0.25 × 6 = 1.5 gives 2). A NaN or a negative value gives step 0.
TEST_F (Inspection, PinMotionSetsTheViewsAndRepaintsOnlyWhatChanged)
{
    struct Case
    {
        float glow, rise;
        int frame;
        float logo;
        int glowStep, riseStep, riseFrame, logoStep;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // The frame is held in range as well: 7 becomes 5 and -2 becomes 0, and a rise step of 0
    // leaves frame 0.
    for (const auto c : {Case{0.5f, 0.0f, 3, 2.0f, 4, 0, 0, 8},
                         Case{0.0625f, 0.25f, 7, 0.1875f, 0, 2, 5, 2}, // halves go to the even step
                         Case{-1.0f, 1.0f, -2, 0.0f, 0, 6, 0, 0}, Case{1.0f, 0.5f, 4, 0.5f, 8, 3, 4, 4},
                         Case{nan, nan, 3, nan, 0, 0, 0, 0}})
    {
        // Puts the inputs of the failing row in the failure message.
        SCOPED_TRACE (testing::Message() << c.glow << " " << c.rise << " " << c.frame << " " << c.logo);
        editor->pinMotion (c.glow, c.rise, c.frame, c.logo);
        // Every call sets the pinned flag, including the call with NaN inputs.
        EXPECT_TRUE (editor->motionPinned);
        EXPECT_EQ (editor->glow.step, c.glowStep);
        EXPECT_EQ (editor->rise.step, c.riseStep);
        EXPECT_EQ (editor->rise.frame, c.riseFrame);
        EXPECT_EQ (editor->logo.step, c.logoStep);
    }

    auto& glowRepaints = RepaintProbe::attach (editor->glow);
    auto& riseRepaints = RepaintProbe::attach (editor->rise);
    auto& logoRepaints = RepaintProbe::attach (editor->logo);
    // After the NaN row everything is at step 0 and frame 0, so these inputs change nothing and
    // nothing may repaint.
    editor->pinMotion (0.0f, 0.0f, 3, 0.0f);
    EXPECT_EQ (glowRepaints.count + riseRepaints.count + logoRepaints.count, 0);

    editor->pinMotion (0.0f, 0.5f, 3, 0.0f);
    editor->pinMotion (0.0f, 0.5f, 4, 0.0f);
    // Rise changes twice, first its step (to 3) and then its frame (to 4), and each change
    // repaints rise once; glow and logo stay the same and do not repaint.
    EXPECT_EQ (riseRepaints.count, 2);
    EXPECT_EQ (glowRepaints.count + logoRepaints.count, 0);
}

// textLayout appends to the vectors it is given and leaves existing entries alone. Each text
// carries its source, the owner bounds of the component it belongs to, its own area and its ink,
// all in design units.
TEST_F (Inspection, TextLayoutPlacesEveryTextAndShapeInDesignUnits)
{
    // One entry made in advance, to show that textLayout appends and does not clear.
    std::vector<CorvelEditor::PlacedText> texts (1);
    texts.front().text = "kept";
    // The shape's fields are its area, a flag, and the source name.
    std::vector<CorvelEditor::PlacedShape> shapes{{{1.0f, 2.0f, 3.0f, 4.0f}, false, "kept"}};
    editor->textLayout (texts, shapes);

    // More than the one entry made in advance means textLayout added something.
    ASSERT_GT (texts.size(), 1u);
    EXPECT_EQ (texts.front().text, "kept");
    EXPECT_EQ (shapes.front().source, "kept");

    // Returns the first text with the given source, or null. The pointer refers into texts and
    // stays valid only while the vector is not resized.
    const auto first = [&texts] (const juce::String& source) -> const CorvelEditor::PlacedText*
    {
        for (const auto& t : texts)
            if (t.source == source)
                return &t;
        return nullptr;
    };

    struct Case
    {
        const char* source;
        const char* text;
        juce::Rectangle<float> owner;
    };

    // A null text means the text is not checked; an empty owner rectangle, as for header, IN and
    // engage, means the text belongs to no component.
    for (const auto c : {Case{"header", "NIMBREL", {}}, Case{"Shimmer", nullptr, {93.0f, 243.0f, 150.0f, 150.0f}},
                         Case{"Tone", nullptr, {760.0f, 452.0f, 64.0f, 64.0f}},
                         Case{"Interval", "OCTAVE", {470.0f, 558.0f, 306.0f, 28.0f}},
                         Case{"A", "A", {684.0f, 6.0f, 28.0f, 28.0f}}, Case{"A>B", "A>B", {748.0f, 6.0f, 44.0f, 28.0f}},
                         Case{"preset", nullptr, {304.0f, 6.0f, 216.0f, 28.0f}}, Case{"IN", nullptr, {}},
                         Case{"engage", nullptr, {}}, Case{"Freeze", "FREEZE", {360.0f, 558.0f, 88.0f, 28.0f}}})
    {
        SCOPED_TRACE (c.source);
        const auto* t = first (c.source);
        ASSERT_NE (t, nullptr);
        if (c.text != nullptr)
            EXPECT_EQ (t->text, c.text);
        EXPECT_EQ (t->owner, c.owner);

        // Every text from the same source must carry the same owner, not only the first one found.
        for (const auto& each : texts)
        {
            if (each.source == c.source)
                EXPECT_EQ (each.owner, c.owner);
        }
    }

    // The "A" key's text: its own area moved to the key, and its ink inside the key.
    const auto* a = first ("A");
    // The A key's text area is the key's own bounds, and its ink must lie inside that area.
    EXPECT_EQ (a->area, juce::Rectangle<float> (684.0f, 6.0f, 28.0f, 28.0f));
    EXPECT_FALSE (a->ink.isEmpty());
    EXPECT_TRUE (a->area.contains (a->ink));
    const auto& header = *first ("header");
    // The header text begins at (24, 21), and its ink may reach up to 2 units outside its area.
    EXPECT_EQ (header.area.getPosition(), juce::Point<float> (24.0f, 21.0f));
    EXPECT_TRUE (header.area.expanded (2.0f).contains (header.ink));

    // Every layout contributes, in window order; icon keys have shapes but no text.
    const juce::StringArray order{"header",
                                  "logo",
                                  "Shimmer",
                                  "Size",
                                  "Bloom",
                                  "Tone",
                                  "Mix",
                                  "Interval",
                                  "Menu",
                                  "Save",
                                  "Previous preset",
                                  "Next preset",
                                  "A",
                                  "B",
                                  "A>B",
                                  "Undo",
                                  "Redo",
                                  "Settings",
                                  "Help",
                                  "preset",
                                  "IN",
                                  "OUT",
                                  "engage",
                                  "Freeze"};
    juce::StringArray seen;
    // Starts at index 1 to skip the shape made in advance, and keeps one name per run of shapes,
    // so three "Menu" shapes in a row count once.
    for (size_t i = 1; i < shapes.size(); ++i)
        if (seen.isEmpty() || seen[seen.size() - 1] != shapes[i].source)
            seen.add (shapes[i].source);
    EXPECT_EQ (seen, order);
    // Menu is a key drawn as an icon: it lays out shapes but no text.
    EXPECT_EQ (first ("Menu"), nullptr);

    const auto keyShape = std::find_if (shapes.begin(), shapes.end(), [] (auto& s) { return s.source == "Undo"; });
    ASSERT_NE (keyShape, shapes.end());
    // The Undo key's shape is placed at the key's bounds in the window.
    EXPECT_EQ (keyShape->area, juce::Rectangle<float> (804.0f, 6.0f, 28.0f, 28.0f));
}

// An empty preset name produces no text, but the badge is still listed under "preset" and the
// preset field's shape is still listed at its bounds.
TEST_F (Inspection, AnEmptyTextIsLeftOutButItsLayoutsShapesAreListed)
{
    editor->presetField.presetName = {};
    editor->presetField.badge = "USER";

    std::vector<CorvelEditor::PlacedText> texts;
    std::vector<CorvelEditor::PlacedShape> shapes;
    editor->textLayout (texts, shapes);

    juce::StringArray presetTexts;
    for (const auto& t : texts)
        if (t.source == "preset")
            presetTexts.add (t.text);
    EXPECT_EQ (presetTexts, juce::StringArray ("USER"));

    EXPECT_TRUE (std::any_of (shapes.begin(), shapes.end(),
                              [] (const auto& s)
                              { return s.source == "preset" && s.area == juce::Rectangle<float> (304, 6, 216, 28); }));
}

//==============================================================================
// Keys sent through a real window to the focused editor.
TEST_F (Keyboard, AFocusedEditorTakesItsShortcutsAndPassesOtherKeysToItsParent)
{
    // A parent that uses every key it is given and keeps them in order, so the test can see
    // exactly what the editor passed on.
    struct Host : juce::Component
    {
        bool keyPressed (const juce::KeyPress& key) override
        {
            passedOn.add (key);
            return true;
        }

        juce::Array<juce::KeyPress> passedOn;
    } host;

    // Sized to the editor and put on the desktop so that a real window peer exists to deliver
    // keys.
    host.setBounds (0, 0, editor->getWidth(), editor->getHeight());
    host.addAndMakeVisible (*editor);
    host.addToDesktop (0);
    host.setVisible (true);

    // Other test processes may share the display and take the X focus for a
    // moment; ask again until the window has it.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    while (!editor->hasKeyboardFocus (false) && juce::Time::getMillisecondCounterHiRes() - startMs < 10000.0)
    {
        editor->grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ASSERT_TRUE (editor->hasKeyboardFocus (false));

    // The peer delivers a key to the focused component first; keys the editor does not use
    // continue up to its parent.
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    // Cmd+Z is used by the editor, so mix goes to 0.2 and the host receives nothing.
    EXPECT_TRUE (peer->handleKeyPress (press ('z', kCommand)));
    EXPECT_FLOAT_EQ (mix(), 0.2f);
    EXPECT_TRUE (host.passedOn.isEmpty());

    // Plain z, Cmd+Q and Escape (with no learn target) are not editor shortcuts, so each one must
    // reach the host, in this order, and leave mix at 0.2.
    for (const auto& key : {press ('z'), press ('q', kCommand), press (juce::KeyPress::escapeKey)})
        peer->handleKeyPress (key);

    EXPECT_FLOAT_EQ (mix(), 0.2f);
    EXPECT_EQ (host.passedOn,
               juce::Array<juce::KeyPress> (press ('z'), press ('q', kCommand), press (juce::KeyPress::escapeKey)));

    // The editor belongs to the fixture and outlives this local host, so it is taken out of the
    // host before the host is destroyed.
    host.removeChildComponent (editor.get());
}
