/*
 * Draws a knob in layers. First comes a cached base image holding the finish's track, shadow and
 * cap, then the live value arc and pointer, then, for graphite only, a separately cached sheen
 * over the pointer, and finally the hover, focus and armed rings. ensureCache rebuilds the images
 * when the device scale, diameter or finish changes or the base is empty. They are drawn at
 * 1/scale from a top-left snapped to physical pixels. Glass and glass pearl can show a blurred
 * crop of the backdrop image in their window, and its brightness sets frostIsLight, which
 * insideInk reads. Angles are radians clockwise from 12 o'clock, running from arcStart to arcEnd.
 */
#include "kit/KnobPainter.h"

#include "kit/KitInks.h"

#include <cmath>

namespace corvelkit
{
namespace
{
using juce::Colour;
using juce::Point;

const Colour black = juce::Colours::black;
const Colour white = juce::Colours::white;
const Colour armedRing{0xffffb020};
const Colour pearlPointer{0xff23252b};

// Applies only to the cached base and sheen images. The arc and pointer switch to the disabled ink
// instead.
constexpr float kDisabledOpacity = 0.45f;

// A point at radius rho and angle theta, clockwise from 12 o'clock.
Point<float> polar (Point<float> c, float rho, float theta)
{
    // Sine gives x and minus cosine gives y, so theta 0 points straight up and grows clockwise.
    // Example: theta = π/2 gives (c.x + rho, c.y).
    return {c.x + rho * std::sin (theta), c.y - rho * std::cos (theta)};
}

juce::Rectangle<float> circleBounds (Point<float> c, float radius)
{
    return {c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius};
}

juce::Path arcPath (Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    // The true flag starts a new subpath, so each call yields one open arc.
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    return p;
}

void strokeArc (juce::Graphics& g, Point<float> c, float radius, float from, float to, float width,
                juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved,
                juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
{
    g.strokePath (arcPath (c, radius, from, to), juce::PathStrokeType (width, joint, cap));
}

void strokeLine (juce::Graphics& g, Point<float> from, Point<float> to, float width)
{
    juce::Path p;
    p.startNewSubPath (from);
    p.lineTo (to);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillDisc (juce::Graphics& g, Point<float> c, float radius)
{
    g.fillEllipse (circleBounds (c, radius));
}

void strokeCircle (juce::Graphics& g, Point<float> c, float radius, float width)
{
    g.drawEllipse (circleBounds (c, radius), width);
}

juce::ColourGradient vertical (Colour top, float y1, Colour bottom, float y2, float x)
{
    return {top, x, y1, bottom, x, y2, false};
}

// A soft drop under the cap: solid to near its edge, fading over J below it.
void capShadow (juce::Graphics& g, Point<float> c, const KnobGeometry& geo, float drop, float alpha)
{
    const auto e = geo.capRadius;
    const auto j = geo.shadowSize;
    const Point<float> centre{c.x, c.y + drop * j};
    const auto reach = e + j;

    // The radial gradient is centred drop × J below the knob centre. It stays at full alpha out to
    // e − 0.35 J, then fades to clear at e + J. Example: e = 62 and J = 10 put the stop at 58.5 /
    // 72 ≈ 0.81.
    juce::ColourGradient shade (black.withAlpha (alpha), centre, black.withAlpha (0.0f), {centre.x + reach, centre.y},
                                true);

    // The reach guard avoids dividing by zero for a zero geometry. The clamp keeps the stop inside
    // the gradient, before its transparent end.
    if (reach > 0.0f)
        shade.addColour (juce::jlimit (0.0, 0.99, (double) ((e - 0.35f * j) / reach)), black.withAlpha (alpha));

    g.setGradientFill (shade);
    fillDisc (g, centre, reach);
}

// Eleven ticks across the sweep, the ends and the middle longer.
template <typename Tick> void forEachTick (float arcStart, float arcEnd, Tick&& tick)
{
    // j runs from 0 to 10, giving 11 ticks. j = 0, 5 and 10 are the major ends and middle.
    for (int j = 0; j <= 10; ++j)
        tick (arcStart + ((float) j / 10.0f) * (arcEnd - arcStart), j % 5 == 0);
}
} // namespace

KnobPainter::KnobPainter (Finish knobFinish, KnobSize knobSize, juce::Colour knobAccent)
    : finish (knobFinish)
    , size (knobSize)
    , accent (knobAccent)
{
}

juce::Colour KnobPainter::insideInk() const
{
    // Pearl's light cap always takes a dark ink. Glass and glass pearl take a dark ink only when
    // the frost measured light, which can only be known after a draw has built the frost. Every
    // other finish uses the normal text ink.
    switch (static_cast<int> (finish))
    {
        case 4:
            return Colour (0xff1d1f24);
        case 3:
        case 5:
            return frostIsLight ? Colour (0xff15171b) : inks().text;
        default:
            return inks().text;
    }
}

//==============================================================================
void KnobPainter::draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float proportion,
                        const State& state)
{
    // The scale is clamped so that image sizes stay positive and the 1/scale transforms stay
    // finite.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.25f);
    const auto geometry = KnobGeometry::make (finish, diameter, size);
    ensureCache (geometry, scale);

    // Rounds in physical pixels so the cached image lands on whole device pixels and stays sharp.
    // Example: at scale 2, 10.3 becomes round(20.6) / 2 = 10.5.
    const auto snap = [scale] (float v) { return std::round (v * scale) / scale; };
    const Point<float> baseTopLeft{snap (centre.x - baseSize / 2.0f), snap (centre.y - baseSize / 2.0f)};
    // The live layers use the centre of the snapped image, which can lie up to half a physical
    // pixel from the requested centre. This keeps the arc, pointer and rings concentric with the
    // cached cap.
    const auto c = baseTopLeft + Point<float> (baseSize / 2.0f, baseSize / 2.0f);
    const auto opacity = state.disabled ? kDisabledOpacity : 1.0f;

    g.setOpacity (opacity);
    // Undoes the scale at which the image was rendered, so one image pixel covers one physical
    // pixel.
    g.drawImageTransformed (base, juce::AffineTransform::scale (1.0f / scale).translated (baseTopLeft));
    g.setOpacity (1.0f);

    // The order matters: the arc and pointer go over the base, and graphite's sheen goes over the
    // pointer so the shine lies across it.
    drawArc (g, geometry, c, proportion, state);
    drawPointer (g, geometry, c, proportion, state);

    // Only graphite has a separate sheen image; ensureCache empties it for other finishes.
    if (sheen.isValid())
    {
        const Point<float> sheenTopLeft{snap (c.x - sheenSize / 2.0f), snap (c.y - sheenSize / 2.0f)};
        g.setOpacity (opacity);
        g.drawImageTransformed (sheen, juce::AffineTransform::scale (1.0f / scale).translated (sheenTopLeft));
        g.setOpacity (1.0f);
    }

    drawRim (g, geometry, c, state);
}

void KnobPainter::ensureCache (const KnobGeometry& geometry, float scale)
{
    // Exact float comparison: any change in scale or diameter, however small, rebuilds both
    // images.
    if (cachedScale == scale && cachedDiameter == geometry.diameter && cachedFinish == finish && base.isValid())
        return;

    cachedScale = scale;
    cachedDiameter = geometry.diameter;
    cachedFinish = finish;

    // Each side covers the size in physical pixels and is at least 4 pixels.
    const auto imageSide = [scale] (float units) { return juce::jmax ((int) std::ceil (units * scale), 4); };

    // The base holds the knob plus the shadow extent and 4 spare units on every side. Example:
    // large graphite at diameter 160 gives 160 + 2 × (10 + 4) = 188.
    baseSize = std::ceil (geometry.diameter + 2.0f * (geometry.shadowSize + 4.0f));
    base = juce::Image (juce::Image::ARGB, imageSide (baseSize), imageSide (baseSize), true);

    // The frost must exist before paintBase, because paintWindow draws it into the base.
    makeFrost (geometry, scale);

    {
        juce::Graphics gb (base);
        gb.addTransform (juce::AffineTransform::scale (scale));
        const Point<float> c{baseSize / 2.0f, baseSize / 2.0f};
        paintBase (gb, geometry, c);

        // For non-graphite finishes the sheen is baked into the base, beneath the arc and pointer.
        if (finish != Finish::graphite)
            paintSheen (gb, geometry, c);
    }

    // Cleared first, so switching away from graphite leaves no old sheen to draw.
    sheen = {};

    if (finish == Finish::graphite)
    {
        // Covers the cap with 2 units to spare on each side.
        sheenSize = std::ceil (2.0f * geometry.capRadius + 4.0f);
        sheen = juce::Image (juce::Image::ARGB, imageSide (sheenSize), imageSide (sheenSize), true);

        juce::Graphics gs (sheen);
        gs.addTransform (juce::AffineTransform::scale (scale));
        paintSheen (gs, geometry, {sheenSize / 2.0f, sheenSize / 2.0f});
    }
}

void KnobPainter::makeFrost (const KnobGeometry& geometry, float scale)
{
    // Starting empty means that without a backdrop, or for finishes other than glass and glass
    // pearl, paintWindow falls back to its plain fill and insideInk uses the normal text ink.
    frost = {};
    frostIsLight = false;

    const auto f = static_cast<int> (finish);

    if (!backdrop.isValid() || (f != 3 && f != 5) || geometry.diameter <= 0.0f)
        return;

    const auto radius = f == 3 ? geometry.capRadius : geometry.windowRadius;
    const auto fraction = 2.0f * radius / geometry.diameter;
    const auto w = (float) backdrop.getWidth();
    const auto h = (float) backdrop.getHeight();
    // Takes the centred part of the backdrop that covers the window's share of the diameter.
    // Example: a 200 × 200 backdrop and a fraction of 0.7 give the rectangle (30, 30, 140, 140).
    // Width and height are at least 1 pixel.
    const juce::Rectangle<int> part{
        juce::roundToInt ((1.0f - fraction) * w / 2.0f), juce::roundToInt ((1.0f - fraction) * h / 2.0f),
        juce::jmax (juce::roundToInt (fraction * w), 1), juce::jmax (juce::roundToInt (fraction * h), 1)};

    const auto px = juce::jmax ((int) std::ceil (2.0f * radius * scale), 4);
    // Example: a window 134 physical pixels across gives 134 / 7 = 19 tiny pixels for glass. The
    // minimum is 3.
    const auto n = juce::jmax (px / (f == 3 ? 7 : 9), 3);

    // Shrinking to a few pixels and stretching back is a cheap, soft blur.
    juce::Image tiny (juce::Image::RGB, n, n, true);
    {
        juce::Graphics gt (tiny);
        gt.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Downscales the whole crop into the tiny square, averaging it into n × n cells.
        gt.drawImage (backdrop, 0, 0, n, n, part.getX(), part.getY(), part.getWidth(), part.getHeight());
    }

    double brightness = 0.0;

    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            brightness += tiny.getPixelAt (x, y).getPerceivedBrightness();

    // The mean perceived brightness over all tiny pixels, from 0 to 1.
    const auto average = brightness / (double) (n * n);

    frost = juce::Image (juce::Image::RGB, px, px, true);
    {
        juce::Graphics gf (frost);
        gf.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Stretching the tiny image back to full size with high-quality resampling smooths the
        // cells into a blur.
        gf.drawImage (tiny, 0, 0, px, px, 0, 0, n, n);
    }

    // 0.14 + 0.86 × average matches the 14% white wash that paintWindow lays over the frost. It
    // counts as light above 0.58, that is, for an average above about 0.51.
    frostIsLight = 0.14 + 0.86 * average > 0.58;
}

//==============================================================================
void KnobPainter::paintBase (juce::Graphics& g, const KnobGeometry& geo, juce::Point<float> c) const
{
    const auto d = geo.diameter;
    const auto a = geo.arcRadius;
    const auto b = geo.trackWidth;
    const auto cw = geo.arcWidth;
    const auto e = geo.capRadius;
    const auto j = geo.shadowSize;
    const auto small = size == KnobSize::small;
    const auto miter = juce::PathStrokeType::mitered;
    const auto butt = juce::PathStrokeType::butt;

    switch (static_cast<int> (finish))
    {
        case 0:
        {
            // t is the track's outer edge. The dark halo stays solid out to t − 0.175 J and fades
            // to clear at t + J / 2, with the same 0.99 cap on the stop as capShadow.
            const auto t = a + b / 2.0f;
            const auto ringReach = t + j / 2.0f;
            juce::ColourGradient ring (black.withAlpha (0.35f), c, black.withAlpha (0.0f), {c.x + ringReach, c.y},
                                       true);

            if (ringReach > 0.0f)
                ring.addColour (juce::jlimit (0.0, 0.99, (double) ((t - 0.175f * j) / ringReach)),
                                black.withAlpha (0.35f));

            g.setGradientFill (ring);
            fillDisc (g, c, ringReach);

            g.setColour (inks().well);
            // The well runs 0.06 radians past each arc end, so the arc's butt ends sit inside it.
            strokeArc (g, c, a, arcStart - 0.06f, arcEnd + 0.06f, b);
            g.setColour (white.withAlpha (0.085f));
            strokeArc (g, c, a, arcStart, arcEnd, cw, juce::PathStrokeType::curved, butt);
            g.setColour (white.withAlpha (0.1f));
            strokeArc (g, c, t - 0.5f, 1.7278761f, 4.55531f, 1.0f, miter, butt);
            g.setColour (white.withAlpha (0.045f));
            strokeArc (g, c, t + 0.5f, arcStart - 0.06f, arcEnd + 0.06f, 1.0f, miter, butt);

            // Drawn after the track, so the cap's shadow falls over the track's inner edge.
            capShadow (g, c, geo, 0.35f, 0.62f);

            g.setGradientFill (
                {Colour (0xff34363c), c.x - 0.55f * e, c.y - e, Colour (0xff111215), c.x + 0.45f * e, c.y + e, false});
            fillDisc (g, c, e);

            // A dark bevel ring at least 1 unit wide inside the cap's edge.
            const auto edge = juce::jmax (0.075f * e, 1.0f);
            g.setColour (black.withAlpha (0.35f));
            strokeCircle (g, c, e - edge / 2.0f, edge);

            if (!small)
            {
                // The line count is 1.4 × e, capped at 120 and raised to at least 36. Example: e =
                // 62 gives 86 lines, and the odd indices draw 43 of them.
                auto lines = juce::jmin ((int) (1.4f * e), 120);

                if (lines < 37)
                    lines = 36;

                // Only every other line shows: a fine, regular knurl.
                g.setColour (white.withAlpha (0.05f));

                for (int i = 1; i < lines; i += 2)
                {
                    const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) lines;
                    strokeLine (g, polar (c, e - edge, angle), polar (c, e - 0.5f, angle), 0.6f);
                }
            }

            // The inner face is inset past the bevel by at least 0.5 units; paintSheen's brushed
            // shine uses the same radius.
            const auto inner = e - edge - juce::jmax (0.02f * e, 0.5f);
            g.setGradientFill (vertical (Colour (0xff2e3035), c.y - inner, Colour (0xff17181b), c.y + inner, c.x));
            fillDisc (g, c, inner);

            if (!small)
            {
                // A fixed seed makes the faint concentric rings come out the same on every
                // rebuild. Every 0.75 units, a ring is randomly light or dark at an alpha of
                // 1.2–3.2%.
                juce::Random random (7);

                for (auto rho = 1.5f; rho < inner; rho += 0.75f)
                {
                    const auto alpha = 0.012f + 0.02f * random.nextFloat();
                    g.setColour ((random.nextBool() ? white : black).withAlpha (alpha));
                    strokeCircle (g, c, rho, 0.5f);
                }
            }
            break;
        }

        case 1:
            g.setColour (white.withAlpha (0.09f));
            strokeArc (g, c, a, arcStart, arcEnd, b);
            // Flat draws a plain track, a shadow, a top-to-bottom cap gradient, and a faint radial
            // highlight toward the upper left.
            capShadow (g, c, geo, 0.45f, 0.55f);
            g.setGradientFill (vertical (Colour (0xff27282d), c.y - e, Colour (0xff18191c), c.y + e, c.x));
            fillDisc (g, c, e);
            g.setGradientFill ({white.withAlpha (0.045f), c.x - 0.35f * e, c.y - 0.45f * e, white.withAlpha (0.0f),
                                c.x + 0.6f * e, c.y + 0.7f * e, true});
            fillDisc (g, c, e);
            break;

        case 2:
        {
            // The smoke cap is only a translucent darkening, heavier at the centre, so whatever
            // lies behind the knob still shows.
            g.setGradientFill ({black.withAlpha (0.5f), c, black.withAlpha (0.3f), {c.x + e, c.y}, true});
            fillDisc (g, c, e);
            g.setColour (white.withAlpha (0.2f));
            strokeArc (g, c, a, arcStart, arcEnd, b);

            if (!small)
            {
                // The ticks start just inside the arc and point inward: 3.5% of the diameter for
                // the major ones and 2% for the minor ones, that is, 5.6 and 3.2 units at diameter
                // 160.
                const auto outer = a - cw - 2.0f;
                forEachTick (arcStart, arcEnd,
                             [&] (float angle, bool major)
                             {
                                 g.setColour (white.withAlpha (major ? 0.42f : 0.22f));
                                 strokeLine (g, polar (c, outer, angle),
                                             polar (c, outer - (major ? 0.035f : 0.02f) * d, angle), 1.0f);
                             });
            }
            break;
        }

        case 3:
        case 4:
            // A dark underlay 1 unit wider than the track, then a lighter line about half its
            // width, gives a recessed groove.
            g.setColour (black.withAlpha (0.26f));
            strokeArc (g, c, a, arcStart, arcEnd, b + 1.0f);
            g.setColour (white.withAlpha (0.3f));
            strokeArc (g, c, a, arcStart, arcEnd, juce::jmax (0.45f * b, 1.0f));

            // Glass shows a window across its whole cap, with a lighter shadow; pearl gets a solid
            // pearl disc.
            if (finish == Finish::glass)
            {
                capShadow (g, c, geo, 0.4f, 0.3f);
                paintWindow (g, c, e);
            }
            else
            {
                capShadow (g, c, geo, 0.45f, 0.5f);
                pearlDisc (g, c, e);
            }
            break;

        case 5:
        {
            // Glass pearl stacks the pearl cap under the arc, then a smaller window in the middle
            // with a bevel ring that is dark at the top and light at the bottom.
            const auto k = geo.windowRadius;

            capShadow (g, c, geo, 0.4f, 0.45f);
            pearlDisc (g, c, e);
            g.setColour (black.withAlpha (0.11f));
            strokeArc (g, c, a, arcStart, arcEnd, b);

            paintWindow (g, c, k);
            g.setGradientFill (vertical (black.withAlpha (0.45f), c.y - k, white.withAlpha (0.7f), c.y + k, c.x));
            strokeCircle (g, c, k + 0.5f, 1.2f);

            if (!small)
            {
                // The ticks start at least 2 units outside the window and point outward toward the
                // arc.
                const auto inner = k + juce::jmax (0.02f * d, 2.0f);
                forEachTick (arcStart, arcEnd,
                             [&] (float angle, bool major)
                             {
                                 g.setColour (black.withAlpha (major ? 0.42f : 0.24f));
                                 strokeLine (g, polar (c, inner, angle),
                                             polar (c, inner + (major ? 0.035f : 0.022f) * d, angle), 1.0f);
                             });
            }
            break;
        }

        default:
            break;
    }
}

void KnobPainter::pearlDisc (juce::Graphics& g, juce::Point<float> c, float radius) const
{
    // A radial gradient from an upper-left highlight to a cooler edge, with a stop at 0.55 that
    // keeps most of the disc near white.
    juce::ColourGradient body (Colour (0xffffffff), c.x - 0.35f * radius, c.y - 0.45f * radius, Colour (0xffd9dce2),
                               c.x + 0.55f * radius, c.y + 0.85f * radius, true);
    body.addColour (0.55, Colour (0xfff3f4f6));
    g.setGradientFill (body);
    fillDisc (g, c, radius);

    // A faint warm-to-cool tint across the pearl.
    g.setGradientFill ({Colour (0x0affe9d2), c.x - radius, c.y, Colour (0x0ad2e4ff), c.x + radius, c.y, false});
    fillDisc (g, c, radius);

    g.setColour (Colour (0xffb9bdc6));
    // A 1-unit edge line just inside the radius.
    strokeCircle (g, c, radius - 0.5f, 1.0f);
}

void KnobPainter::paintWindow (juce::Graphics& g, juce::Point<float> c, float radius) const
{
    const auto bounds = circleBounds (c, radius);
    juce::Path disc;
    disc.addEllipse (bounds);

    // Everything up to the vignette is clipped to the disc, and the saved state restores the clip
    // when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (disc);

    auto wash = 0.1f;

    if (frost.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (frost, bounds, juce::RectanglePlacement::stretchToFit);
        wash = 0.14f;
    }
    else
    {
        // Without frost, glass pearl's window gets its own dark fill, because it lies on the light
        // pearl. Glass only darkens what is under its window.
        if (finish == Finish::glassPearl)
        {
            g.setGradientFill (vertical (Colour (0xff3a3d44), c.y - radius, Colour (0xff1c1e22), c.y + radius, c.x));
            g.fillPath (disc);
        }

        g.setColour (black.withAlpha (0.26f));
        g.fillPath (disc);
    }

    // A white wash of 14% over frost, or 10% otherwise.
    g.setColour (white.withAlpha (wash));
    g.fillPath (disc);

    juce::ColourGradient vignette (black.withAlpha (0.0f), c, black.withAlpha (0.22f), {c.x + radius, c.y}, true);
    // The vignette stays transparent out to 72% of the radius, then darkens to 22% at the rim.
    vignette.addColour (0.72, black.withAlpha (0.0f));
    g.setGradientFill (vignette);
    g.fillPath (disc);
}

void KnobPainter::paintSheen (juce::Graphics& g, const KnobGeometry& geo, juce::Point<float> c) const
{
    const auto e = geo.capRadius;

    const auto capRim = [&g, c, e]
    {
        g.setGradientFill (vertical (white, c.y - e, white.withAlpha (0.0f), c.y - 0.2f * e, c.x));
        strokeCircle (g, c, e - 1.0f, 1.0f);
    };

    switch (static_cast<int> (finish))
    {
        case 0:
        {
            // The same inner-face radius that paintBase computes for graphite, so the shine covers
            // exactly the brushed face.
            const auto rs = e - juce::jmax (0.075f * e, 1.0f) - juce::jmax (0.02f * e, 0.5f);
            const auto segments = size == KnobSize::small ? 36 : 144;
            const auto twoPi = juce::MathConstants<float>::twoPi;

            // A brushed, anisotropic shine: bright along one diagonal, faint
            // along the opposite one.
            for (int j = 0; j < segments; ++j)
            {
                const auto a0 = twoPi * (float) j / (float) segments;
                const auto a1 = twoPi * (float) (j + 1) / (float) segments;
                const auto mid = (a0 + a1) / 2.0f + juce::MathConstants<float>::pi / 4.0f;
                // The pie's middle angle, shifted by π/4, sets the brightness through cos(2 · mid)
                // cubed, floored at zero. It peaks at −π/4 (upper left, at alpha 0.11) and at 3π/4
                // (lower right, at alpha 0.05), and falls to zero halfway between them. Pies below
                // 0.02 are skipped.
                const auto intensity = std::pow (juce::jmax (std::cos (2.0f * mid), 0.0f), 3.0f);

                if (intensity < 0.02f)
                    continue;

                juce::Path pie;
                // Each pie is widened by 0.002 radians to overlap the next, so no seams show
                // between them.
                pie.addPieSegment (circleBounds (c, rs), a0, a1 + 0.002f, 0.0f);
                g.setColour (white.withAlpha (intensity * (std::cos (mid) > 0.0f ? 0.11f : 0.05f)));
                g.fillPath (pie);
            }

            g.setGradientFill (
                vertical (white.withAlpha (0.34f), c.y - e, white.withAlpha (0.0f), c.y + 0.2f * e, c.x));
            strokeCircle (g, c, e - 0.5f, 1.0f);
            g.setGradientFill (vertical (white.withAlpha (0.16f), c.y - rs, white.withAlpha (0.0f), c.y, c.x));
            strokeCircle (g, c, rs - 0.5f, 1.0f);
            break;
        }

        case 1:
            g.setGradientFill (
                vertical (white.withAlpha (0.16f), c.y - e, white.withAlpha (0.0f), c.y - 0.2f * e, c.x));
            strokeCircle (g, c, e - 0.5f, 1.0f);
            break;

        case 2:
            g.setGradientFill (vertical (white.withAlpha (0.26f), c.y - e, white.withAlpha (0.06f), c.y + e, c.x));
            strokeCircle (g, c, e - 0.5f, 1.0f);
            break;

        case 3:
        case 5:
        {
            // Glass puts its highlight on the cap, glass pearl on its window. The highlight is an
            // offset ellipse toward the top, clipped to the disc.
            const auto r = finish == Finish::glass ? e : geo.windowRadius;

            {
                juce::Path disc;
                disc.addEllipse (circleBounds (c, r));
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (disc);
                g.setGradientFill ({white.withAlpha (0.34f), c.x - 0.45f * r, c.y - 0.85f * r, white.withAlpha (0.0f),
                                    c.x, c.y - 0.05f * r, false});
                g.fillEllipse (
                    juce::Rectangle<float> (1.7f * r, 1.25f * r).withCentre ({c.x - 0.12f * r, c.y - 0.42f * r}));
            }

            g.setGradientFill (vertical (white.withAlpha (0.85f), c.y - r, white.withAlpha (0.22f), c.y + r, c.x));
            strokeCircle (g, c, r - 0.6f, 1.2f);

            // Glass gets a dark ring just outside its rim. Glass pearl also gets capRim's top
            // highlight on the outer pearl cap.
            if (finish == Finish::glass)
            {
                g.setColour (black.withAlpha (0.3f));
                strokeCircle (g, c, r + 0.5f, 1.0f);
            }
            else
            {
                capRim();
            }
            break;
        }

        case 4:
            // Pearl's highlight is a radial glow centred at the upper left, fading out over 0.55
            // of the cap radius.
            g.setGradientFill ({white.withAlpha (0.85f), c.x - 0.4f * e, c.y - 0.55f * e, white.withAlpha (0.0f),
                                c.x - 0.4f * e + 0.55f * e, c.y - 0.55f * e, true});
            fillDisc (g, c, e - 1.0f);
            capRim();
            break;

        default:
            break;
    }
}

//==============================================================================
void KnobPainter::drawArc (juce::Graphics& g, const KnobGeometry& geo, juce::Point<float> c, float proportion,
                           const State& state) const
{
    // The proportion is clamped, so values outside 0…1 pin the arc to an end.
    const auto v = arcStart + juce::jlimit (0.0f, 1.0f, proportion) * (arcEnd - arcStart);
    // A bipolar arc grows from the middle of the sweep. Example: a proportion of 0.25 draws from
    // the value's angle to the midpoint.
    const auto origin = bipolar ? (arcStart + arcEnd) / 2.0f : arcStart;

    // Nothing is drawn while the value sits within 0.002 radians of its origin.
    if (std::abs (v - origin) < 0.002f)
        return;

    // Ordering the two angles makes the path run clockwise whichever side of the origin the value
    // lies on.
    const auto path = arcPath (c, geo.arcRadius, juce::jmin (v, origin), juce::jmax (v, origin));
    const auto f = static_cast<int> (finish);
    const auto colour = state.disabled ? inks().disabled : (state.over ? accent.brighter (0.18f) : accent);
    const auto curved = juce::PathStrokeType::curved;
    const auto rounded = juce::PathStrokeType::rounded;
    const auto butt = juce::PathStrokeType::butt;

    // Glass and pearl lay a dark stroke 1.6 units wider under the arc, which keeps it readable on
    // their light track.
    if ((f == 3 || f == 4) && !state.disabled)
    {
        g.setColour (black.withAlpha (0.3f));
        g.strokePath (path, juce::PathStrokeType (geo.arcWidth + 1.6f, curved, rounded));
    }

    if (geo.glowWidth > 0.0f && !state.disabled)
    {
        // The glow's alpha is 0.16 at rest, 0.2 under the mouse and 0.256 while pressed.
        g.setColour (colour.withAlpha (state.down ? 0.256f : (state.over ? 0.2f : 0.16f)));
        g.strokePath (path, juce::PathStrokeType (geo.glowWidth, curved, rounded));
    }

    g.setColour (colour);
    // Graphite uses butt ends so the arc ends squarely inside its well; other finishes round them.
    g.strokePath (path, juce::PathStrokeType (geo.arcWidth, curved, f == 0 ? butt : rounded));

    if (f == 0 && size != KnobSize::small)
    {
        // Large and medium graphite knobs add a thin lighter core line along the arc.
        g.setColour (colour.interpolatedWith (white, 0.45f).withAlpha (0.8f));
        g.strokePath (path, juce::PathStrokeType (juce::jmax (0.3f * geo.arcWidth, 0.6f), curved, butt));
    }
}

void KnobPainter::drawPointer (juce::Graphics& g, const KnobGeometry& geo, juce::Point<float> c, float proportion,
                               const State& state) const
{
    const auto theta = arcStart + juce::jlimit (0.0f, 1.0f, proportion) * (arcEnd - arcStart);
    const auto pointerInk = state.disabled ? inks().disabled : inks().text;
    const auto e = geo.capRadius;
    // The pointer line runs between two fractions of the cap radius; for graphite that is 0.5 to
    // 0.88.
    const auto from = polar (c, geo.pointerFrom * e, theta);
    const auto to = polar (c, geo.pointerTo * e, theta);

    const auto disc = [&g] (juce::Point<float> centre, float diameter, Colour colour)
    {
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    };

    switch (static_cast<int> (finish))
    {
        case 0:
        {
            // Graphite's shadow line is 1 unit lower and 1 unit wider than the pointer.
            const Point<float> down{0.0f, 1.0f};
            g.setColour (black.withAlpha (0.45f));
            strokeLine (g, from + down, to + down, geo.pointerWidth + 1.0f);
            g.setColour (pointerInk);
            strokeLine (g, from, to, geo.pointerWidth);
            break;
        }

        case 1:
        {
            const auto colour = state.disabled ? inks().disabled : (state.down ? accent.brighter (0.2f) : inks().text);
            // The flat dot sits 2.4 dot radii inside the cap's edge and takes a brightened accent
            // while pressed.
            disc (polar (c, e - 2.4f * geo.dotRadius, theta), 2.0f * geo.dotRadius, colour);
            break;
        }

        case 3:
            // Glass's shadow is centred under the pointer and 1.6 units wider, so it shows as an
            // outline.
            g.setColour (black.withAlpha (0.45f));
            strokeLine (g, from, to, geo.pointerWidth + 1.6f);
            g.setColour (pointerInk);
            strokeLine (g, from, to, geo.pointerWidth);
            break;

        case 4:
            g.setColour (state.disabled ? inks().disabled : pearlPointer);
            strokeLine (g, from, to, geo.pointerWidth);
            break;

        case 5:
        {
            const auto k = geo.windowRadius;
            // Runs from just outside the window to 1 unit inside the arc's inner edge. It is kept
            // at least 1 unit long, from k + 1.5 to k + 2.5.
            const auto outer = juce::jmax (geo.arcRadius - geo.arcWidth / 2.0f - 1.0f, k + 2.5f);
            g.setColour (state.disabled ? inks().disabled : pearlPointer);
            strokeLine (g, polar (c, k + 1.5f, theta), polar (c, outer, theta), geo.pointerWidth);
            break;
        }

        case 2:
        default:
        {
            // Smoke and unknown finishes draw a dot riding on the arc, with a dark halo 0.6 units
            // lower and, on enabled large or medium knobs, an accent centre.
            const auto at = polar (c, geo.arcRadius, theta);
            disc (at + Point<float> (0.0f, 0.6f), 2.0f * geo.dotRadius + 2.0f, black.withAlpha (0.55f));
            disc (at, 2.0f * geo.dotRadius, pointerInk);

            if (!state.disabled && size != KnobSize::small)
                disc (at, 0.8f * geo.dotRadius, accent);
            break;
        }
    }
}

void KnobPainter::drawRim (juce::Graphics& g, const KnobGeometry& geo, juce::Point<float> c, const State& state) const
{
    // One unit of radius sits 2.5 outside the wider of the arc and track strokes. Example: large
    // graphite at diameter 160 gives 3.5 + 74.5 + 2.5 = 80.5.
    const auto ringRadius = juce::jmax (geo.arcWidth, geo.trackWidth) / 2.0f + geo.arcRadius + 2.5f;

    // The hover line traces the cap's edge and is brighter while pressed.
    if (state.over && !state.disabled)
    {
        g.setColour (white.withAlpha (state.down ? 0.18f : 0.1f));
        strokeCircle (g, c, geo.capRadius, 1.0f);
    }

    if (state.focus)
    {
        g.setColour (accent.withAlpha (0.7f));
        strokeCircle (g, c, ringRadius, 1.0f);
    }

    // The armed ring shares the focus ring's radius but is 2 units wide and drawn after it, so it
    // covers the focus ring when both are shown.
    if (state.armed)
    {
        g.setColour (armedRing);
        strokeCircle (g, c, ringRadius, 2.0f);
    }
}
} // namespace corvelkit
