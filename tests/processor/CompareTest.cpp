/*
 * Tests the A/B compare feature of NMBLProcessor. selectCompareSlot swaps the live settings and
 * the current undo history with the stored other slot. copyAToB overwrites B from A whichever slot
 * is active. readCompare and writeCompare persist the compare state as a COMPARE ValueTree. Each
 * test gets a fresh processor from the fixture and edits it through gesture, then checks state
 * through undoHistory.capture() snapshots, getStacks() and getOtherSlot().
 */
#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Slot = NMBLProcessor::Slot;

class CompareTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float value (const char* id) { return param (id).getValue(); }

    // Goes through the shared helper, so the edit lands in the undo history the way a user gesture
    // would; the stack-size checks below depend on that.
    void gesture (const char* id, float normalised) { nmbl::test::gesture (processor, id, normalised); }

    nmbl::UndoHistory::Stacks stacks() const { return processor.undoHistory.getStacks(); }

    // Stacks is compared part by part with EXPECT_TRUE and ==, so a failure shows which of undo,
    // redo or baseline differs without the types needing to be printable.
    static void expectSameStacks (const nmbl::UndoHistory::Stacks& a, const nmbl::UndoHistory::Stacks& b)
    {
        EXPECT_TRUE (a.undo == b.undo);
        EXPECT_TRUE (a.redo == b.redo);
        EXPECT_TRUE (a.baseline == b.baseline);
    }

    NMBLProcessor processor;
};

// Counts the gestures the processor sends to the host.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Only gesture begins are recorded, as parameter indices, so an empty list means the switch
    // sent nothing the host would see as a parameter gesture.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { indices.push_back (index); }
    std::vector<int> indices;
};

//==============================================================================
TEST_F (CompareTest, FirstPressOfBStoresAAndChangesNothingAudible)
{
    gesture ("shimmer", 0.8f);
    const auto a = processor.undoHistory.capture();
    const auto aStacks = stacks();

    GestureCounter counter;
    processor.addListener (&counter);
    // B has never been stored, so it starts as a copy of A: the live values, the other slot and
    // the absent gestures all show A unchanged, and B's history starts empty.
    processor.selectCompareSlot (Slot::B);
    processor.removeListener (&counter);

    EXPECT_EQ (processor.activeSlot.load(), Slot::B);
    EXPECT_TRUE (processor.undoHistory.capture() == a);
    EXPECT_TRUE (counter.indices.empty());
    EXPECT_TRUE (processor.getOtherSlot() == a);
    EXPECT_TRUE (stacks().undo.empty());
    EXPECT_TRUE (stacks().redo.empty());

    // Back in A, A's history is A's again.
    processor.selectCompareSlot (Slot::A);
    // A's undo, redo and baseline come back exactly as they were before the switch, so each slot
    // keeps its own history.
    expectSameStacks (stacks(), aStacks);
}

TEST_F (CompareTest, AToBToABringsBackValuesTagAndStacks)
{
    // A: a program, a change and an undone change (so redo holds something).
    processor.setCurrentProgram (3);
    gesture ("size", 0.2f);
    gesture ("tone", 0.9f);
    processor.undoHistory.undo();
    const auto a = processor.undoHistory.capture();
    const auto aStacks = stacks();
    ASSERT_FALSE (aStacks.undo.empty());
    ASSERT_FALSE (aStacks.redo.empty());

    processor.selectCompareSlot (Slot::B);
    processor.setCurrentProgram (7);
    gesture ("mix", 0.05f);
    gesture ("interval", 1.0f);
    // The tag then takes the "user:" prefix plus the name, as the next check expects.
    processor.setUserPresetName ("Bright Room"); // as a preset file would
    const auto b = processor.undoHistory.capture();
    const auto bStacks = stacks();
    EXPECT_EQ (b.tag, "user:Bright Room");

    GestureCounter counter;
    processor.addListener (&counter);
    // Returning to A restores A's values, program 3 and stacks, and clears the user preset name,
    // because A's tag carries no name.
    processor.selectCompareSlot (Slot::A);
    processor.removeListener (&counter);

    EXPECT_TRUE (processor.undoHistory.capture() == a);
    EXPECT_EQ (processor.getUserPresetName(), "");
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    expectSameStacks (stacks(), aStacks);
    EXPECT_TRUE (processor.getOtherSlot() == b);

    // Only the parameters that differ between the slots were sent, and no step was made.
    auto sent = counter.indices;
    // Sorted because nothing here fixes the order in which the listener sees gestures; differing
    // is built in index order, so both sides are compared the same way.
    std::sort (sent.begin(), sent.end());
    std::vector<int> differing;
    // Relies on capture().values being indexed like the processor's parameters, which is what lets
    // the gesture indices match.
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i] != b.values[i])
            differing.push_back (static_cast<int> (i));
    EXPECT_EQ (sent, differing);
    expectSameStacks (stacks(), aStacks);

    processor.selectCompareSlot (Slot::B);
    EXPECT_TRUE (processor.undoHistory.capture() == b);
    EXPECT_EQ (processor.getUserPresetName(), "Bright Room");
    expectSameStacks (stacks(), bStacks);
}

TEST_F (CompareTest, PressingTheActiveSlotChangesNothing)
{
    gesture ("bloom", 0.4f);
    const auto before = processor.undoHistory.capture();
    const auto beforeStacks = stacks();

    processor.selectCompareSlot (Slot::A);
    EXPECT_EQ (processor.activeSlot.load(), Slot::A);
    EXPECT_TRUE (processor.getOtherSlot().isEmpty());
    EXPECT_TRUE (processor.undoHistory.capture() == before);
    expectSameStacks (stacks(), beforeStacks);
}

TEST_F (CompareTest, CopyAToBWhileAIsEdited)
{
    // B never stored: B becomes the current settings with an empty history.
    gesture ("shimmer", 0.3f);
    const auto a = processor.undoHistory.capture();
    const auto aStacks = stacks();
    // With B never stored, the copy changes only the other slot; A's live values and history stay
    // as they were.
    processor.copyAToB();
    EXPECT_TRUE (processor.getOtherSlot() == a);
    expectSameStacks (stacks(), aStacks); // A's own history is untouched
    EXPECT_TRUE (processor.undoHistory.capture() == a);

    processor.selectCompareSlot (Slot::B);
    EXPECT_TRUE (processor.undoHistory.capture() == a);
    EXPECT_TRUE (stacks().undo.empty());
    EXPECT_TRUE (stacks().redo.empty());

    // B differs now; copying A over it from A is one undo step of B's stored history.
    gesture ("mix", 0.95f);
    const auto oldB = processor.undoHistory.capture();
    const auto oldBUndoCount = stacks().undo.size();
    processor.selectCompareSlot (Slot::A);
    processor.copyAToB();
    EXPECT_TRUE (processor.getOtherSlot() == a);

    processor.selectCompareSlot (Slot::B);
    EXPECT_TRUE (processor.undoHistory.capture() == a);
    const auto bStacks = stacks();
    // Copying over a stored B that differs adds exactly one step to B's history, holding the old
    // B, and resets the baseline to A, so one undo brings the old B back.
    ASSERT_EQ (bStacks.undo.size(), oldBUndoCount + 1);
    EXPECT_TRUE (bStacks.undo.back() == oldB);
    EXPECT_TRUE (bStacks.redo.empty());
    EXPECT_TRUE (bStacks.baseline == a);

    processor.undoHistory.undo();
    EXPECT_TRUE (processor.undoHistory.capture() == oldB);
}

TEST_F (CompareTest, CopyAToBWhileBIsEdited)
{
    gesture ("tone", 0.1f);
    const auto a = processor.undoHistory.capture();
    processor.selectCompareSlot (Slot::B);
    processor.setCurrentProgram (12);
    gesture ("size", 0.99f);
    const auto oldB = processor.undoHistory.capture();
    const auto undoBefore = stacks().undo.size();

    // B is active here, so the copy changes the live parameters and brings A's tag along, which
    // resets the program to 0.
    processor.copyAToB();
    EXPECT_TRUE (processor.undoHistory.capture() == a);
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "A's tag came along";
    EXPECT_TRUE (processor.getOtherSlot() == a) << "A itself does not change";
    EXPECT_EQ (stacks().undo.size(), undoBefore + 1) << "one step of B's history";

    // A equal to B: nothing happens, no step either.
    processor.copyAToB();
    EXPECT_EQ (stacks().undo.size(), undoBefore + 1);

    processor.undoHistory.undo();
    EXPECT_TRUE (processor.undoHistory.capture() == oldB);
    EXPECT_EQ (processor.getCurrentProgram(), 12);
}

TEST_F (CompareTest, StoredSlotTrimsItsUndoStackToCapacity)
{
    // Fill B's history to capacity, go to A, and copy A over B once more.
    processor.selectCompareSlot (Slot::B);
    // Each value (i + 1) / 256 differs from the one before, so every pass adds a step; capacity +
    // 5 passes overfill the stack, and the stored copy must still be trimmed to capacity.
    for (auto i = 0; i < processor.undoHistory.getCapacity() + 5; ++i)
        gesture ("shimmer", static_cast<float> (i + 1) / 256.0f);
    processor.selectCompareSlot (Slot::A);
    processor.copyAToB();

    processor.selectCompareSlot (Slot::B);
    EXPECT_EQ (static_cast<int> (stacks().undo.size()), processor.undoHistory.getCapacity());
}

// The expectations below place mix at values[6], shimmer at values[0] and size at values[1].
TEST_F (CompareTest, ReadCompareClampsAndFillsIn)
{
    gesture ("size", 0.25f);
    const auto current = processor.undoHistory.capture();

    struct Case
    {
        const char* name;
        const char* mixV; // nullptr: no "P" for mix at all
        float expectedMix;
    };
    // Finite numbers are clamped to 0..1 and text reads as 0, while a missing value or one that
    // parses to a non-finite number keeps the current value.
    const Case cases[] = {
        { "in range", "0.3", 0.3f },
        { "above 1", "1.7", 1.0f },
        { "below 0", "-0.5", 0.0f },
        { "letters read as 0", "abc", 0.0f },
        { "missing", nullptr, current.values[6] },
        { "nan", "nan", current.values[6] },
        { "inf", "inf", current.values[6] },
        { "-inf", "-inf", current.values[6] },
        { "beyond float", "1e999", current.values[6] },
    };

    for (const auto& c : cases)
    {
        // Mirrors the stored layout: a COMPARE tree with an "active" property, and an OTHER child
        // holding a "preset" tag and P children with "id" and "v".
        juce::ValueTree compare ("COMPARE", { { "active", "B" } });
        juce::ValueTree other ("OTHER", { { "preset", "user:Stored" } });
        other.appendChild (juce::ValueTree ("P", { { "id", "shimmer" }, { "v", 0.6 } }), nullptr);
        if (c.mixV != nullptr)
            other.appendChild (juce::ValueTree ("P", { { "id", "mix" }, { "v", c.mixV } }), nullptr);
        compare.appendChild (other, nullptr);

        processor.readCompare (compare);
        const auto stored = processor.getOtherSlot();
        ASSERT_EQ (stored.values.size(), static_cast<size_t> (NMBLParams::numParameters)) << c.name;
        EXPECT_FLOAT_EQ (stored.values[6], c.expectedMix) << c.name;
        EXPECT_FLOAT_EQ (stored.values[0], 0.6f) << c.name;
        // Size has no P child, so the stored slot takes the live value 0.25 set at the start.
        EXPECT_FLOAT_EQ (stored.values[1], 0.25f) << c.name << ": without a P the current value is stored";
        EXPECT_EQ (stored.tag, "user:Stored") << c.name;
        EXPECT_EQ (processor.activeSlot.load(), Slot::B) << c.name;
        // Even with "active" set to B, reading only fills the stored slot; the live parameters
        // stay as they were.
        EXPECT_TRUE (processor.undoHistory.capture() == current) << c.name << ": parameters are not touched";
    }

    // A stored value that no number could be never reaches a parameter through a switch.
    processor.selectCompareSlot (Slot::A);
    // Switching to A applies the stored slot last read from the cases above, so any non-finite
    // value that got through would show up here.
    for (const auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

TEST_F (CompareTest, ReadCompareTakesTheFirstValueOfEachParameterAndOnlyTagsAPresetCouldHave)
{
    const auto read = [this] (const juce::String& tag, std::initializer_list<juce::ValueTree> children)
    {
        juce::ValueTree other ("OTHER", { { "preset", tag } });
        for (const auto& child : children)
            other.appendChild (child, nullptr);
        juce::ValueTree compare ("COMPARE", { { "active", "B" } });
        compare.appendChild (other, nullptr);
        processor.readCompare (compare);
        return processor.getOtherSlot();
    };

    // The X child is ignored whatever its id, and of the two P children for mix only the first
    // counts.
    const auto stored = read ("program:3",
                              { juce::ValueTree ("X", { { "id", "mix" }, { "v", 0.9 } }),
                                juce::ValueTree ("P", { { "id", "mix" }, { "v", 0.3 } }),
                                juce::ValueTree ("P", { { "id", "mix" }, { "v", 0.5 } }) });
    EXPECT_FLOAT_EQ (stored.values[6], 0.3f);
    EXPECT_EQ (stored.tag, "program:3");

    // A user preset's name is its file's, which no file system lets run past 255 characters.
    const auto longest = "user:" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 255);
    // A name of exactly 255 characters keeps its tag; one character more and the whole tag is
    // dropped to an empty string.
    EXPECT_EQ (read (longest, {}).tag, longest);
    EXPECT_EQ (read (longest + "x", {}).tag, "");
}

TEST_F (CompareTest, ActiveSlotIsBOnlyForAnUpperCaseB)
{
    // Only the exact string "B" selects B; case, padding, repetition and emptiness all fall back
    // to A, and with no OTHER child the stored slot ends up empty.
    for (const auto* active : { "B", "b", "A", "", "BB", " B" })
    {
        processor.readCompare (juce::ValueTree ("COMPARE", { { "active", active } }));
        EXPECT_EQ (processor.activeSlot.load(), juce::String (active) == "B" ? Slot::B : Slot::A) << active;
        EXPECT_TRUE (processor.getOtherSlot().isEmpty()) << active;
    }

    processor.selectCompareSlot (Slot::B);
    // An invalid tree resets to A and clears the stored slot even after B was active.
    processor.readCompare (juce::ValueTree());
    EXPECT_EQ (processor.activeSlot.load(), Slot::A);
    EXPECT_TRUE (processor.getOtherSlot().isEmpty());
}

TEST_F (CompareTest, WriteCompareRoundTripsThroughReadCompare)
{
    processor.setCurrentProgram (2);
    processor.selectCompareSlot (Slot::B);
    gesture ("mix", 0.77f);
    const auto stored = processor.getOtherSlot();

    // After the switch to B, A's settings with program 2 are the stored slot, and the edit to mix
    // is live.
    const auto element = processor.writeCompare();
    EXPECT_EQ (element.getProperty ("active").toString(), "B");

    NMBLProcessor other;
    // A second processor reading the element gets the same active slot and the same stored
    // snapshot, so writeCompare keeps everything readCompare needs.
    other.readCompare (element);
    EXPECT_EQ (other.activeSlot.load(), Slot::B);
    EXPECT_TRUE (other.getOtherSlot() == stored);
}
} // namespace
