/*
 * Checks the editor's timer tick, with the processor's engine levels written by hand. tickAfter
 * runs one tick a given number of seconds after the previous one. Ticks alternate: an animation
 * turn moves the glow, logo and rise views, and a meter turn pushes the gathered peaks to the LED
 * meters. Animation covers the envelopes, the step mapping, the rise phase and idle detection.
 * Refresh covers the keys, the preset field and knob repaints, counted by RepaintProbe. TimerRate
 * checks the interval the timer picks from visibility, size and idleness.
 */
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>
#include <vector>

using nmbl::test::EditorFixture;
using nmbl::test::RepaintProbe;

namespace
{
// Decibels to linear amplitude: -6 dB gives about 0.501, -70 dB about 0.000316.
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

struct Animation : EditorFixture
{
    /** Starts the next tick on an animation turn, from silence. */
    void clearMotion()
    {
        editor->tickCount = 0;
        editor->outEnvelope = editor->wetEnvelope = editor->feedbackEnvelope = editor->riseLevel = 0.0f;
        editor->risePhase = 0.0;
    }

    // The processor's own engine, so the peaks written here are the ones the editor reads on each
    // tick.
    ShimmerEngine& engine = processor.engine;
};
} // namespace

//==============================================================================
TEST_F (Animation, LevelsAreTakenAndClearedAndTheMetersGetTheHighestPeaksEveryOtherTick)
{
    // Six distinct values, so each meter can be traced to its source.
    engine.inputPeak[0] = 0.5f;
    engine.inputPeak[1] = 0.25f;
    engine.outputPeak[0] = 0.125f;
    engine.outputPeak[1] = 1.0f;
    engine.wetPeak = 0.3f;
    engine.feedbackPeak = 0.2f;

    tickAfter (0.0); // first tick: an animation turn
    // Every peak is taken and zeroed by the tick, so the next tick sees only new levels.
    for (auto* level : {&engine.inputPeak[0], &engine.inputPeak[1], &engine.outputPeak[0], &engine.outputPeak[1],
                        &engine.wetPeak, &engine.feedbackPeak})
        EXPECT_EQ (level->load(), 0.0f);

    EXPECT_EQ (editor->tickCount, 1);
    EXPECT_EQ (editor->meterPeaks, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_FLOAT_EQ (editor->wetEnvelope, 0.3f);
    EXPECT_FLOAT_EQ (editor->feedbackEnvelope, 0.2f);
    EXPECT_EQ (editor->inMeter.levelL, -100.0f); // not pushed yet

    // The second tick pushes the highest of both ticks and the time since the last push.
    engine.inputPeak[1] = 0.5f;
    // Inputs max(0.5, 0) and max(0.25, 0.5) are both 0.5, or -6.02 dB. Outputs max(0.125, 0.0625)
    // = 0.125 is -18.06 dB, and max(1, 0) = 1 is 0 dB.
    engine.outputPeak[0] = 0.0625f;
    tickAfter (0.05);

    EXPECT_NEAR (editor->inMeter.levelL, -6.02f, 0.01f);
    EXPECT_NEAR (editor->inMeter.levelR, -6.02f, 0.01f);
    EXPECT_NEAR (editor->outMeter.levelL, -18.06f, 0.01f);
    EXPECT_NEAR (editor->outMeter.levelR, 0.0f, 0.01f);
    // After a push, the gathered peaks and the time since the last push start again from zero.
    EXPECT_EQ (editor->meterPeaks, (std::array<float, 4>{}));
    EXPECT_EQ (editor->meterSeconds, 0.0);

    // Falling levels fall by the time since the last push: two ticks, 1/30 s + 0.05 s.
    tickAfter (0.1);
    tickAfter (0.1);
    // The expected fall takes 0.2 s: the two 0.1 s steps since the push.
    EXPECT_NEAR (editor->inMeter.levelL, -6.02f - 0.2f * corvel::LedMeter::kFallDbPerSecond, 0.01f);
}

TEST_F (Animation, GlowAndLogoStepsFollowTheOutputEnvelope)
{
    struct Case
    {
        float db;
        int step;
    };

    // 0 at −42 dB and below, 8 at −6 dB and above, linear in dB between.
    for (const auto c : {Case{-200.0f, 0}, Case{-60.0f, 0}, Case{-42.0f, 0}, Case{-39.0f, 1}, Case{-30.0f, 3},
                         Case{-24.0f, 4}, Case{-12.0f, 7}, Case{-6.0f, 8}, Case{6.0f, 8}})
    {
        // The cases fit rounding to the nearest step: -30 dB is 12 dB into the 36 dB span, 8 ×
        // 12/36 = 2.67, so 3. -39 dB gives 0.67, so 1.
        SCOPED_TRACE (c.db);
        // Each case starts from silence, so the last case's envelope cannot carry over.
        clearMotion();
        engine.outputPeak[1] = fromDb (c.db);
        tickAfter (1.0 / 30.0);
        EXPECT_EQ (editor->glow.step, c.step);
        EXPECT_EQ (editor->logo.step, c.step);
    }

    // The louder channel counts.
    clearMotion();
    // The left channel alone reaches step 8; the right, at -24 dB, would give only 4.
    engine.outputPeak[0] = fromDb (-6.0f);
    engine.outputPeak[1] = fromDb (-24.0f);
    tickAfter (1.0 / 30.0);
    EXPECT_EQ (editor->glow.step, 8);
}

TEST_F (Animation, RiseStepTakesTheHigherOfWetAndFeedback)
{
    struct Case
    {
        float wetDb, feedbackDb;
        int step;
    };

    // -200 dB is 1e-10 in amplitude, silence for every mapping here.
    const auto none = -200.0f;

    for (const auto c : {Case{-8.0f, none, 4}, // 0.6 × 6 = 3.6
                         Case{0.0f, none, 4},  // the wet alone never goes past 0.6
                         Case{-28.0f, none, 2}, Case{-48.0f, none, 0}, Case{none, -12.0f, 6}, Case{none, -33.0f, 3},
                         Case{none, -54.0f, 0}, Case{-8.0f, -33.0f, 4}})
    {
        // The last case combines wet -8 dB (step 4 alone) with feedback -33 dB (step 3 alone) and
        // expects 4, the higher.
        SCOPED_TRACE (testing::Message() << c.wetDb << " " << c.feedbackDb);
        clearMotion();
        engine.wetPeak = fromDb (c.wetDb);
        engine.feedbackPeak = fromDb (c.feedbackDb);
        tickAfter (1.0 / 30.0);
        EXPECT_EQ (editor->rise.step, c.step);
    }
}

TEST_F (Animation, RiseLevelJumpsUpAndFollowsDownByFourTimesTheTickPerSecond)
{
    // Without this first tick, the next would count as a first tick of 1/30 s instead of 0.1 s.
    tickAfter (0.0); // starts the clock
    clearMotion();
    editor->riseLevel = 1.0f;
    tickAfter (0.1);
    // 1.0 falls by 4 × 0.1 = 0.4.
    EXPECT_NEAR (editor->riseLevel, 0.6f, 1.0e-6f);

    // Zeroing the count again makes the next tick an animation turn.
    editor->tickCount = 0;
    tickAfter (0.25); // the whole gap at once
    // 4 × 0.25 = 1.0 exceeds the 0.6 left, so the level stops at zero rather than going negative.
    EXPECT_EQ (editor->riseLevel, 0.0f);

    editor->tickCount = 0;
    engine.feedbackPeak = fromDb (-33.0f);
    tickAfter (0.1);
    // -33 dB of feedback gave step 3 of 6 above, and the level goes straight to 0.5 rather than
    // rising to it.
    EXPECT_NEAR (editor->riseLevel, 0.5f, 1.0e-5f);
}

TEST_F (Animation, LoudFeedbackTurnsTheRiseFramesAtTwentyFourPerSecondOfTick)
{
    clearMotion();
    engine.feedbackPeak = 1.0f;
    tickAfter (0.0); // first tick: 1/30 s
    // 24 × 1/30 = 0.8.
    EXPECT_NEAR (editor->risePhase, 0.8, 1.0e-9);
    EXPECT_EQ (editor->rise.step, 6);
    EXPECT_EQ (editor->rise.frame, 0);

    // Peaks are zeroed every tick, so the feedback is written again before each one.
    engine.feedbackPeak = 1.0f;
    tickAfter (0.1); // meter turn: the phase stands
    EXPECT_NEAR (editor->risePhase, 0.8, 1.0e-9);

    engine.feedbackPeak = 1.0f;
    tickAfter (0.1);
    // 0.8 + 24 × 0.1 = 3.2; the frame is its whole part, 3.
    EXPECT_NEAR (editor->risePhase, 3.2, 1.0e-6);
    EXPECT_EQ (editor->rise.frame, 3);

    tickAfter (0.125);
    engine.feedbackPeak = 1.0f;
    tickAfter (0.125); // past 6 it wraps
    // 3.2 + 24 × 0.125 = 6.2, less 6 is 0.2.
    EXPECT_NEAR (editor->risePhase, 0.2, 1.0e-5);
    EXPECT_EQ (editor->rise.frame, 0);
}

TEST_F (Animation, QuietFeedbackLeavesThePhaseAndAZeroStepShowsFrameZero)
{
    clearMotion();
    editor->risePhase = 3.5;
    engine.feedbackPeak = fromDb (-53.5f); // O ≈ 0.012
    tickAfter (0.1);
    // Exactly unchanged: below the threshold the phase is not touched at all.
    EXPECT_EQ (editor->risePhase, 3.5);
    EXPECT_EQ (editor->rise.step, 0);
    EXPECT_EQ (editor->rise.frame, 0);

    // Above 0.02 the phase moves, but the frame stays 0 while the step is 0.
    editor->tickCount = 0;
    engine.feedbackPeak = fromDb (-51.9f); // O = 0.05
    tickAfter (0.1);
    // The advance is (9 × O + 3) per second over twice the 0.1 s step. With O = 1 the same rule
    // gives 12 × 2 = 24 per second of tick, the rate of the loud test.
    EXPECT_NEAR (editor->risePhase, 3.5 + (9.0 * 0.05 + 3.0) * 0.2, 1.0e-4);
    EXPECT_EQ (editor->rise.step, 0);
    EXPECT_EQ (editor->rise.frame, 0);
}

TEST_F (Animation, ViewsRepaintOnlyWhenTheirStepOrFrameChanges)
{
    auto& glowRepaints = RepaintProbe::attach (editor->glow);
    auto& logoRepaints = RepaintProbe::attach (editor->logo);
    auto& riseRepaints = RepaintProbe::attach (editor->rise);
    clearMotion();

    const auto feed = [this]
    {
        engine.outputPeak[0] = fromDb (-24.0f);
        engine.wetPeak = fromDb (-8.0f);
    };

    feed();
    tickAfter (1.0 / 30.0);
    EXPECT_EQ (editor->glow.step, 4);
    // The first animation turn moves all three views from step 0, one repaint each.
    EXPECT_EQ ((std::array{glowRepaints.count, logoRepaints.count, riseRepaints.count}), (std::array{1, 1, 1}));

    for (int i = 0; i < 6; ++i) // the same levels on both turns: nothing to show
    {
        feed();
        tickAfter (1.0 / 30.0);
    }

    EXPECT_EQ ((std::array{glowRepaints.count, logoRepaints.count, riseRepaints.count}), (std::array{1, 1, 1}));

    // A meter turn leaves the views as they are even when the level jumps.
    engine.outputPeak[0] = 1.0f;
    tickAfter (1.0 / 30.0);
    EXPECT_EQ (editor->tickCount % 2, 0);
    EXPECT_EQ (editor->glow.step, 4);
    EXPECT_EQ (glowRepaints.count, 1);

    tickAfter (1.0 / 30.0);
    // The next animation turn maps 1.0 to step 8, and glow and logo repaint once more.
    EXPECT_EQ (editor->glow.step, 8);
    EXPECT_EQ ((std::array{glowRepaints.count, logoRepaints.count}), (std::array{2, 2}));
}

TEST_F (Animation, OneLoudTickThenSilenceGoesIdleAfterTheWetEnvelopeHasFallen)
{
    engine.outputPeak[0] = engine.outputPeak[1] = 1.0f;
    engine.wetPeak = 1.0f;
    tickAfter (0.0);
    EXPECT_FALSE (editor->idle);

    // The wet envelope (0.35 s) crosses −70 dB at 2.821 s; the 85th tick at 30 Hz is the first after it.
    auto firstIdleTick = -1;
    auto outQuietAt = -1;
    for (int tick = 1; tick <= 120 && firstIdleTick < 0; ++tick)
    {
        engine.feedbackPeak = 1.0f; // the feedback keeps nothing awake
        tickAfter (1.0 / 30.0);

        // 0.000316 is -70 dB, the same quiet level the wet envelope must reach.
        if (outQuietAt < 0 && editor->outEnvelope < 0.000316f)
            outQuietAt = tick;
        if (editor->idle)
            firstIdleTick = tick;
    }

    EXPECT_EQ (outQuietAt, 73); // 2.42 s: not enough alone
    EXPECT_EQ (firstIdleTick, 85);
    EXPECT_GT (editor->quietSeconds, 2.8);

    // The first level above the threshold wakes it.
    engine.wetPeak = 0.001f;
    // 0.001 is -60 dB, above the -70 dB threshold, and the quiet time starts over.
    tickAfter (0.25);
    EXPECT_FALSE (editor->idle);
    EXPECT_EQ (editor->quietSeconds, 0.0);
}

TEST_F (Animation, QuietForASecondIsNotIdleWhileAnEnvelopeIsStillAudible)
{
    editor->wetEnvelope = 0.01f;
    editor->quietSeconds = 5.0;
    // 0.01 (-40 dB) on the wet envelope keeps it awake despite five quiet seconds.
    tickAfter (0.1);
    EXPECT_FALSE (editor->idle);

    editor->wetEnvelope = 0.0f;
    editor->quietSeconds = 0.9;
    tickAfter (0.05);
    // 0.9 + 0.05 = 0.95 s, still under a second.
    EXPECT_FALSE (editor->idle);
    tickAfter (0.06);
    // 0.95 + 0.06 = 1.01 s.
    EXPECT_TRUE (editor->idle);
}

TEST_F (Animation, TheTickStepIsAThirtiethFirstAndAtMostAQuarterSecond)
{
    tickAfter (0.0);
    // With every level silent, the quiet time just sums the tick steps, which shows each step's
    // length.
    EXPECT_NEAR (editor->quietSeconds, 1.0 / 30.0, 1.0e-12);

    tickAfter (10.0); // hidden for 10 s: the clock kept its last tick
    // The 10 s gap is clamped to 0.25 s.
    EXPECT_NEAR (editor->quietSeconds, 1.0 / 30.0 + 0.25, 1.0e-12);

    tickAfter (-1.0); // a clock that goes back adds nothing
    EXPECT_NEAR (editor->quietSeconds, 1.0 / 30.0 + 0.25, 1.0e-12);
}

TEST_F (Animation, PinnedMotionPushesTheMetersEveryTickAndKeepsTheViews)
{
    editor->pinMotion (0.5f, 1.0f, 2, 0.25f);
    // The expected steps match 0.5 of 8, 1.0 of 6, frame 2 and 0.25 of 8.
    EXPECT_EQ (editor->glow.step, 4);
    EXPECT_EQ (editor->rise.step, 6);
    EXPECT_EQ (editor->rise.frame, 2);
    EXPECT_EQ (editor->logo.step, 2);

    engine.inputPeak[0] = 1.0f;
    engine.outputPeak[0] = 1.0f;
    engine.wetPeak = 1.0f;
    tickAfter (0.0); // would be an animation turn
    // 1.0 is pushed at once as 0 dB, although a first tick would otherwise only gather.
    EXPECT_NEAR (editor->inMeter.levelL, 0.0f, 1.0e-3f);
    EXPECT_EQ (editor->meterPeaks, (std::array<float, 4>{}));
    EXPECT_FLOAT_EQ (editor->outEnvelope, 1.0f); // the envelopes still run

    for (int i = 0; i < 4; ++i)
        tickAfter (1.0 / 30.0);

    // Four more ticks with loud levels leave the pinned views as set.
    EXPECT_EQ (editor->glow.step, 4);
    EXPECT_EQ (editor->rise.step, 6);
    EXPECT_EQ (editor->rise.frame, 2);
    EXPECT_EQ (editor->logo.step, 2);
}

//==============================================================================
struct Refresh : EditorFixture
{
};

TEST_F (Refresh, CompareKeysLightTheActiveSlotAndRepaintOnlyOnAChange)
{
    auto& aRepaints = RepaintProbe::attach (editor->aKey);
    auto& bRepaints = RepaintProbe::attach (editor->bKey);

    EXPECT_TRUE (editor->aKey.lit);
    EXPECT_FALSE (editor->bKey.lit);
    editor->refreshKeys();
    // Refreshing with the slot unchanged repaints neither key.
    EXPECT_EQ (aRepaints.count + bRepaints.count, 0);

    processor.selectCompareSlot (NMBLProcessor::Slot::B);
    editor->refreshKeys();
    EXPECT_FALSE (editor->aKey.lit);
    EXPECT_TRUE (editor->bKey.lit);
    EXPECT_EQ (aRepaints.count, 1);
    EXPECT_EQ (bRepaints.count, 1);

    processor.selectCompareSlot (NMBLProcessor::Slot::A);
    // The tick refreshes the keys too, without a direct refreshKeys call.
    tickAfter (1.0 / 30.0);
    EXPECT_TRUE (editor->aKey.lit);
    EXPECT_FALSE (editor->bKey.lit);
}

TEST_F (Refresh, UndoKeyFollowsTheHistoryAndRedoGreysOutAsSoonAsAnythingMoves)
{
    editor->refreshKeys();
    EXPECT_FALSE (editor->undoKey.isEnabled());
    EXPECT_FALSE (editor->redoKey.isEnabled());

    change ("size", 0.9f);
    editor->refreshKeys();
    EXPECT_TRUE (editor->undoKey.isEnabled());
    EXPECT_FALSE (editor->redoKey.isEnabled());

    // Undoing the only step leaves nothing to undo and one step to redo.
    processor.undoHistory.undo();
    editor->refreshKeys();
    EXPECT_FALSE (editor->undoKey.isEnabled());
    EXPECT_TRUE (editor->redoKey.isEnabled());

    // A knob moved without a new step yet: redo is stale at once.
    parameter ("shimmer").setValueNotifyingHost (0.8f);
    editor->refreshKeys();
    EXPECT_FALSE (editor->redoKey.isEnabled());
}

TEST_F (Refresh, PresetFieldShowsTheProgramOrTheLoadedFile)
{
    auto& repaints = RepaintProbe::attach (editor->presetField);

    processor.setCurrentProgram (2);
    editor->refreshKeys();
    EXPECT_EQ (editor->presetField.presetName, processor.getProgramName (2));
    EXPECT_EQ (editor->presetField.badge, "FACTORY");
    EXPECT_EQ (editor->presetName(), processor.getProgramName (2));
    // The program change repaints the field once.
    EXPECT_EQ (repaints.count, 1);

    editor->refreshKeys();
    // The same program again: no repaint.
    EXPECT_EQ (repaints.count, 1);

    const auto preset = processor.userPresetXml();
    ASSERT_NE (preset, nullptr);
    // A loaded user preset replaces the factory program's name and badge.
    ASSERT_TRUE (processor.loadUserPresetState (*preset, "Glass Cathedral"));
    editor->refreshKeys();
    EXPECT_EQ (editor->presetField.presetName, "Glass Cathedral");
    EXPECT_EQ (editor->presetField.badge, "USER");
    EXPECT_EQ (editor->presetName(), "Glass Cathedral");
    EXPECT_EQ (repaints.count, 2);
}

TEST_F (Refresh, EngageFreezeAndIntervalFollowTheParameters)
{
    auto& engageRepaints = RepaintProbe::attach (editor->engageKey);
    auto& intervalRepaints = RepaintProbe::attach (*editor->intervalKeys);
    auto freezeClicks = 0;
    editor->freezeKey.onClick = [&freezeClicks] { ++freezeClicks; };

    editor->refreshKeys();
    EXPECT_TRUE (editor->engageKey.engaged);
    EXPECT_FALSE (editor->freezeKey.getToggleState());
    EXPECT_EQ (editor->intervalKeys->selected, 0);
    EXPECT_EQ (engageRepaints.count + intervalRepaints.count, 0);

    parameter ("bypass").setValueNotifyingHost (1.0f);
    parameter ("freeze").setValueNotifyingHost (1.0f);
    parameter ("interval").setValueNotifyingHost (1.0f);
    editor->refreshKeys();
    // Refreshing twice shows that each key repaints once per change, not once per refresh.
    editor->refreshKeys();

    EXPECT_FALSE (editor->engageKey.engaged);
    EXPECT_TRUE (editor->freezeKey.getToggleState());
    EXPECT_EQ (freezeClicks, 0); // set quietly: no toggle back
    EXPECT_EQ (parameter ("freeze").getValue(), 1.0f);
    // The interval parameter at 1.0 selects key 2.
    EXPECT_EQ (editor->intervalKeys->selected, 2);
    EXPECT_EQ (engageRepaints.count, 1);
    EXPECT_EQ (intervalRepaints.count, 1);
}

TEST_F (Refresh, HostAutomationFromAnotherThreadRepaintsTheKnobsAtTheNextTick)
{
    editor->refreshAll(); // the start value asks for one repaint
    std::vector<RepaintProbe*> probes;
    for (auto* knob : editor->knobs())
        probes.push_back (&RepaintProbe::attach (*knob));

    tickAfter (1.0 / 30.0);
    for (auto* probe : probes)
        EXPECT_EQ (probe->count, 0);

    // The listener on the other thread only sets the flag; the knob repaint waits for a tick on
    // the message thread.
    std::thread host ([this] { parameter ("mix").setValueNotifyingHost (0.1f); });
    host.join();
    EXPECT_TRUE (editor->parametersChanged.load());

    tickAfter (1.0 / 30.0);
    EXPECT_FALSE (editor->parametersChanged.load());
    // The last probe belongs to the mix knob, the one that moved.
    EXPECT_GE (probes.back()->count, 1);
}

TEST_F (Refresh, HostAutomationRepaintsOnlyTheKnobOfTheParameterThatMoved)
{
    editor->refreshAll(); // the start values ask for one repaint each
    const auto knobs = editor->knobs();
    std::vector<RepaintProbe*> probes;
    for (auto* knob : knobs)
        probes.push_back (&RepaintProbe::attach (*knob));

    // std::exchange reads each count and zeroes it, so each check sees only the repaints since the
    // last one.
    const auto repaintsOf = [&probes]
    {
        std::vector<int> counts;
        for (auto* probe : probes)
            counts.push_back (std::exchange (probe->count, 0));
        return counts;
    };
    const auto fromTheHost = [this] (const char* id, float value)
    {
        std::thread host ([&] { parameter (id).setValueNotifyingHost (value); });
        host.join();
    };

    // "output" has no knob: a second of automation repaints none.
    for (auto i = 0; i < 30; ++i)
    {
        // The value differs each time, so every call is a real change.
        fromTheHost ("output", 0.5f + 0.01f * (float) i);
        tickAfter (1.0 / 30.0);
    }
    EXPECT_EQ (repaintsOf(), std::vector<int> (5, 0));

    // SHIMMER, SIZE, BLOOM, TONE, MIX: each repaints alone at the next tick.
    const char* ids[] = {"shimmer", "size", "bloom", "tone", "mix"};
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        SCOPED_TRACE (ids[k]);
        fromTheHost (ids[k], 0.9f);
        // Moving output as well must not add a repaint to any knob.
        fromTheHost ("output", 0.2f);
        tickAfter (1.0 / 30.0);

        auto expected = std::vector<int> (5, 0);
        expected[k] = 1;
        EXPECT_EQ (repaintsOf(), expected);

        // Nothing moved since: the next tick repaints nothing.
        tickAfter (1.0 / 30.0);
        EXPECT_EQ (repaintsOf(), std::vector<int> (5, 0));
    }
}

TEST_F (Refresh, TheParameterListenerNeitherAllocatesNorLocks)
{
    editor->parametersChanged = false;
    // Starting at 1 makes the test fail if the thread never writes its counts.
    std::size_t allocations = 1, locks = 1;

    // As a host's audio thread would call it.
    std::thread audio (
        [&]
        {
            const nmbl::test::AllocationCounter counter;
            // The calls a host's audio thread makes, counted on that thread alone.
            editor->parameterValueChanged (3, 0.5f);
            editor->parameterGestureChanged (3, true);
            allocations = counter.allocations();
            locks = counter.locks();
        });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_TRUE (editor->parametersChanged.load());
}

TEST_F (Refresh, TheKnobOfTheLearnTargetIsArmedUntilTheLearnIsAssigned)
{
    processor.midiLearn.onStateChange = nullptr; // states set by hand below
    editor->refreshAll();                        // the start value asks for one repaint
    auto& sizeRepaints = RepaintProbe::attach (*editor->sizeKnob);

    editor->learnTarget = "size";
    processor.midiLearn.startLearn();
    // Arming repaints the target knob once.
    editor->refreshAll();
    EXPECT_TRUE (editor->sizeKnob->armed);
    EXPECT_EQ (sizeRepaints.count, 1);

    processor.midiLearn.setState (MidiLearnManager::State::captured);
    editor->refreshAll();
    EXPECT_TRUE (editor->sizeKnob->armed);
    // Captured keeps the knob armed, with no further repaint.
    EXPECT_EQ (sizeRepaints.count, 1);

    for (auto* knob : editor->knobs())
    {
        if (knob != editor->sizeKnob.get())
            EXPECT_FALSE (knob->armed);
    }

    processor.midiLearn.setState (MidiLearnManager::State::assigned);
    editor->refreshAll();
    EXPECT_FALSE (editor->sizeKnob->armed);
    // Assigned disarms it, which is the second repaint.
    EXPECT_EQ (sizeRepaints.count, 2);

    // Only knobs arm: a learn of the freeze key arms nothing.
    editor->learnTarget = "freeze";
    processor.midiLearn.startLearn();
    editor->refreshAll();
    for (auto* knob : editor->knobs())
        EXPECT_FALSE (knob->armed);
}

TEST_F (Refresh, EscapeDisarmsTheKnobAtTheNextRefresh)
{
    editor->learnTarget = "tone";
    processor.midiLearn.startLearn();
    editor->refreshAll();
    EXPECT_TRUE (editor->toneKnob->armed);

    // True means the editor took the key; the knob shows the change at the next refresh.
    ASSERT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    editor->refreshAll();
    EXPECT_FALSE (editor->toneKnob->armed);
}

//==============================================================================
// The timer's rate needs a window on a display.
struct TimerRate : EditorFixture
{
    void show()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
};

TEST_F (TimerRate, StoppedWhileHiddenThirtyHzShownFifteenWhenLargeFourWhenIdle)
{
    // Not on a display yet: no timer.
    EXPECT_EQ (timerInterval(), 0);

    show();
    ASSERT_TRUE (editor->isShowing());
    // 33 ms, about 30 Hz.
    EXPECT_EQ (timerInterval(), 33);

    editor->setSize (1441, 901);
    editor->updateTimer();
    // 66 ms, about 15 Hz, once the window is larger than 1.5 × 960 × 600.
    EXPECT_EQ (timerInterval(), 66);
    editor->setSize (1440, 900); // 1.5 is not above 1.5
    editor->updateTimer();
    EXPECT_EQ (timerInterval(), 33);

    editor->idle = true;
    editor->updateTimer();
    // 250 ms, 4 Hz; idle wins over size.
    EXPECT_EQ (timerInterval(), 250);
    editor->setSize (1920, 1200);
    editor->updateTimer();
    EXPECT_EQ (timerInterval(), 250);

    // The first loud tick switches back.
    editor->setSize (960, 600);
    processor.engine.outputPeak[0] = 0.5f;
    // 0.5 of output is well above the idle threshold, so this tick wakes the editor.
    tickAfter (0.25);
    EXPECT_FALSE (editor->idle);
    EXPECT_EQ (timerInterval(), 33);

    tickAfter (0.1);
    const auto lastTick = editor->lastTickMs;
    editor->setVisible (false);
    EXPECT_EQ (timerInterval(), 0);
    // Hiding stops the timer but keeps the last tick's time, so the first tick after showing is
    // clamped rather than counting the whole hidden gap.
    EXPECT_EQ (editor->lastTickMs, lastTick);

    editor->setVisible (true);
    EXPECT_EQ (timerInterval(), 33);
}
