/*
 * Drives a two-row LED meter. push turns linear peaks into dB levels, lets them decay by the
 * elapsed time, and repaints only the LED spans and readout that changed. paint redraws the rows
 * that meet the clip and then the texts from layout. ledCentreX, rowCentre and litCount are shared
 * by push's repaint boxes and paint's drawing, so both use the same positions.
 */
#include "kit/LedMeter.h"

#include "kit/Palette.h"

#include <array>
#include <cmath>

namespace corvel
{
namespace
{
constexpr auto kFloorDb = -100.0f;
constexpr auto kRangeDb = 48.0f;
constexpr auto kFirstLedX = 14.0f;
constexpr auto kLedPitch = 6.6f;
constexpr auto kLedDiameter = 4.0f;
constexpr auto kRowHalfBand = 3.0f;

// LED 0 is centred at x 14, and LED 15 at 14 + 6.6 × 15 = 113.
float ledCentreX (int led)
{
    return kFirstLedX + kLedPitch * (float) led;
}

float levelFromPeak (float peak)
{
    // An infinite peak would hold the level at infinity, where no fall can
    // bring it back; a NaN fails the comparison. Both count as no signal.
    if (!(peak > 0.0f) || !std::isfinite (peak))
        return kFloorDb;

    // For example, a peak of 0.5 gives about −6.02 dB. Peaks below 0.00001 clamp to the −100 dB
    // floor.
    return juce::jmax (kFloorDb, 20.0f * std::log10 (peak));
}

float fallenLevel (float level, float target, float fall)
{
    // A level rises to its target at once but falls by at most fall per push, without dropping
    // below the target. For example, −10 falling toward −40 with fall 2.6 gives −12.6.
    return level > target ? juce::jmax (level - fall, target) : target;
}
} // namespace

LedMeter::LedMeter (const Fonts& fontsToUse, const juce::String& labelToShow)
    : fonts (&fontsToUse)
    , label (labelToShow)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
}

LedMeter::~LedMeter() = default;

int LedMeter::litCount (float levelDb)
{
    // Maps −48 … 0 dB linearly onto 0 … 16 LEDs and rounds. For example, −12 dB gives 36 / 48 × 16
    // = 12, and anything at or above 0 dB lights all 16.
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, (levelDb + kRangeDb) / kRangeDb) * (float) kLeds);
}

juce::String LedMeter::readoutText (float levelDb)
{
    if (levelDb <= -48.5f)
        return "-INF DB";

    // One decimal, so −48.4 reads "-48.4 DB".
    return juce::String (levelDb, 1) + " DB";
}

float LedMeter::rowCentre (int row, float height)
{
    // Row 0 sits 5 units above the middle and row 1 sits 4 below it. At height 40 that gives 15
    // and 24.
    return row == 0 ? height / 2.0f - 5.0f : height / 2.0f + 4.0f;
}

juce::Rectangle<int> LedMeter::ledSpanArea (int row, float height, int countBefore, int countAfter)
{
    const auto lo = juce::jmin (countBefore, countAfter);
    const auto hi = juce::jmax (countBefore, countAfter);
    const auto c = rowCentre (row, height);

    // The changed LEDs are lo … hi − 1, each padded by 3 units to cover its 4-unit dot. For
    // example, going from 3 to 5 lit LEDs gives x 30 … 44.
    const auto left = (int) std::floor (ledCentreX (lo) - kRowHalfBand);
    const auto right = (int) std::ceil (ledCentreX (hi - 1) + kRowHalfBand);
    const auto top = (int) std::floor (c - kRowHalfBand);
    const auto bottom = (int) std::ceil (c + kRowHalfBand);

    return {left, top, right - left, bottom - top};
}

juce::Rectangle<float> LedMeter::readoutArea() const
{
    const auto b = getLocalBounds().toFloat();
    // A band 13 units high whose bottom edge sits 2 units above the meter's bottom.
    return {b.getX(), b.getY() + b.getHeight() - 15.0f, b.getWidth(), 13.0f};
}

juce::Rectangle<int> LedMeter::readoutRepaintArea() const
{
    return readoutArea().getSmallestIntegerContainer();
}

void LedMeter::push (float peakLeft, float peakRight, float seconds)
{
    const auto height = (float) getHeight();
    // Both counts and the text are taken before the levels change, so they can be compared with
    // the new state afterwards.
    const auto countsBefore = std::array{litCount (levelL), litCount (levelR)};
    const auto textBefore = readoutText (readout);

    // A negative time would raise falling levels.
    const auto fall = juce::jmax (0.0f, seconds) * kFallDbPerSecond;

    levelL = fallenLevel (levelL, levelFromPeak (peakLeft), fall);
    levelR = fallenLevel (levelR, levelFromPeak (peakRight), fall);
    readout = juce::jmax (levelL, levelR);

    const auto countsAfter = std::array{litCount (levelL), litCount (levelR)};

    for (auto row = 0; row < 2; ++row)
        if (countsBefore[(size_t) row] != countsAfter[(size_t) row])
            repaint (ledSpanArea (row, height, countsBefore[(size_t) row], countsAfter[(size_t) row]));

    // The readout's text has one decimal, so level changes smaller than that cause no repaint.
    if (readoutText (readout) != textBefore)
        repaint (readoutRepaintArea());
}

Layout LedMeter::layout() const
{
    const auto& p = palette();
    const auto b = getLocalBounds().toFloat();
    const auto c0 = rowCentre (0, b.getHeight());
    const auto c1 = rowCentre (1, b.getHeight());
    const auto rowLetterFont = fonts->get (true, 7.5f, 0.0f);

    Layout result;
    result.texts.push_back ({label,
                             fonts->get (true, 11.0f, 0.16f),
                             {b.getX(), 2.0f, b.getWidth(), 14.0f},
                             juce::Justification::centred,
                             p.text,
                             true});
    result.texts.push_back ({readoutText (readout), fonts->get (false, 10.0f, 0.1f), readoutArea(),
                             juce::Justification::centred, p.textDim, true});
    result.texts.push_back (
        {"L", rowLetterFont, {0.0f, c0 - 5.0f, 8.0f, 10.0f}, juce::Justification::centredLeft, p.textDim, false});
    result.texts.push_back (
        {"R", rowLetterFont, {0.0f, c1 - 5.0f, 8.0f, 10.0f}, juce::Justification::centredLeft, p.textDim, false});
    // This box is recorded for inspection only; paint never draws it.
    result.shapes.push_back ({{11.5f, c0 - 2.5f, 104.0f, 14.0f}, false});
    return result;
}

void LedMeter::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto height = (float) getHeight();
    const auto clip = g.getClipBounds();

    // paint fills every pixel here, which matches the setOpaque call in the constructor.
    g.fillAll (p.bars);

    const auto levels = std::array{levelL, levelR};

    for (auto row = 0; row < 2; ++row)
    {
        const auto c = rowCentre (row, height);

        // Rows whose band lies wholly outside the clip are skipped. The band is the same ±3 used
        // by ledSpanArea.
        if ((float) clip.getY() > c + kRowHalfBand || (float) clip.getBottom() < c - kRowHalfBand)
            continue;

        const auto lit = litCount (levels[(size_t) row]);

        for (auto led = 0; led < kLeds; ++led)
        {
            // Only the top LED, once lit, uses the accent colour. Unlit LEDs are the text colour
            // at 0.22 alpha.
            const auto colour = led < lit ? (led == kLeds - 1 ? p.accent : p.text) : p.text.withAlpha (0.22f);
            g.setColour (colour);
            g.fillEllipse (juce::Rectangle<float> (kLedDiameter, kLedDiameter).withCentre ({ledCentreX (led), c}));
        }
    }

    for (const auto& item : layout().texts)
        drawPlain (g, item);
}
} // namespace corvel
