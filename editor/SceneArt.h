#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The editor's pictures: the night scene, the glow and the six rise sprites,
    and the dark shades under the knobs. Loads everything once from the
    embedded resources; a missing scene is replaced by a gradient. */
class SceneArt
{
public:
    /** One picture placed on the design surface, at 1x and 2x, with one cached
        rescale for any other pixel scale. */
    struct Scaled
    {
        juce::Image image1x;
        juce::Image image2x;
        juce::Rectangle<float> rect;
        juce::Image cache;
        float cacheScale = -1.0f;

        /** The picture to draw at a physical pixel scale: 1x or 2x when the scale
            is within 0.001 of it, else the cached rescale, rebuilt when stale. */
        juce::Image& imageFor (float scale);

        /** Draws into a context in design units shifted so that origin is at 0, 0. */
        void draw (juce::Graphics& g, juce::Point<float> origin, float opacity);
    };

    /** A dark round spot, in design units. */
    struct Shade
    {
        juce::Point<float> centre;
        float radius = 0.0f;
    };

    SceneArt();

    /** The decoded embedded file of that source file name, or a null image. */
    static juce::Image image (const juce::String& fileName);

    /** The sprite joined from "<name>@<tag>.jpg" and "<name>-alpha@<tag>.png", or null. */
    static juce::Image sprite (const juce::String& name, const juce::String& tag);

    /** Colour with the alpha mask's grey (its red) as transparency; null when
        either is null or their sizes differ. */
    static juce::Image joinSprite (const juce::Image& colour, const juce::Image& alpha);

    /** The scene (or its fallback gradient) and the shades, origin at 0, 0. */
    void draw (juce::Graphics& g, juce::Point<float> origin);

    /** An opaque picture of the scene and shades under a design-unit area. */
    juce::Image crop (juce::Rectangle<int> area, float scale);

    Scaled glow;
    std::array<Scaled, 6> rise;
    std::vector<Shade> shades;
    Scaled scene;

    static constexpr float kMinPixelScale = 0.25f;
    static constexpr float kScaleTolerance = 0.001f;
};
