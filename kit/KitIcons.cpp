/*
 * Builds the kit's key icons as single fillable paths. iconPath places every icon relative to the
 * area's centre, in fractions of the area's smaller side m. Line work passes through addStroke,
 * which turns it into outline shapes, so Draw::button can fill the whole icon in one colour. The
 * caller's area alone sets the icon's position and size.
 */
#include "kit/KitIcons.h"

#include <cmath>

namespace corvelkit
{
namespace
{
// Strokes become filled outlines so that every icon is filled in one colour.
void addStroke (juce::Path& icon, const juce::Path& line, float width)
{
    juce::Path outline;
    // Curved joints and rounded ends give each stroke round caps; the outline is appended, so many
    // strokes build up one path.
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, line);
    icon.addPath (outline);
}

void addPolyline (juce::Path& icon, std::initializer_list<juce::Point<float>> points, float width)
{
    juce::Path line;
    auto first = true;

    // The first point starts the subpath and the rest add lines; the line stays open, so rounded
    // caps show at both ends.
    for (const auto& p : points)
    {
        if (first)
            line.startNewSubPath (p);
        else
            line.lineTo (p);

        first = false;
    }

    addStroke (icon, line, width);
}

// A point at radius rho and angle theta, clockwise from 12 o'clock.
juce::Point<float> polar (juce::Point<float> c, float rho, float theta)
{
    // x uses sin and y uses minus cos because screen y grows downward. Example: theta 0 gives the
    // point rho above c, and theta pi/2 gives it rho to the right.
    return {c.x + rho * std::sin (theta), c.y - rho * std::cos (theta)};
}
} // namespace

juce::Path iconPath (Icon icon, juce::Rectangle<float> area)
{
    const auto c = area.getCentre();
    const auto cx = c.x;
    const auto cy = c.y;
    // m is the smaller side, so icons stay square in any area. l and r bound the waveforms 0.31 m
    // either side of the centre, 0.62 m wide in all.
    const auto m = juce::jmin (area.getWidth(), area.getHeight());
    const auto l = cx - 0.31f * m;
    const auto r = cx + 0.31f * m;
    // Wave strokes are 0.07 m wide but never thinner than 1.2 units. Example: m 10 gives 0.7,
    // raised to 1.2.
    const auto waveWidth = juce::jmax (0.07f * m, 1.2f);

    juce::Path p;

    switch (icon)
    {
        case Icon::triangle:
            // The left edge is 0.22 m left of centre, and the tip points right, 0.3 m past centre.
            p.addTriangle (cx - 0.22f * m, cy - 0.28f * m, cx - 0.22f * m, cy + 0.28f * m, cx + 0.3f * m, cy);
            break;

        case Icon::square:
            p.addRoundedRectangle (juce::Rectangle<float> (0.48f * m, 0.48f * m).withCentre (c), 0.06f * m);
            break;

        case Icon::arrowDown:
            // A stem from 0.34 m above centre, an arrowhead whose top edge lies on the centre
            // line, and a base bar below them.
            p.addRectangle (cx - 0.04f * m, cy - 0.34f * m, 0.08f * m, 0.38f * m);
            p.addTriangle (cx - 0.2f * m, cy, cx + 0.2f * m, cy, cx, cy + 0.2f * m);
            p.addRectangle (cx - 0.3f * m, cy + 0.28f * m, 0.6f * m, 0.07f * m);
            break;

        case Icon::cross:
            addPolyline (p, {{cx - 0.24f * m, cy - 0.24f * m}, {cx + 0.24f * m, cy + 0.24f * m}}, 0.08f * m);
            addPolyline (p, {{cx + 0.24f * m, cy - 0.24f * m}, {cx - 0.24f * m, cy + 0.24f * m}}, 0.08f * m);
            break;

        case Icon::grip:
            for (const auto dy : {-0.2f, 0.0f, 0.2f})
                for (const auto dx : {-0.1f, 0.1f})
                    p.addEllipse (juce::Rectangle<float> (0.1f * m, 0.1f * m).withCentre ({cx + dx * m, cy + dy * m}));
            break;

        case Icon::power:
        {
            juce::Path arc;
            // The arc is centred slightly below the icon's centre and left open around 12 o'clock,
            // where the stem runs down from 0.32 m above centre.
            arc.addCentredArc (cx, cy + 0.03f * m, 0.26f * m, 0.26f * m, 0.0f, 0.6f, 5.6831856f, true);
            addStroke (p, arc, 0.08f * m);
            addPolyline (p, {{cx, cy - 0.32f * m}, {cx, cy - 0.02f * m}}, 0.08f * m);
            break;
        }

        case Icon::snowflake:
            // Six spokes, pi/3 apart; each carries two side branches from 0.22 m out, angled 0.75
            // radians either side of the spoke.
            for (int k = 0; k < 6; ++k)
            {
                const auto angle = (float) k * juce::MathConstants<float>::pi / 3.0f;
                const auto branchRoot = polar (c, 0.22f * m, angle);

                addPolyline (p, {c, polar (c, 0.36f * m, angle)}, 0.055f * m);
                addPolyline (p, {branchRoot, polar (branchRoot, 0.1f * m, angle - 0.75f)}, 0.055f * m);
                addPolyline (p, {branchRoot, polar (branchRoot, 0.1f * m, angle + 0.75f)}, 0.055f * m);
            }
            break;

        case Icon::squareLarge:
            p.addRoundedRectangle (juce::Rectangle<float> (0.6f * m, 0.6f * m).withCentre (c), 0.12f * m);
            break;

        case Icon::chevron:
            addPolyline (p, {{cx - 0.18f * m, cy - 0.08f * m}, {cx, cy + 0.1f * m}, {cx + 0.18f * m, cy - 0.08f * m}},
                         0.08f * m);
            break;

        case Icon::dot:
            p.addEllipse (juce::Rectangle<float> (0.36f * m, 0.36f * m).withCentre (c));
            break;

        case Icon::sine:
        {
            juce::Path wave;
            wave.startNewSubPath (l, cy);

            // 24 segments trace one full period from l to r; the negative angle makes the wave
            // rise first on screen. Example: j 6 is a quarter period, at x l + 0.155 m and y cy -
            // 0.3 m.
            for (int j = 1; j <= 24; ++j)
                wave.lineTo (l + 0.62f * m * (float) j / 24.0f,
                             cy + 0.3f * m * std::sin (-juce::MathConstants<float>::twoPi * (float) j / 24.0f));

            addStroke (p, wave, waveWidth);
            break;
        }

        case Icon::triangleWave:
            addPolyline (p, {{l, cy + 0.3f * m}, {cx, cy - 0.3f * m}, {r, cy + 0.3f * m}}, waveWidth);
            break;

        case Icon::squareWave:
            // Steps up at l, down at the centre, and up again at r, each step 0.6 m tall.
            addPolyline (p,
                         {{l, cy + 0.3f * m},
                          {l, cy - 0.3f * m},
                          {cx, cy - 0.3f * m},
                          {cx, cy + 0.3f * m},
                          {r, cy + 0.3f * m},
                          {r, cy - 0.3f * m}},
                         waveWidth);
            break;

        case Icon::ramp:
            addPolyline (p, {{l, cy - 0.3f * m}, {r, cy + 0.3f * m}}, waveWidth);
            break;

        // none and any other value return an empty path, which fills nothing.
        case Icon::none:
        default:
            break;
    }

    return p;
}
} // namespace corvelkit
