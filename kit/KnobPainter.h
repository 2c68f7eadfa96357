#pragma once

#include "kit/KnobGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace corvelkit
{
/** Draws a kit knob. The static layers (track, shadows, cap, ticks, sheen)
    are rendered once into images at the device's physical pixel scale; the
    value arc, pointer and rings are drawn live on every paint. */
class KnobPainter
{
public:
    KnobPainter (Finish finish, KnobSize size, juce::Colour accent);

    /** Draws the whole knob; proportion is the value's position in its range. */
    void draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float proportion, const State& state);

    /** The colour of texts drawn on the cap. */
    juce::Colour insideInk() const;

    Finish finish;
    KnobSize size;
    juce::Colour accent;
    bool bipolar = false; // the arc grows from the middle of the sweep
    float arcStart = 1.25f * juce::MathConstants<float>::pi;
    float arcEnd = 2.75f * juce::MathConstants<float>::pi;

    juce::Image base;     // cached static layers
    juce::Image sheen;    // cached sheen overlay (graphite only)
    juce::Image backdrop; // the scene behind the knob's square, set by the owner
    juce::Image frost;    // the backdrop blurred for the window
    bool frostIsLight = false;

    float cachedScale = 0.0f; // the owner sets 0 to force a rebuild
    float cachedDiameter = 0.0f;
    float baseSize = 0.0f; // side of the base image in design units
    float sheenSize = 0.0f;
    Finish cachedFinish = Finish::graphite;

private:
    void ensureCache (const KnobGeometry& geometry, float scale);
    void makeFrost (const KnobGeometry& geometry, float scale);
    void paintBase (juce::Graphics& g, const KnobGeometry& geometry, juce::Point<float> c) const;
    void paintSheen (juce::Graphics& g, const KnobGeometry& geometry, juce::Point<float> c) const;
    void pearlDisc (juce::Graphics& g, juce::Point<float> c, float radius) const;
    void paintWindow (juce::Graphics& g, juce::Point<float> c, float radius) const;
    void drawArc (juce::Graphics& g, const KnobGeometry& geometry, juce::Point<float> c, float proportion,
                  const State& state) const;
    void drawPointer (juce::Graphics& g, const KnobGeometry& geometry, juce::Point<float> c, float proportion,
                      const State& state) const;
    void drawRim (juce::Graphics& g, const KnobGeometry& geometry, juce::Point<float> c, const State& state) const;

    JUCE_LEAK_DETECTOR (KnobPainter)
};
} // namespace corvelkit
