/*
 * Tests NMBLProcessor's UndoHistory. A message-thread change gesture ends in a checkpoint, which
 * stores a Snapshot of the parameter values plus a preset tag; undo and redo apply the newest
 * stored snapshot that differs from the current state. The fixture exposes parameters and stack
 * sizes, and gesture is a shared helper from the support header. The tests cover capacity,
 * skipping equal entries, stale redo futures after automation, preset-tag parsing, program changes
 * and resets as single steps, thread rules, nested suppression guards, and exchanging or clearing
 * the stacks from another thread.
 */
#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
// Each test gets a fresh processor. history binds to a member of processor, so it must stay
// declared after processor for initialisation order.
class UndoHistoryTest : public ::testing::Test
{
protected:
    // The id must name a parameter in the tree, because the result is dereferenced directly.
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }

    // getValue returns the normalised 0–1 value, which is also what the snapshots hold.
    float value (const char* id) { return param (id).getValue(); }

    void gesture (const char* id, float normalised) { nmbl::test::gesture (processor, id, normalised); }

    // getStacks returns the stacks by value, so each count comes from a fresh copy.
    size_t undoCount() const { return processor.undoHistory.getStacks().undo.size(); }
    size_t redoCount() const { return processor.undoHistory.getStacks().redo.size(); }

    NMBLProcessor processor;
    nmbl::UndoHistory& history = processor.undoHistory;
};

TEST_F (UndoHistoryTest, OneGestureIsOneStepThatUndoAndRedoWalk)
{
    const auto before = value ("mix");

    // Two gesture starts without a change in between make one entry.
    param ("mix").beginChangeGesture();
    // A gesture that changes nothing must add no entry.
    param ("mix").endChangeGesture();
    gesture ("mix", 0.9f);
    EXPECT_EQ (undoCount(), 1u);
    // Returns the index of an undo entry that differs from now: 0 while the single entry exists,
    // and −1 once none is left.
    EXPECT_EQ (history.firstDifferentFromNow(), 0);

    // Undo restores the pre-gesture value and moves that step onto the redo stack.
    history.undo();
    EXPECT_FLOAT_EQ (value ("mix"), before);
    EXPECT_EQ (undoCount(), 0u);
    EXPECT_EQ (redoCount(), 1u);
    EXPECT_TRUE (history.canRedo());
    EXPECT_EQ (history.firstDifferentFromNow(), -1);

    history.redo();
    EXPECT_FLOAT_EQ (value ("mix"), 0.9f);
    EXPECT_EQ (undoCount(), 1u);
    EXPECT_EQ (redoCount(), 0u);
    EXPECT_FALSE (history.canRedo());
}

TEST_F (UndoHistoryTest, KeepsOnlyTheNewest128DistinctStates)
{
    // Capacity is fixed at 128 entries.
    ASSERT_EQ (history.getCapacity(), 128);

    // 129 checkpoints of distinct states: the first one, at the default, falls out.
    for (auto i = 0; i < 129; ++i)
        gesture ("shimmer", static_cast<float> (i + 1) / 200.0f);

    const auto stacks = history.getStacks();
    ASSERT_EQ (stacks.undo.size(), 128u);
    // Each entry holds the state before its gesture: the default, then 1/200 up to 128/200. With
    // 129 entries the default drops off the front, so front is 1/200 and back is 128/200. Index 0
    // is shimmer.
    EXPECT_FLOAT_EQ (stacks.undo.front().values[0], 1.0f / 200.0f);
    EXPECT_FLOAT_EQ (stacks.undo.back().values[0], 128.0f / 200.0f);
}

TEST_F (UndoHistoryTest, UndoSkipsEntriesEqualToNow)
{
    const auto a = value ("size");
    gesture ("size", 0.2f); // entry: A
    gesture ("size", a);    // entry: B, back to A by hand
    // The state now equals entry A, so only B differs from it.
    ASSERT_EQ (undoCount(), 2u);

    history.undo();
    EXPECT_FLOAT_EQ (value ("size"), 0.2f) << "the newest entry differing from now is B";

    // When every entry equals now, undo does nothing, the redo stack included.
    NMBLProcessor fresh;
    fresh.undoHistory.checkpoint();
    // Two checkpoints of the same default state collapse into one entry.
    fresh.undoHistory.checkpoint();
    ASSERT_EQ (fresh.undoHistory.getStacks().undo.size(), 1u);
    // Every entry equals now, so undo changes nothing and leaves the redo stack as it was.
    fresh.undoHistory.undo();
    EXPECT_EQ (fresh.undoHistory.getStacks().undo.size(), 1u);
    EXPECT_TRUE (fresh.undoHistory.getStacks().redo.empty());

    // ... and a redo future waiting there survives it.
    auto& mix = *fresh.apvts.getParameter ("mix");
    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.9f);
    mix.endChangeGesture();
    // This undo returns to the default state and puts the 0.9 state on the redo stack. The
    // checkpoint that follows records nothing new.
    fresh.undoHistory.undo();
    fresh.undoHistory.checkpoint();
    ASSERT_EQ (fresh.undoHistory.getStacks().redo.size(), 1u);
    // Again nothing differs from now, so the waiting redo entry must survive.
    fresh.undoHistory.undo();
    EXPECT_EQ (fresh.undoHistory.getStacks().redo.size(), 1u);
    EXPECT_TRUE (fresh.undoHistory.canRedo());
}

TEST_F (UndoHistoryTest, AChangeAfterUndoEmptiesRedoAtTheNextStep)
{
    // Each of the four operations must discard a redo future that automation has made stale.
    struct Case
    {
        const char* name;
        std::function<void (nmbl::UndoHistory&)> step;
    };
    const Case cases[] = {
        { "checkpoint", [] (nmbl::UndoHistory& h) { h.checkpoint(); } },
        { "undo", [] (nmbl::UndoHistory& h) { h.undo(); } },
        { "redo", [] (nmbl::UndoHistory& h) { h.redo(); } },
        { "dropStaleFuture", [] (nmbl::UndoHistory& h) { h.dropStaleFuture(); } },
    };

    for (const auto& c : cases)
    {
        NMBLProcessor p;
        auto& h = p.undoHistory;
        auto& tone = *p.apvts.getParameter ("tone");
        tone.beginChangeGesture();
        tone.setValueNotifyingHost (0.1f);
        tone.endChangeGesture();
        h.undo();
        ASSERT_EQ (h.getStacks().redo.size(), 1u) << c.name;

        // Automation: no gesture, so no step of its own, but the redo future is now stale.
        tone.setValueNotifyingHost (0.8f);
        // canRedo turns false at once, but the entry itself is removed only at the next step.
        EXPECT_FALSE (h.canRedo()) << c.name;
        EXPECT_EQ (h.getStacks().redo.size(), 1u) << c.name;

        c.step (h);
        EXPECT_TRUE (h.getStacks().redo.empty()) << c.name;
    }
}

TEST_F (UndoHistoryTest, ApplyingMakesNoStepOfItsOwn)
{
    gesture ("bloom", 0.5f);
    gesture ("tone", 0.25f);
    ASSERT_EQ (undoCount(), 2u);

    // capture reads the live state; index 0 is shimmer and index 6 is mix.
    auto target = history.capture();
    target.values[0] = 0.9f; // shimmer
    target.values[6] = 0.1f; // mix
    // apply sets the parameters without taking a checkpoint.
    history.apply (target);

    EXPECT_FLOAT_EQ (value ("shimmer"), 0.9f);
    EXPECT_FLOAT_EQ (value ("mix"), 0.1f);
    EXPECT_EQ (undoCount(), 2u);

    // Undo and redo apply too: walking the history leaves its length alone.
    history.undo();
    // Undo moves an entry to redo rather than adding one, so the count drops by exactly one.
    EXPECT_EQ (undoCount(), 1u);
    history.redo();
    EXPECT_EQ (undoCount(), 2u);
}

TEST_F (UndoHistoryTest, SnapshotEqualityTreatsNaNAsDifferent)
{
    const nmbl::Snapshot a { { 0.5f, 0.25f }, "program:0" };
    // Equality compares both the value list, including its length, and the tag.
    EXPECT_EQ (a, (nmbl::Snapshot { { 0.5f, 0.25f }, "program:0" }));
    EXPECT_NE (a, (nmbl::Snapshot { { 0.5f }, "program:0" }));
    EXPECT_NE (a, (nmbl::Snapshot { { 0.5f, 0.25f }, "program:1" }));

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const nmbl::Snapshot withNaN { { nan }, {} };
    // Float comparison makes NaN unequal even to itself, so a snapshot holding NaN never equals
    // another snapshot, not even itself.
    EXPECT_NE (withNaN, withNaN);
    EXPECT_TRUE (nmbl::Snapshot {}.isEmpty());
}

//==============================================================================
TEST_F (UndoHistoryTest, PresetTagNamesWhereTheSettingsCameFrom)
{
    // The tag is program:<index> by default. Once a user preset name is set it becomes
    // user:<name>, which takes precedence.
    EXPECT_EQ (processor.presetTag(), "program:0");
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.presetTag(), "program:7");
    processor.setUserPresetName ("Warm Pad");
    EXPECT_EQ (processor.presetTag(), "user:Warm Pad");
    EXPECT_EQ (history.capture().tag, "user:Warm Pad");
}

TEST_F (UndoHistoryTest, ApplyPresetTagRestoresProgramOrUserName)
{
    // program and userName are the expected results after applying tag. Bad or out-of-range
    // program numbers fall back to 0 and a leading space is accepted. A user: tag sets the name
    // and keeps the program, while any other prefix, including wrong case, changes neither.
    struct Case
    {
        const char* tag;
        int program;
        const char* userName;
    };
    // Each case starts from program 4 with the user preset "Old".
    const Case cases[] = {
        { "program:7", 7, "" },
        { "program:14", 14, "" },
        { "program:99", 0, "" },
        { "program:-1", 0, "" },
        { "program:", 0, "" },
        { "program:x3", 0, "" },
        { "program:4294967303", 0, "" }, // would wrap to 7 in 32 bits
        { "program: 3", 3, "" },
        { "user:Big Hall", 4, "Big Hall" },
        { "user:", 4, "" },
        { "", 4, "Old" },
        { "User:Wrong case", 4, "Old" },
        { "preset:3", 4, "Old" },
    };

    for (const auto& c : cases)
    {
        // Restores program 4 and the name "Old" before every case, so each tag is judged alone.
        processor.setCurrentProgram (4);
        processor.setUserPresetName ("Old");
        processor.applyPresetTag (c.tag);
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.tag;
        EXPECT_EQ (processor.getUserPresetName(), c.userName) << c.tag;
    }
}

TEST_F (UndoHistoryTest, UndoBringsBackTheProgramOrUserPresetName)
{
    processor.setUserPresetName ("Mine");
    // The entry taken here carries the tag user:Mine and the pre-gesture shimmer.
    gesture ("shimmer", 0.8f);

    processor.setCurrentProgram (3);
    // Choosing a program clears the user preset name, and the program change is itself a step.
    EXPECT_EQ (processor.getUserPresetName(), "");

    // The first undo returns to just after the gesture, and the second to before it.
    history.undo();
    EXPECT_EQ (processor.getUserPresetName(), "Mine");
    EXPECT_FLOAT_EQ (value ("shimmer"), 0.8f);

    history.undo();
    EXPECT_EQ (processor.getUserPresetName(), "Mine");
    EXPECT_FLOAT_EQ (value ("shimmer"), 0.4f);

    // Two redos walk back to program 3, where the name is cleared.
    history.redo();
    history.redo();
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.getUserPresetName(), "");
}

//==============================================================================
TEST_F (UndoHistoryTest, ProgramChangeOnTheMessageThreadIsOneStep)
{
    const auto before = history.capture();
    processor.setCurrentProgram (1); // "Pad / Atmosphere Pad": four values change

    EXPECT_EQ (undoCount(), 1u);
    EXPECT_FLOAT_EQ (value ("mix"), 0.6f);
    // The suppression used while loading the program must be lifted afterwards.
    EXPECT_FALSE (history.isSuppressed());

    history.undo();
    EXPECT_EQ (history.capture(), before);
    // The restored tag puts the program index back as well.
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    history.redo();
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (value ("mix"), 0.6f);
}

TEST_F (UndoHistoryTest, ProgramChangeFromAnotherThreadLeavesTheHistoryAlone)
{
    gesture ("tone", 0.3f);
    const auto stacksBefore = history.getStacks();

    // On a non-message thread the program still changes, but no entry is taken and the baseline
    // stays the same.
    nmbl::test::onHostThread ([this] { processor.setCurrentProgram (1); });

    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (value ("mix"), 0.6f);
    EXPECT_FLOAT_EQ (value ("tone"), 0.55f);
    EXPECT_FALSE (history.isSuppressed());

    const auto stacksAfter = history.getStacks();
    EXPECT_EQ (stacksAfter.undo, stacksBefore.undo);
    EXPECT_EQ (stacksAfter.baseline, stacksBefore.baseline);

    // Gestures on a host thread take no checkpoint either.
    std::thread automation ([this] { gesture ("size", 0.1f); });
    automation.join();
    EXPECT_EQ (history.getStacks().undo, stacksBefore.undo);
}

TEST_F (UndoHistoryTest, ResetIsOneStep)
{
    processor.setCurrentProgram (5);
    gesture ("mix", 0.95f);
    const auto before = history.capture();
    const auto steps = undoCount();

    // The reset adds exactly one entry, goes to program 0 and returns mix to its default.
    processor.resetToDefaults();
    EXPECT_EQ (undoCount(), steps + 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (value ("mix"), 0.4f);

    history.undo();
    EXPECT_EQ (history.capture(), before);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

TEST_F (UndoHistoryTest, SuppressionLastsExactlyAsLongAsItsGuard)
{
    {
        // optional lets the outer guard end before its enclosing scope closes.
        std::optional<nmbl::UndoHistory::ScopedSuppress> wheelBurst;
        wheelBurst.emplace (history);
        {
            // Guards count nesting. When this one ends, the outer one still suppresses, so the
            // 0.75 gesture records nothing either.
            const nmbl::UndoHistory::ScopedSuppress nested { history };
            gesture ("size", 0.7f);
        }
        gesture ("size", 0.75f);
        EXPECT_TRUE (history.isSuppressed());
        EXPECT_EQ (undoCount(), 0u);
        wheelBurst.reset();
    }

    EXPECT_FALSE (history.isSuppressed());
    // Once the last guard is gone, gestures record again.
    gesture ("size", 0.8f);
    EXPECT_EQ (undoCount(), 1u);
}

TEST_F (UndoHistoryTest, ExchangedStacksComeBackWhole)
{
    gesture ("bloom", 0.3f);
    gesture ("bloom", 0.6f);
    history.undo();
    const auto a = history.getStacks();

    nmbl::UndoHistory::Stacks other;
    // Swaps the history's stacks with the caller's. Swapping in empty stacks leaves nothing to
    // undo or redo.
    history.exchangeStacks (other);
    EXPECT_EQ (history.firstDifferentFromNow(), -1);
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (other.undo, a.undo);

    // Swapping back restores undo and redo whole.
    history.exchangeStacks (other);
    EXPECT_EQ (history.getStacks().undo, a.undo);
    EXPECT_EQ (history.getStacks().redo, a.redo);
    EXPECT_TRUE (history.canRedo());

    // clear also empties the baseline.
    history.clear();
    EXPECT_TRUE (history.getStacks().undo.empty());
    EXPECT_TRUE (history.getStacks().redo.empty());
    EXPECT_TRUE (history.getStacks().baseline.isEmpty());
}

// A host restoring state clears the history on its own thread while the
// message thread keeps taking steps; neither may see the stacks half-changed.
TEST_F (UndoHistoryTest, ClearFromAHostThreadDoesNotRaceTheMessageThread)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          // The host thread repeatedly clears and swaps in empty stacks until the
                          // main loop ends.
                          while (! done)
                          {
                              history.clear();
                              nmbl::UndoHistory::Stacks other;
                              history.exchangeStacks (other);
                          }
                      });

    for (auto i = 0; i < 2000; ++i)
    {
        // Values cycle through 0 to 0.99 while undo and redo interleave. The size check must hold
        // on every iteration.
        gesture ("shimmer", static_cast<float> (i % 100) / 100.0f);
        if (i % 3 == 0)
            history.undo();
        if (i % 5 == 0)
            history.redo();
        EXPECT_LE (history.getStacks().undo.size(), 128u);
    }

    done = true;
    host.join();
    // No guard may be left active once both threads stop.
    EXPECT_FALSE (history.isSuppressed());
}
} // namespace
