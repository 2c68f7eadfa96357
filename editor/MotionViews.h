#pragma once

#include "editor/SceneArt.h"
#include "kit/Fonts.h"
#include "kit/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The artwork that moves with the sound. Each view shows one state out of a
    small set, composes that state once into an opaque frame at the current
    pixel scale and afterwards only copies it. The owner writes `step` (and the
    rise view's `frame`) and repaints; the views never change them. */
namespace motion
{
/** The glow under the centre of the window: 9 steps of brightness. */
class SpriteView : public juce::Component
{
public:
    explicit SpriteView (SceneArt& sceneArt);
    ~SpriteView() override;

    void paint (juce::Graphics& g) override;

    SceneArt* art;
    int step = 0;
    std::array<juce::Image, 9> frames;
    float cacheScale = -1.0f;
    juce::Rectangle<int> cachedBounds;
};

/** The rising sparks: six animation frames at seven brightness steps. */
class RiseView : public juce::Component
{
public:
    explicit RiseView (SceneArt& sceneArt);
    ~RiseView() override;

    void paint (juce::Graphics& g) override;

    SceneArt* art;
    int step = 0;
    int frame = 0;
    std::array<std::array<juce::Image, 7>, 6> frames;
    float cacheScale = -1.0f;
    juce::Rectangle<int> cachedBounds;
};

/** The title with its glow, and the subtitle under it. */
class LogoView : public juce::Component
{
public:
    LogoView (SceneArt& sceneArt, const corvel::Fonts& kitFonts, juce::String subtitleText);
    ~LogoView() override;

    void paint (juce::Graphics& g) override;

    /** The subtitle and the outline's bounds, placed for the view's position. */
    corvel::Layout layout() const;

    /** Rebuilds the background, glow and letter layers for a pixel scale. */
    void build (float scale);

    /** The title's blurred glow: drawn at a sixth of the resolution and scaled up. */
    juce::Image silhouetteGlow (float scale, juce::Point<float> offset, int width, int height) const;

    /** The lettering with its shadow, edges, colour bands, rules and star. */
    void drawLetters (juce::Graphics& g, juce::Point<float> offset) const;

    /** Opacity of the glow layer at a step: 0.527 at 0 up to 0.713 at 8. */
    static float glowOpacity (int step);

    /** Where the logo's own coordinates start, relative to the view. */
    juce::Point<float> logoOffset() const;

    SceneArt* art;
    const corvel::Fonts* fonts;
    juce::String subtitle;
    juce::Path letters, star, rules;
    juce::Image background, glowLayer, letterLayer;
    std::array<juce::Image, 9> frames;
    float cacheScale = -1.0f;
    int step = 0;
};
} // namespace motion
