/*
 * Drives the window's motion and keeps its controls in step with the processor from one timer.
 * updateTimer picks a rate from whether the editor shows, whether audio is idle and how large the
 * window is drawn. Each tick drains the engine's peak atomics and alternates between two jobs: odd
 * ticks feed the two LED meters, and even ticks turn decaying envelopes of output, wet and
 * feedback level into glow, logo and rise steps. Views repaint only when their step or frame
 * changes. Parameter callbacks only raise a flag, which refreshAll reads on the next tick;
 * pinMotion fixes the motion at given levels and makes every tick a meter tick.
 */
#include "editor/CorvelEditor.h"

#include <cmath>

namespace
{
// About −70 dB: below this the plug-in counts as quiet.
constexpr float kIdleThreshold = 0.000316f;
// After one second with no loud peak, and with both envelopes decayed below the threshold, the
// timer drops to the idle rate.
constexpr double kIdleAfterSeconds = 1.0;
// A longer gap, such as after the timer was stopped and restarted, counts as 0.25 s so one tick
// cannot flatten every envelope.
constexpr double kLongestTickSeconds = 0.25;
// The first tick has no previous time, so it assumes one frame at 30 Hz.
constexpr double kFirstTickSeconds = 1.0 / 30.0;

// Release time constants: 0.3 s after its last peak the out envelope has fallen to about 37 %
// (e^-1).
constexpr double kOutDecaySeconds = 0.3;
constexpr double kWetDecaySeconds = 0.35;
// One second without feedback leaves e^-2 of the level, about 13.5 %.
constexpr double kFeedbackDecayPerSecond = 2.0;
// Each motion tick closes min(4·dt, 1) of the gap to the target, about 13 % at dt = 1/30 s.
constexpr double kRiseFollowPerSecond = 4.0;
// risePhase wraps within 0 … 6, so its integer part is a frame from 0 to kLastRiseFrame.
constexpr double kRiseFrames = 6.0;

// 4 Hz when idle, 15 Hz when drawn more than 1.5 times the design size, otherwise 30 Hz.
constexpr int kIdleRateHz = 4;
constexpr int kLargeRateHz = 15;
constexpr int kRateHz = 30;
constexpr float kLargeScale = 1.5f;

// Glow and logo take steps 0 … 8 and the rise takes steps 0 … 6.
constexpr int kGlowSteps = 8;
constexpr int kRiseSteps = 6;
constexpr int kLastRiseFrame = 5;

/** Limits to 0 … 1; NaN counts as 0 so that it can never index a frame. */
float clamp01 (float x)
{
    // Every comparison with NaN is false, so NaN takes the final 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

float decibels (float level)
{
    // Zero, negative and NaN levels all give the −100 dB floor.
    return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -100.0f;
}

/** Halves go to the even neighbour, as JUCE's rounding does. */
int stepFor (float level, int steps)
{
    // For example 0.3 with 8 steps gives 2.4, which rounds to step 2.
    return juce::roundToInt (clamp01 (level) * (float) steps);
}

// shown is the view's own step field, so a repeated step costs no repaint.
void showStep (juce::Component& view, int& shown, int step)
{
    if (shown == step)
        return;

    shown = step;
    view.repaint();
}

// Repaints only when either the step or the frame changed.
void showRise (motion::RiseView& view, int step, int frame)
{
    if (view.step == step && view.frame == frame)
        return;

    view.step = step;
    view.frame = frame;
    view.repaint();
}
} // namespace

//==============================================================================
void CorvelEditor::updateTimer()
{
    // A hidden editor runs no timer; visibilityChanged and parentHierarchyChanged call here again
    // once it shows.
    if (!isShowing())
    {
        stopTimer();
        return;
    }

    // scale = display scale factor × width / 960. At factor 1, a width of 1440 gives 1.5, which is
    // not above kLargeScale and keeps 30 Hz, while 1920 gives 2.0 and 15 Hz.
    const auto scale =
        juce::Component::getApproximateScaleFactorForComponent (this) * (float) getWidth() / (float) kDesignWidth;
    setRate (idle ? kIdleRateHz : (scale > kLargeScale ? kLargeRateHz : kRateHz));
}

void CorvelEditor::visibilityChanged()
{
    updateTimer();
}

void CorvelEditor::parentHierarchyChanged()
{
    updateTimer();
}

void CorvelEditor::timerCallback()
{
    tick (juce::Time::getMillisecondCounterHiRes());
}

void CorvelEditor::tick (double nowMs)
{
    // dt is in seconds, limited to 0 … 0.25: ticks 33 ms apart give 0.033, and a clock that goes
    // backwards gives 0.
    const auto dt =
        lastTickMs > 0.0 ? juce::jlimit (0.0, kLongestTickSeconds, (nowMs - lastTickMs) / 1000.0) : kFirstTickSeconds;
    lastTickMs = nowMs;

    auto& engine = processor.engine;
    // exchange reads each peak and zeroes it in one atomic step, so a peak written between a read
    // and a reset cannot be lost.
    const std::array<float, 4> peaks{engine.inputPeak[0].exchange (0.0f), engine.inputPeak[1].exchange (0.0f),
                                     engine.outputPeak[0].exchange (0.0f), engine.outputPeak[1].exchange (0.0f)};
    const auto wet = engine.wetPeak.exchange (0.0f);
    const auto feedback = engine.feedbackPeak.exchange (0.0f);

    // Meters and animation take turns, so each costs half the ticks.
    const auto meterTick = (tickCount % 2) != 0 || motionPinned;
    ++tickCount;

    // Peaks and time gather across both kinds of tick, so a peak that lands on a motion tick still
    // reaches the meter on the next meter tick.
    for (size_t i = 0; i < peaks.size(); ++i)
        if (peaks[i] > meterPeaks[i])
            meterPeaks[i] = peaks[i];

    meterSeconds += dt;

    if (meterTick)
    {
        // Slots 0 and 1 hold the input channels, slots 2 and 3 the output channels.
        inMeter.push (meterPeaks[0], meterPeaks[1], (float) meterSeconds);
        outMeter.push (meterPeaks[2], meterPeaks[3], (float) meterSeconds);
        meterSeconds = 0.0;
        meterPeaks.fill (0.0f);
    }

    const auto out = juce::jmax (peaks[2], peaks[3]);
    // Peak hold with exponential release: a new peak above the decayed value replaces it at once.
    outEnvelope = juce::jmax ((float) (outEnvelope * std::exp (-dt / kOutDecaySeconds)), out);
    wetEnvelope = juce::jmax ((float) (wetEnvelope * std::exp (-dt / kWetDecaySeconds)), wet);
    feedbackEnvelope = juce::jmax ((float) (feedbackEnvelope * std::exp (-kFeedbackDecayPerSecond * dt)), feedback);

    auto nowIdle = false;

    if (out > kIdleThreshold || wet > kIdleThreshold)
    {
        quietSeconds = 0.0;
    }
    else
    {
        quietSeconds += dt;
        nowIdle = quietSeconds > kIdleAfterSeconds && outEnvelope < kIdleThreshold && wetEnvelope < kIdleThreshold;
    }

    // Only a change of idleness calls updateTimer, and setRate leaves an unchanged interval
    // running.
    if (nowIdle != idle)
    {
        idle = nowIdle;
        updateTimer();
    }

    if (!meterTick && !motionPinned)
    {
        // −42 dB maps to 0 and −6 dB to 1. For example −24 dB gives 0.5, which is step 4 of 8; the
        // logo shares the glow's step.
        const auto glowStep = stepFor ((decibels (outEnvelope) + 42.0f) / 36.0f, kGlowSteps);
        showStep (glow, glow.step, glowStep);
        showStep (logo, logo.step, glowStep);

        // Overtones run from 0 at −54 dB to 1 at −12 dB. Wash is 0 below −48 dB and capped at 0.6
        // from −8 dB; a wet level of −28 dB gives w = 0.5 and a wash of 0.3.
        const auto overtones = clamp01 ((decibels (feedbackEnvelope) + 54.0f) / 42.0f);
        const auto w = (decibels (wetEnvelope) + 48.0f) / 40.0f;
        const auto wash = w < 0.0f ? 0.0f : 0.6f * juce::jmin (w, 1.0f);
        const auto target = juce::jmax (wash, overtones);

        // The rise jumps up at once but eases down toward the target.
        if (target > riseLevel)
            riseLevel = target;
        else
            riseLevel += (target - riseLevel) * (float) juce::jmin (kRiseFollowPerSecond * dt, 1.0);

        // The phase moves every other tick, hence twice the frame rate per second.
        if (overtones > 0.02f)
            risePhase = std::fmod (risePhase + (9.0 * overtones + 3.0) * 2.0 * dt, kRiseFrames);

        // Step 0 always shows frame 0, so an empty rise never cycles frames.
        const auto riseStep = stepFor (riseLevel, kRiseSteps);
        showRise (rise, riseStep, riseStep == 0 ? 0 : juce::jlimit (0, kLastRiseFrame, (int) risePhase));
    }

    // Runs on every tick, meter and motion alike.
    refreshAll();
}

void CorvelEditor::pinMotion (float glowLevel, float riseLevelToShow, int frame, float logoLevel)
{
    // Once pinned, tick treats every tick as a meter tick and leaves these steps as set here.
    motionPinned = true;

    showStep (glow, glow.step, stepFor (glowLevel, kGlowSteps));

    const auto riseStep = stepFor (riseLevelToShow, kRiseSteps);
    showRise (rise, riseStep, riseStep == 0 ? 0 : juce::jlimit (0, kLastRiseFrame, frame));

    showStep (logo, logo.step, stepFor (logoLevel, kGlowSteps));
}

//==============================================================================
void CorvelEditor::refreshAll()
{
    // Same order as knobs().
    const std::array<nmblkit::ShimmerKnob*, 5> allKnobs{shimmerKnob.get(), sizeKnob.get(), bloomKnob.get(),
                                                        toneKnob.get(), mixKnob.get()};

    // A knob repaints itself when its attachment moves it. The tick repaints
    // only a knob whose parameter moved since it last looked, such as a host
    // change the attachment has yet to deliver: automating a parameter without
    // a knob repaints none.
    if (parametersChanged.exchange (false))
    {
        // Each watch starts at NaN, so the first pass repaints every watched knob.
        for (auto& watch : knobWatches)
        {
            const auto value = watch.parameter->getValue();

            if (value != watch.repaintedFor)
            {
                watch.repaintedFor = value;
                watch.knob->repaint();
            }
        }
    }

    refreshKeys();

    // A knob shows armed only while learn waits for a controller; once the state is assigned, none
    // does.
    const auto* learning = learnTarget.isNotEmpty() ? knobFor (learnTarget) : nullptr;
    const auto assigned = processor.midiLearn.getState() == MidiLearnManager::State::assigned;

    for (auto* knob : allKnobs)
    {
        const auto armed = knob == learning && !assigned;

        if (knob->armed != armed)
        {
            knob->armed = armed;
            knob->repaint();
        }
    }
}

void CorvelEditor::refreshKeys()
{
    const auto isB = processor.activeSlot.load() == NMBLProcessor::Slot::B;

    // The test catches any lit pair that disagrees with the slot, including both keys lit or
    // neither.
    if (aKey.lit == isB || bKey.lit != isB)
    {
        aKey.lit = !isB;
        bKey.lit = isB;
        aKey.repaint();
        bKey.repaint();
    }

    // Undo is enabled while some step in the history differs from the current state.
    undoKey.setEnabled (processor.undoHistory.firstDifferentFromNow() >= 0);
    // Greys out as soon as anything moves after an undo, before the stale steps are dropped.
    redoKey.setEnabled (processor.undoHistory.canRedo());

    const auto userName = processor.getUserPresetName();
    // A user preset name wins and earns the USER badge; otherwise the current program's name shows
    // with FACTORY.
    const auto name = userName.isNotEmpty() ? userName : processor.getProgramName (processor.getCurrentProgram());
    const juce::String badge = userName.isNotEmpty() ? "USER" : "FACTORY";

    if (presetField.presetName != name || presetField.badge != badge)
    {
        presetField.presetName = name;
        presetField.badge = badge;
        presetField.repaint();
    }

    // A missing bypass parameter counts as engaged; a value of 0.5 or more means bypassed.
    const auto engaged = bypassParam == nullptr || bypassParam->getValue() < 0.5f;

    if (engageKey.engaged != engaged)
    {
        engageKey.engaged = engaged;
        engageKey.repaint();
    }

    const auto settings = processor.readSettings();

    // dontSendNotification keeps this sync from firing the key's own change handlers.
    if (freezeKey.getToggleState() != settings.freeze)
        freezeKey.setToggleState (settings.freeze, juce::dontSendNotification);

    // Limits the stored interval to a label index: a stored 7 with three labels shows index 2.
    const auto interval = juce::jmin (juce::jmax (settings.interval, 0), intervalKeys->labels.size() - 1);

    if (intervalKeys->selected != interval)
    {
        intervalKeys->selected = interval;
        intervalKeys->repaint();
    }
}

//==============================================================================
void CorvelEditor::parameterValueChanged (int, float)
{
    // Only sets the atomic flag, so it is cheap on whatever thread the parameter reports from;
    // refreshAll does the work on the next tick.
    parametersChanged.store (true);
}

void CorvelEditor::parameterGestureChanged (int, bool) {}

// sendInitialUpdate pushes each parameter's current value into its slider.
void CorvelEditor::valuesDelivered (std::uint32_t)
{
    // These values came without JUCE's notification: the knobs' attachments have not heard them.
    for (auto& attachment : attachments)
        attachment->sendInitialUpdate();
    parametersChanged.store (true);
}
