/*
 * Draws the moving artwork: a glow sprite, rising sparks and the title logo, each as one state out
 * of a fixed grid of cached images. Every view composes a state the first time it is painted into
 * an opaque image in device pixels, with the scene art behind it, and later paints only copy that
 * image back at the inverse scale. A change of pixel scale beyond the scene's tolerance empties a
 * view's cache. The sprite and rise views also empty it when their bounds change, because the
 * scene is drawn offset by the view's position. The logo view keeps three prebuilt layers per
 * scale and blends them into its frames.
 */
#include "editor/MotionViews.h"

#include "editor/TitleOutline.h"
#include "kit/Palette.h"

namespace motion
{
namespace
{
constexpr auto kStarPath =
    "M142.12 3.09 C142.12 13.35 142.83 14.49 149.19 14.49 C142.83 14.49 142.12 15.63 142.12 25.89 "
    "C142.12 15.63 141.42 14.49 135.06 14.49 C141.42 14.49 142.12 13.35 142.12 3.09 Z";
constexpr auto kRulesPath = "M14.47 47.66 L48.47 47.66 L48.47 48.66 L14.47 48.66 Z "
                            "M312.26 47.66 L346.26 47.66 L346.26 48.66 L312.26 48.66 Z";

// The logo's own coordinates start at this design point.
const juce::Point<float> kLogoOrigin{300.0f, 52.0f};

// Takes the context's physical pixel factor but never less than the scene's floor, so frames are
// not composed at a lower resolution than that.
float pixelScale (juce::Graphics& g)
{
    return juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), SceneArt::kMinPixelScale);
}

juce::Image opaqueImage (juce::Rectangle<int> bounds, float scale)
{
    // Cleared, so that whatever the scene leaves uncovered is black, not stale memory.
    return {juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) bounds.getWidth() * scale)),
            juce::jmax (1, juce::roundToInt ((float) bounds.getHeight() * scale)), true};
}

// The scene behind the view with one sprite over it, in device pixels.
juce::Image composeFrame (SceneArt& art, juce::Rectangle<int> bounds, float scale, SceneArt::Scaled& sprite,
                          float opacity)
{
    auto image = opaqueImage (bounds, scale);
    juce::Graphics g (image);
    // The scale comes first so the scene and sprite are drawn in logical units and land on device
    // pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    // The scene art is drawn at the view's position, so each view shows its own piece of the same
    // backdrop.
    const auto origin = bounds.getPosition().toFloat();
    art.draw (g, origin);
    sprite.draw (g, origin, opacity);
    return image;
}

// Undoes the scale of composeFrame, so an image made at scale s is drawn back at the view's
// logical size.
void blit (juce::Graphics& g, const juce::Image& image, float scale)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

// Emptied slots count as invalid, which makes the next paint compose them again.
template <typename Frames> void dropFrames (Frames& frames)
{
    for (auto& f : frames)
        f = juce::Image();
}
} // namespace

//==============================================================================
SpriteView::SpriteView (SceneArt& sceneArt)
    : art (&sceneArt)
{
    // Opaque is valid because each frame covers the whole view with the scene.
    setOpaque (true);
    // Clicks fall through to whatever lies under the animation.
    setInterceptsMouseClicks (false, false);
}

SpriteView::~SpriteView() = default;

void SpriteView::paint (juce::Graphics& g)
{
    const auto scale = pixelScale (g);
    const auto bounds = getBounds();

    // cacheScale starts at −1, so the first paint always takes this branch.
    if (std::abs (scale - cacheScale) > SceneArt::kScaleTolerance || bounds != cachedBounds)
    {
        dropFrames (frames);
        cacheScale = scale;
        cachedBounds = bounds;
    }

    // Clamped to the nine slots.
    const auto index = juce::jlimit (0, 8, step);
    auto& slot = frames[(size_t) index];

    if (!slot.isValid())
        slot = composeFrame (*art, bounds, scale, art->glow, (float) index * 0.125f);

    blit (g, slot, scale);
}

//==============================================================================
RiseView::RiseView (SceneArt& sceneArt)
    : art (&sceneArt)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

RiseView::~RiseView() = default;

void RiseView::paint (juce::Graphics& g)
{
    const auto scale = pixelScale (g);
    const auto bounds = getBounds();

    if (std::abs (scale - cacheScale) > SceneArt::kScaleTolerance || bounds != cachedBounds)
    {
        // Empties all 42 cached frames, six sprites by seven brightness steps.
        for (auto& row : frames)
            dropFrames (row);

        cacheScale = scale;
        cachedBounds = bounds;
    }

    // The owner keeps frame in range; a stray value must still not index past the arrays.
    const auto sprite = (size_t) juce::jlimit (0, 5, frame);
    // Brightness is in sixths, so step 3 draws the sprite at 0.5 and step 6 at full opacity.
    const auto brightness = juce::jlimit (0, 6, step);
    auto& slot = frames[sprite][(size_t) brightness];

    if (!slot.isValid())
        slot = composeFrame (*art, bounds, scale, art->rise[sprite], (float) brightness / 6.0f);

    blit (g, slot, scale);
}

//==============================================================================
LogoView::LogoView (SceneArt& sceneArt, const corvel::Fonts& kitFonts, juce::String subtitleText)
    : art (&sceneArt)
    , fonts (&kitFonts)
    , subtitle (std::move (subtitleText))
{
    // Nonzero winding keeps overlapping contours of the title filled instead of cutting holes
    // where they cross.
    letters = juce::Drawable::parseSVGPath (titleOutline);
    letters.setUsingNonZeroWinding (true);
    star = juce::Drawable::parseSVGPath (kStarPath);
    rules = juce::Drawable::parseSVGPath (kRulesPath);

    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

LogoView::~LogoView() = default;

juce::Point<float> LogoView::logoOffset() const
{
    // For a view at (250, 40) this gives (50, 12), the shift that takes logo coordinates into view
    // coordinates.
    return kLogoOrigin - getPosition().toFloat();
}

float LogoView::glowOpacity (int step)
{
    // Step 4, for example, gives (0.85 + 0.15) × 0.62 = 0.62; the clamp to 0..1 only bites for
    // steps far outside 0..8.
    return juce::jlimit (0.0f, 1.0f, (0.85f + (float) step * 0.3f * 0.125f) * 0.62f);
}

corvel::Layout LogoView::layout() const
{
    const auto m = logoOffset();
    corvel::Layout result;

    corvel::TextItem subtitleItem;
    subtitleItem.text = subtitle.toUpperCase();
    subtitleItem.font = fonts->get (true, 12.0f, 0.18f);
    // The subtitle's design rectangle at x 300, y 126, made local by subtracting the view's
    // position.
    subtitleItem.area = {300.0f - (float) getX(), 126.0f - (float) getY(), 360.0f, 16.0f};
    subtitleItem.justification = juce::Justification::centred;
    subtitleItem.colour = corvel::palette().accent;
    subtitleItem.flag = true;
    result.texts.push_back (subtitleItem);

    // One box around letters, star and rules in view coordinates, grown by 1.5 on each side, with
    // its size kept non-negative.
    const auto outline = letters.getBounds().getUnion (star.getBounds()).getUnion (rules.getBounds()) + m;
    result.shapes.push_back (
        {{outline.getX() - 1.5f, outline.getY() - 1.5f, juce::jmax (0.0f, outline.getWidth() + 3.0f),
          juce::jmax (0.0f, outline.getHeight() + 3.0f)},
         false});
    return result;
}

void LogoView::paint (juce::Graphics& g)
{
    const auto scale = pixelScale (g);

    // Only a scale change rebuilds the layers; build also empties the nine frames.
    if (std::abs (scale - cacheScale) > SceneArt::kScaleTolerance)
        build (scale);

    const auto index = juce::jlimit (0, 8, step);
    auto& slot = frames[(size_t) index];

    if (!slot.isValid())
    {
        // A frame starts as a copy of the background so the shared layer stays untouched.
        slot = background.createCopy();
        juce::Graphics fg (slot);
        // The slot's step, not the raw one: a slot is composed once and must look
        // the same whichever out-of-range step filled it.
        fg.setOpacity (glowOpacity (index));
        // The layers are already in device pixels, so they are drawn at the origin before any
        // scale transform is added.
        fg.drawImageAt (glowLayer, 0, 0);
        fg.setOpacity (1.0f);
        fg.drawImageAt (letterLayer, 0, 0);

        // The subtitle items are in logical units, so the scale is added only after the image
        // layers.
        fg.addTransform (juce::AffineTransform::scale (scale));
        for (const auto& item : layout().texts)
        {
            fg.setColour (item.colour);
            fg.setFont (item.font);
            fg.drawText (item.text, item.area, item.justification, false);
        }
    }

    blit (g, slot, scale);
}

void LogoView::build (float scale)
{
    cacheScale = scale;
    const auto m = logoOffset();
    // Device-pixel size of every layer, at least 1 × 1, matching the frames that copy them.
    const auto width = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    background = juce::Image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        art->draw (g, getPosition().toFloat());

        // Darken the sky behind the title: an ellipse at design (480, 91.6), radii 223.2 and 72.
        g.addTransform (juce::AffineTransform::scale (223.2f, 72.0f).translated (m.x + 180.0f, m.y + 39.6f));
        // A radial gradient from the ellipse centre to its rim: half-opaque black at the centre,
        // 0.32 at 60 percent of the radius, clear at the edge.
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.5f), 0.0f, 0.0f,
                                     juce::Colours::black.withAlpha (0.0f), 1.0f, 0.0f, true);
        shadow.addColour (0.6, juce::Colours::black.withAlpha (0.32f));
        g.setGradientFill (shadow);
        // The unit circle, mapped by the transform onto the ellipse.
        g.fillEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    }

    glowLayer = silhouetteGlow (scale, m, width, height);
    // Frames composed from the old layers must not survive the rebuild.
    dropFrames (frames);

    letterLayer = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (letterLayer);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawLetters (g, m);
}

juce::Image LogoView::silhouetteGlow (float scale, juce::Point<float> offset, int width, int height) const
{
    // A sixth of the layer's size, never below 2 × 2; a 1200 × 480 layer is drawn at 200 × 80.
    juce::Image small (juce::Image::ARGB, juce::jmax (width / 6, 2), juce::jmax (height / 6, 2), true);
    {
        juce::Graphics g (small);
        g.addTransform (juce::AffineTransform::scale (scale / 6.0f));
        const auto shift = juce::AffineTransform::translation (offset);
        const auto accent = corvel::palette().accent;

        // A copy, so adding the rules leaves the letters path untouched for the other drawing.
        auto silhouette = letters;
        silhouette.addPath (rules);

        juce::Path halo;
        // A 5-unit rounded stroke around the letters and rules, filled at 0.45 alpha to widen the
        // glow beyond the shapes themselves.
        juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (halo, silhouette);
        g.setColour (accent.withAlpha (0.45f));
        g.fillPath (halo, shift);

        g.setColour (accent);
        g.fillPath (silhouette, shift);

        juce::Path starHalo;
        // The star gets a wider 8-unit halo in its own colour.
        juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (starHalo, star);
        g.setColour (juce::Colour (0xffeafaff));
        g.fillPath (starHalo, shift);
    }

    // Scaling the small image up by six with high-quality resampling softens the edges into a
    // blur.
    return small.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

void LogoView::drawLetters (juce::Graphics& g, juce::Point<float> m) const
{
    const auto t = juce::AffineTransform::translation (m);
    const auto accent = corvel::palette().accent;

    // Clips to the given logo-unit rectangle, rounded outwards to whole units, sets the band's
    // fill, and refills the letters so only that horizontal slice of them takes the band's colour.
    // The saved state drops the clip when the band ends.
    auto band = [&] (float left, float top, float right, float bottom, auto&& fill)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<int>::leftTopRightBottom (
            (int) std::floor (left), (int) std::floor (top), (int) std::ceil (right), (int) std::ceil (bottom)));
        fill();
        g.fillPath (letters, t);
    };

    // Three offset copies come first; the bands later refill the letters at their own place, so
    // these copies remain visible only as rims: a shadow down and right, a dark edge, and a
    // highlight up and left.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (letters, t.translated (1.0f, 1.8f));
    g.setColour (juce::Colour (0xff17323d));
    g.fillPath (letters, t.translated (0.5f, 0.8f));
    g.setColour (juce::Colours::white);
    g.fillPath (letters, t.translated (-0.3f, -0.4f));

    // Upper band, 4 units wider than the title on each side, graded vertically from a pale top
    // into a deeper tone.
    band (m.x - 4.0f, m.y + 17.56f, m.x + 364.0f, m.y + 47.46f,
          [&]
          {
              juce::ColourGradient upper (juce::Colour (0xfff7fdff), 0.0f, m.y + 21.56f, juce::Colour (0xff9ccfe0),
                                          0.0f, m.y + 47.46f, false);
              upper.addColour (0.55, juce::Colour (0xffd6f3ff));
              g.setGradientFill (upper);
          });

    // A thin dark line of 1.4 units between the upper and lower bands.
    band (m.x, m.y + 47.46f, m.x + 360.0f, m.y + 48.86f, [&] { g.setColour (juce::Colour (0xff2c4e5c)); });

    band (m.x - 4.0f, m.y + 48.86f, m.x + 364.0f, m.y + 65.56f,
          [&]
          {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xff86b9cc), 0.0f, m.y + 48.86f,
                                                       juce::Colour (0xff4f7d90), 0.0f, m.y + 59.56f, false));
          });

    // Runs from the left end of the first rule to the right end of the second: clear at both ends,
    // 0.9 accent from 12 to 88 percent of the way.
    juce::ColourGradient ruleFade (accent.withAlpha (0.0f), m.x + 14.47f, 0.0f, accent.withAlpha (0.0f), m.x + 346.26f,
                                   0.0f, false);
    ruleFade.addColour (0.12, accent.withAlpha (0.9f));
    ruleFade.addColour (0.88, accent.withAlpha (0.9f));
    g.setGradientFill (ruleFade);
    g.fillPath (rules, t);

    const auto starBounds = star.getBounds() + m;
    // Radial from the star's centre to its top edge, so the radius is half the star's height:
    // white at the middle fading to accent at the tips.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white, starBounds.getCentre(), accent,
                                             {starBounds.getCentreX(), starBounds.getY()}, true));
    g.fillPath (star, t);
}
} // namespace motion
