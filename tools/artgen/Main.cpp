// Draws the editor's artwork: the night scene, the glow sprite, the six frames
// of the rising sparks, the maker's wordmark and the title outline. Every
// random choice comes from fixed seeds, so running it again gives the same
// bytes. Usage: nmbl_artgen <repository root> <output root> [--preview]
#include <juce_graphics/juce_graphics.h>

#include "Encoders.h"
#include "Painting.h"

#include <array>
#include <iostream>

using artgen::Canvas;
using artgen::Rgb;

namespace
{
// Design surface landmarks (design units): the scene spans y 40 … 544.
constexpr auto kSceneTop = 40.0f;
constexpr auto kShoreY = 470.0f;
constexpr auto kCentreX = 480.0f;
constexpr auto kGlowCoreY = 461.0f;

const Rgb kAccent { 0.62f, 0.90f, 1.0f };
const Rgb kWhite { 1.0f, 1.0f, 1.0f };

float gauss2 (float dx, float dy, float sx, float sy)
{
    return std::exp (-0.5f * (dx * dx / (sx * sx) + dy * dy / (sy * sy)));
}

//==============================================================================
// The scene: night sky with a band of nebula, a valley whose mountains open on a
// lake, and a faint light on the water where the glow sprite blooms.
struct KeepDark
{
    float x, y, inner, outer;
};

// Knob faces and the title: the nebula and the bright stars keep clear of them.
constexpr std::array<KeepDark, 5> kDarkAreas { {
    { 168.0f, 318.0f, 70.0f, 150.0f },
    { 792.0f, 318.0f, 70.0f, 150.0f },
    { 168.0f, 484.0f, 30.0f, 80.0f },
    { 792.0f, 484.0f, 30.0f, 80.0f },
    { 480.0f, 92.0f, 0.0f, 0.0f }, // ellipse, handled separately
} };

float clearance (float x, float y)
{
    auto keep = 1.0f;

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& a = kDarkAreas[i];
        const auto d = std::hypot (x - a.x, y - a.y);
        keep *= 0.15f + 0.85f * artgen::smoothstep (a.inner, a.outer, d);
    }

    // The title and its subtitle: an ellipse over design (280 … 680, 44 … 148).
    const auto e = std::hypot ((x - 480.0f) / 250.0f, (y - 96.0f) / 64.0f);
    keep *= 0.2f + 0.8f * artgen::smoothstep (0.8f, 1.5f, e);
    return keep;
}

// The band of the galaxy crosses from the upper left to the lower right,
// below the title and through the column where the sparks rise.
float bandDistance (float x, float y)
{
    const auto ax = -60.0f, ay = 150.0f, bx = 1020.0f, by = 470.0f;
    const auto dx = bx - ax, dy = by - ay;
    const auto length = std::hypot (dx, dy);
    const auto warp = 46.0f * (artgen::fbm (x / 170.0f, y / 170.0f, 71u, 4) - 0.5f);
    return ((x - ax) * (-dy) + (y - ay) * dx) / length + warp;
}

float bandProfile (float x, float y)
{
    const auto d = bandDistance (x, y);
    return std::exp (-d * d / (2.0f * 62.0f * 62.0f));
}

Rgb skyAt (float x, float y)
{
    const auto t = artgen::clamp01 ((y - kSceneTop) / (kShoreY - kSceneTop));
    auto c = artgen::mix (Rgb { 0.008f, 0.010f, 0.024f }, Rgb { 0.026f, 0.046f, 0.072f }, std::pow (t, 1.7f));

    // Light of the glow scattered in the air over the valley.
    c += Rgb { 0.040f, 0.090f, 0.115f } * gauss2 (x - kCentreX, y - kGlowCoreY, 250.0f, 120.0f);
    c += Rgb { 0.050f, 0.110f, 0.130f } * gauss2 (x - kCentreX, y - kGlowCoreY, 80.0f, 45.0f);

    const auto keep = clearance (x, y);
    const auto band = bandProfile (x, y);
    const auto cloud = artgen::fbm (x / 95.0f, y / 95.0f, 11u, 6);
    const auto detail = artgen::fbm (x / 28.0f, y / 28.0f, 23u, 5);
    const auto lanes = artgen::smoothstep (0.52f, 0.72f, artgen::fbm (x / 55.0f + 3.1f, y / 40.0f, 37u, 5));
    const auto hue = artgen::smoothstep (0.35f, 0.65f, artgen::fbm (x / 260.0f, y / 260.0f, 53u, 3));

    auto nebula = band * artgen::smoothstep (0.30f, 0.78f, cloud) * (0.55f + 0.9f * detail);
    nebula *= 1.0f - 0.75f * lanes * band;
    const auto tint = artgen::mix (Rgb { 0.13f, 0.38f, 0.50f }, Rgb { 0.27f, 0.16f, 0.44f }, hue * 0.65f);
    c += tint * (nebula * 0.95f * keep);

    // A soft haze of unresolved stars along the band.
    c += Rgb { 0.040f, 0.052f, 0.075f } * (band * (0.5f + 0.6f * detail) * keep);

    // A little light pollution from the lake's far shore.
    c += Rgb { 0.010f, 0.018f, 0.026f } * artgen::smoothstep (360.0f, 470.0f, y);
    return c;
}

struct Ridges
{
    std::vector<float> far, near;
};

// One entry per column of the 2x canvas: the top of each mountain line.
Ridges makeRidges (int columns)
{
    Ridges r { std::vector<float> ((size_t) columns), std::vector<float> ((size_t) columns) };
    artgen::Random random (909);

    struct Tree { float x, h, w; };
    std::vector<Tree> trees;

    for (float x = 0.0f; x < 960.0f; x += random.range (2.5f, 7.0f))
        if (std::abs (x - kCentreX) > 170.0f)
            trees.push_back ({ x, random.range (5.0f, 15.0f), random.range (2.5f, 5.0f) });

    for (int i = 0; i < columns; ++i)
    {
        const auto x = ((float) i + 0.5f) * 0.5f;
        const auto dx = std::abs (x - kCentreX);

        const auto farLift = (20.0f + 34.0f * artgen::fbm (x / 105.0f, 0.5f, 101u, 5)) * artgen::smoothstep (40.0f, 170.0f, dx)
                             + 62.0f * std::pow (dx / 480.0f, 1.5f);
        r.far[(size_t) i] = kShoreY - farLift;

        auto nearLift = (8.0f + 22.0f * artgen::fbm (x / 60.0f, 7.5f, 131u, 5)) * artgen::smoothstep (130.0f, 300.0f, dx)
                        + 115.0f * std::pow (std::fmax (0.0f, dx - 160.0f) / 320.0f, 1.7f);

        for (const auto& tree : trees)
        {
            const auto d = std::abs (x - tree.x);
            if (d < tree.w)
                nearLift = std::fmax (nearLift, nearLift * 0.92f + tree.h * (1.0f - d / tree.w) * artgen::smoothstep (170.0f, 260.0f, dx));
        }

        r.near[(size_t) i] = kShoreY - nearLift;
    }

    return r;
}

void addStars (Canvas& sky, float pixelsPerUnit)
{
    artgen::Random random (20261216);
    const auto toPixels = [pixelsPerUnit] (float v) { return v * pixelsPerUnit; };

    auto starColour = [] (float temperature)
    {
        if (temperature < 0.5f)
            return artgen::mix (Rgb { 0.72f, 0.86f, 1.0f }, kWhite, temperature * 2.0f);
        return artgen::mix (kWhite, Rgb { 1.0f, 0.88f, 0.74f }, (temperature - 0.5f) * 2.0f);
    };

    for (int placed = 0; placed < 3400;)
    {
        const auto x = random.range (0.0f, 960.0f);
        const auto y = random.range (kSceneTop, kShoreY);
        const auto band = bandProfile (x, y);
        const auto magnitude = std::pow (random.next(), 9.0f);
        const auto faint = random.range (0.025f, 0.085f);
        const auto temperature = random.next();
        const auto accept = random.next();

        if (accept > 0.30f + 0.70f * band)
            continue;

        ++placed;
        const auto keep = clearance (x, y) * (1.0f - 0.55f * gauss2 (x - kCentreX, y - 260.0f, 60.0f, 120.0f));
        const auto brightness = (faint + 1.5f * magnitude) * (magnitude > 0.2f ? keep : std::sqrt (keep));
        const auto colour = starColour (temperature);
        const auto sigma = 0.42f + 0.55f * magnitude;

        sky.splat (toPixels (x), toPixels (y - kSceneTop), toPixels (sigma), colour * (brightness * 0.9f));

        if (magnitude > 0.25f && keep > 0.6f)
        {
            sky.splat (toPixels (x), toPixels (y - kSceneTop), toPixels (3.2f), colour * (brightness * 0.05f));

            // Faint four-way spikes on the few brightest.
            for (int s = 1; s <= 14; ++s)
            {
                const auto fall = brightness * 0.10f * std::exp (-(float) s / 4.0f);
                for (const auto [ox, oy] : { std::pair { 1.0f, 0.0f }, { -1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.0f, -1.0f } })
                    sky.splat (toPixels (x + ox * (float) s * 0.7f), toPixels (y - kSceneTop + oy * (float) s * 0.7f),
                               toPixels (0.35f), colour * fall);
            }
        }
    }
}

// A dense field of dim stars, thickest along the band, for depth.
void addDustOfStars (Canvas& sky, float pixelsPerUnit)
{
    artgen::Random random (77031);

    for (int placed = 0; placed < 9000;)
    {
        const auto x = random.range (0.0f, 960.0f);
        const auto y = random.range (kSceneTop, kShoreY);
        const auto band = bandProfile (x, y);
        const auto brightness = random.range (0.03f, 0.15f);
        const auto cool = random.next();

        if (random.next() > 0.15f + 0.85f * band)
            continue;

        ++placed;
        const auto colour = artgen::mix (Rgb { 0.75f, 0.86f, 1.0f }, kWhite, cool);
        sky.splat (x * pixelsPerUnit, (y - kSceneTop) * pixelsPerUnit, 0.38f * pixelsPerUnit,
                   colour * (brightness * std::sqrt (clearance (x, y))));
    }
}

Canvas renderScene (int scale)
{
    const auto width = 960 * scale;
    const auto height = 504 * scale;
    const auto unitsPerPixel = 1.0f / (float) scale;

    Canvas sky (width, height);

    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            sky.at (px, py) = skyAt (((float) px + 0.5f) * unitsPerPixel, kSceneTop + ((float) py + 0.5f) * unitsPerPixel);

    addDustOfStars (sky, (float) scale);
    addStars (sky, (float) scale);

    const auto ridges = makeRidges (width * 2 / scale);
    auto ridgeAt = [&] (const std::vector<float>& line, float x)
    {
        const auto i = std::clamp ((int) (x * 2.0f), 0, (int) line.size() - 1);
        return line[(size_t) i];
    };

    // Land above the shore: far mountains lit at their rims by the glow, near hills black.
    Canvas land = sky;

    for (int py = 0; py < height; ++py)
    {
        const auto y = kSceneTop + ((float) py + 0.5f) * unitsPerPixel;
        if (y >= kShoreY)
            break;

        for (int px = 0; px < width; ++px)
        {
            const auto x = ((float) px + 0.5f) * unitsPerPixel;
            const auto far = ridgeAt (ridges.far, x);
            const auto near = ridgeAt (ridges.near, x);
            auto& p = land.at (px, py);

            // Coverage over one pixel gives smooth ridge edges.
            const auto farCover = artgen::clamp01 ((y - far) / unitsPerPixel + 0.5f);
            const auto nearCover = artgen::clamp01 ((y - near) / unitsPerPixel + 0.5f);

            if (farCover > 0.0f)
            {
                const auto depth = y - far;
                const auto lit = std::exp (-std::abs (x - kCentreX) / 190.0f);
                auto rock = Rgb { 0.020f, 0.032f, 0.046f } * (0.8f + 0.4f * artgen::fbm (x / 14.0f, y / 9.0f, 211u, 4));
                rock += Rgb { 0.11f, 0.22f, 0.26f } * (lit * std::exp (-depth / 3.5f));
                rock += Rgb { 0.035f, 0.070f, 0.085f } * (artgen::smoothstep (430.0f, 470.0f, y) * lit);
                p = artgen::mix (p, rock, farCover);
            }

            if (nearCover > 0.0f)
            {
                const auto lit = std::exp (-std::abs (x - kCentreX) / 150.0f);
                auto hill = Rgb { 0.006f, 0.008f, 0.012f } * (0.8f + 0.4f * artgen::fbm (x / 8.0f, y / 8.0f, 223u, 3));
                hill += Rgb { 0.05f, 0.10f, 0.12f } * (lit * std::exp (-(y - near) / 1.6f));
                p = artgen::mix (p, hill, nearCover);
            }
        }
    }

    // The lake mirrors the land, broken by ripples, with the glow's light on it.
    for (int py = 0; py < height; ++py)
    {
        const auto y = kSceneTop + ((float) py + 0.5f) * unitsPerPixel;
        if (y < kShoreY)
            continue;

        const auto depth = y - kShoreY;
        for (int px = 0; px < width; ++px)
        {
            const auto x = ((float) px + 0.5f) * unitsPerPixel;
            const auto ripple = (artgen::valueNoise (x / 30.0f, y / 1.6f, 307u) - 0.5f) * (1.0f + depth * 0.12f);
            const auto mx = std::clamp (x + ripple * 6.0f, 0.0f, 959.9f);
            const auto my = std::clamp (kShoreY - depth * 1.15f - 0.5f * unitsPerPixel, kSceneTop, kShoreY - 0.01f);
            const auto source = land.at ((int) (mx / unitsPerPixel), (int) ((my - kSceneTop) / unitsPerPixel));

            const auto sheen = 0.70f + 0.45f * artgen::valueNoise (x / 55.0f, y / 1.1f, 311u);
            auto water = source * (0.42f * sheen) + Rgb { 0.004f, 0.007f, 0.011f };
            const auto streak = gauss2 ((x - kCentreX) / (1.0f + depth * 0.02f), 0.0f, 14.0f, 1.0f)
                                * std::exp (-depth / 45.0f) * (0.55f + 0.9f * artgen::valueNoise (x / 9.0f, y / 0.9f, 313u));
            water += kAccent * (0.10f * streak);
            water += kAccent * (0.10f * std::exp (-depth / 1.2f) * std::exp (-std::abs (x - kCentreX) / 120.0f));
            land.at (px, py) = water;
        }
    }

    // Mist on the water, the glow's resting light and a slight vignette.
    for (int py = 0; py < height; ++py)
    {
        const auto y = kSceneTop + ((float) py + 0.5f) * unitsPerPixel;
        for (int px = 0; px < width; ++px)
        {
            const auto x = ((float) px + 0.5f) * unitsPerPixel;
            auto& p = land.at (px, py);
            const auto mist = gauss2 (0.0f, y - (kShoreY - 3.0f), 1.0f, 9.0f) * (0.4f + 0.8f * artgen::fbm (x / 70.0f, y / 12.0f, 401u, 4));
            p += Rgb { 0.028f, 0.055f, 0.066f } * (mist * (0.35f + 0.65f * std::exp (-std::abs (x - kCentreX) / 260.0f)));
            p += Rgb { 0.55f, 0.85f, 1.0f } * (0.22f * gauss2 (x - kCentreX, y - kGlowCoreY, 6.0f, 4.0f));
            p += kAccent * (0.07f * gauss2 (x - kCentreX, y - kGlowCoreY, 26.0f, 14.0f));

            const auto vx = (x - 480.0f) / 560.0f;
            const auto vy = (y - 292.0f) / 420.0f;
            p = p * (1.0f - 0.35f * std::fmin (1.0f, vx * vx + vy * vy));
        }
    }

    return land;
}

//==============================================================================
// Sprites: light on black, turned into a colour picture and a grey mask on output.

// The glow: a bloom on the water line with a flare and its reflection.
Canvas renderGlow (int scale)
{
    const auto width = 220 * scale;
    const auto height = 164 * scale;
    const auto unitsPerPixel = 1.0f / (float) scale;
    const auto cx = kCentreX - 370.0f;
    const auto cy = kGlowCoreY - 366.0f;
    const auto shore = kShoreY - 366.0f;
    Canvas light (width, height);

    for (int py = 0; py < height; ++py)
    {
        for (int px = 0; px < width; ++px)
        {
            const auto x = ((float) px + 0.5f) * unitsPerPixel;
            const auto y = ((float) py + 0.5f) * unitsPerPixel;
            const auto dx = x - cx;
            const auto dy = y - cy;
            const auto below = y > shore ? 0.55f : 1.0f;

            Rgb l;
            l += kWhite * (1.4f * gauss2 (dx, dy, 7.0f, 5.0f));
            l += Rgb { 0.75f, 0.95f, 1.0f } * (0.65f * gauss2 (dx, dy, 20.0f, 14.0f) * below);
            l += kAccent * (0.34f * gauss2 (dx, dy, 46.0f, 32.0f) * below);
            l += Rgb { 0.40f, 0.62f, 0.95f } * (0.14f * gauss2 (dx, dy, 80.0f, 52.0f) * below);

            // A thin horizontal flare along the water line.
            l += Rgb { 0.70f, 0.93f, 1.0f } * (0.45f * gauss2 (0.0f, dy, 1.0f, 1.3f) * std::exp (-std::abs (dx) / 38.0f));

            // Reflection: broken vertical streak under the shore.
            if (y > shore)
            {
                const auto depth = y - shore;
                const auto broken = 0.35f + 0.9f * artgen::valueNoise (x / 6.0f, y / 0.8f, 613u);
                l += kAccent * (0.55f * gauss2 (dx, 0.0f, 9.0f + depth * 0.15f, 1.0f) * std::exp (-depth / 22.0f) * broken);
            }

            // Fade to nothing well inside the rectangle so no edge shows.
            const auto edge = artgen::smoothstep (0.0f, 28.0f, x) * artgen::smoothstep (0.0f, 28.0f, 220.0f - x)
                              * artgen::smoothstep (0.0f, 22.0f, y) * artgen::smoothstep (0.0f, 18.0f, 164.0f - y);
            light.at (px, py) = l * edge;
        }
    }

    return light;
}

// One frame of the rising sparks. Sparks travel in lanes; each lane repeats
// every `period` units and moves one period over the six frames, so the
// loop closes on itself.
Canvas renderRise (int scale, int frame)
{
    const auto width = 160 * scale;
    const auto height = 216 * scale;
    const auto unitsPerPixel = 1.0f / (float) scale;
    const auto pixels = (float) scale;
    const auto t = (float) frame / 6.0f;
    constexpr auto cx = 80.0f;
    constexpr auto bottom = 216.0f;
    Canvas light (width, height);

    // A faint column of rising air: noise that tiles vertically and scrolls one tile per loop.
    for (int py = 0; py < height; ++py)
    {
        for (int px = 0; px < width; ++px)
        {
            const auto x = ((float) px + 0.5f) * unitsPerPixel;
            const auto y = ((float) py + 0.5f) * unitsPerPixel;
            const auto u = (bottom - y) / bottom;
            const auto spread = 9.0f + 30.0f * u;
            const auto flow = artgen::fbm ((x - cx) / 9.0f, (y + t * 108.0f) / 18.0f, 707u, 3, 12);
            const auto column = gauss2 (x - cx, 0.0f, spread, 1.0f) * artgen::smoothstep (0.0f, 0.18f, u)
                                * (1.0f - artgen::smoothstep (0.45f, 1.0f, u));
            const auto source = gauss2 (x - cx, bottom - 34.0f - y, 14.0f, 22.0f) * artgen::smoothstep (0.0f, 30.0f, bottom - y);
            light.at (px, py) = Rgb { 0.30f, 0.62f, 0.78f } * (0.42f * column * (0.25f + 1.3f * flow * flow))
                                + Rgb { 0.45f, 0.80f, 0.95f } * (0.35f * source);
        }
    }

    artgen::Random random (4242);

    for (int lane = 0; lane < 36; ++lane)
    {
        const auto period = random.range (46.0f, 84.0f);
        const auto phase = random.next();
        const auto side = random.normal() * 0.42f;
        const auto swayRate = random.range (0.025f, 0.06f);
        const auto swayPhase = random.range (0.0f, 6.2832f);
        const auto size = random.range (0.55f, 1.25f);
        const auto tone = random.next();
        const auto twinkleTurns = 1 + (int) (random.next() * 2.0f);
        const auto twinklePhase = random.range (0.0f, 6.2832f);

        const auto colour = tone < 0.72f ? artgen::mix (kAccent, kWhite, tone / 0.72f * 0.7f)
                                         : artgen::mix (Rgb { 0.78f, 0.72f, 1.0f }, kWhite, 0.3f);
        const auto twinkle = 0.65f + 0.35f * std::sin (6.2832f * t * (float) twinkleTurns + twinklePhase);

        auto xAt = [&] (float y)
        {
            const auto u = artgen::clamp01 ((bottom - y) / bottom);
            const auto spread = 6.0f + 44.0f * std::pow (u, 0.85f);
            return cx + spread * (side + 0.22f * std::sin (y * swayRate + swayPhase));
        };

        for (auto y = bottom + 12.0f - phase * period - t * period; y > -10.0f; y -= period)
        {
            const auto u = (bottom - y) / bottom;
            const auto envelope = artgen::smoothstep (-0.02f, 0.16f, u) * (1.0f - artgen::smoothstep (0.45f, 0.98f, u));
            if (envelope <= 0.0f)
                continue;

            const auto x = xAt (y);
            const auto edge = artgen::smoothstep (4.0f, 22.0f, x) * artgen::smoothstep (4.0f, 22.0f, 160.0f - x);
            const auto brightness = envelope * edge * twinkle * (0.55f + 0.6f * size);

            light.splat (x * pixels, y * pixels, 0.6f * size * pixels, kWhite * (1.3f * brightness));
            light.splat (x * pixels, y * pixels, 3.0f * size * pixels, colour * (0.30f * brightness));
            light.splat (x * pixels, y * pixels, 7.0f * size * pixels, colour * (0.05f * brightness));

            // A short trail below each spark from its climb.
            for (int s = 1; s <= 16; ++s)
            {
                const auto ty = y + (float) s * 1.0f;
                light.splat (xAt (ty) * pixels, ty * pixels, 0.5f * size * pixels,
                             colour * (0.42f * brightness * std::exp (-(float) s / 5.0f)));
            }
        }
    }

    return light;
}

struct SpriteBytes
{
    std::vector<std::uint8_t> colour, alpha;
};

// Alpha is the light's peak; the colour is the light divided by it, so that
// drawing the sprite over a dark scene adds about that light.
SpriteBytes splitSprite (const Canvas& light, std::uint32_t ditherSeed)
{
    Canvas colour (light.width, light.height);
    SpriteBytes out;
    out.alpha.resize ((size_t) light.width * (size_t) light.height);

    for (int y = 0; y < light.height; ++y)
    {
        for (int x = 0; x < light.width; ++x)
        {
            const auto l = light.at (x, y);
            const auto peak = l.peak();
            colour.at (x, y) = peak > 1.0e-4f ? l * (1.0f / peak) : kAccent;
            const auto a = std::clamp ((int) std::floor (artgen::clamp01 (peak) * 255.0f + 0.5f + artgen::lattice (x, y, ditherSeed) - 0.5f), 0, 255);
            out.alpha[(size_t) y * (size_t) light.width + (size_t) x] = (std::uint8_t) a;
        }
    }

    out.colour = artgen::toRgbBytes (colour, ditherSeed + 1);
    return out;
}

//==============================================================================
// Lettering from the DM Sans outlines.

juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// The word's outline fitted into `box`: the cap height fills the box's height,
// and the letter spacing is chosen so that the ink fills its width.
juce::Path fitWord (juce::Typeface::Ptr typeface, const juce::String& word, juce::Rectangle<float> box)
{
    auto outline = [&] (float tracking)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typeface).withHeight (100.0f).withExtraKerningFactor (tracking), word, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    };

    const auto inkHeight = outline (0.0f).getBounds().getHeight();
    auto low = -0.1f, high = 1.5f;

    for (int i = 0; i < 60; ++i)
    {
        const auto mid = 0.5f * (low + high);
        const auto width = outline (mid).getBounds().getWidth() * box.getHeight() / inkHeight;
        (width < box.getWidth() ? low : high) = mid;
    }

    auto path = outline (0.5f * (low + high));
    const auto bounds = path.getBounds();
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                             .scaled (box.getWidth() / bounds.getWidth(), box.getHeight() / bounds.getHeight())
                             .translated (box.getX(), box.getY()));
    return path;
}

juce::String number (float v)
{
    auto text = juce::String (std::round (v * 100.0f) / 100.0f, 2);
    while (text.contains (".") && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text == "-0" ? juce::String ("0") : text;
}

// SVG path data with absolute M, L, C and Z only; quadratic segments become cubics.
juce::String svgPathData (const juce::Path& path)
{
    juce::StringArray parts;
    juce::Path::Iterator it (path);
    auto lastX = 0.0f, lastY = 0.0f;

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                parts.add ("M" + number (it.x1) + " " + number (it.y1));
                lastX = it.x1; lastY = it.y1;
                break;
            case juce::Path::Iterator::lineTo:
                parts.add ("L" + number (it.x1) + " " + number (it.y1));
                lastX = it.x1; lastY = it.y1;
                break;
            case juce::Path::Iterator::quadraticTo:
            {
                const auto c1x = lastX + (it.x1 - lastX) * 2.0f / 3.0f;
                const auto c1y = lastY + (it.y1 - lastY) * 2.0f / 3.0f;
                const auto c2x = it.x2 + (it.x1 - it.x2) * 2.0f / 3.0f;
                const auto c2y = it.y2 + (it.y1 - it.y2) * 2.0f / 3.0f;
                parts.add ("C" + number (c1x) + " " + number (c1y) + " " + number (c2x) + " " + number (c2y) + " "
                           + number (it.x2) + " " + number (it.y2));
                lastX = it.x2; lastY = it.y2;
                break;
            }
            case juce::Path::Iterator::cubicTo:
                parts.add ("C" + number (it.x1) + " " + number (it.y1) + " " + number (it.x2) + " " + number (it.y2) + " "
                           + number (it.x3) + " " + number (it.y3));
                lastX = it.x3; lastY = it.y3;
                break;
            case juce::Path::Iterator::closePath:
                parts.add ("Z");
                break;
        }
    }

    return parts.joinIntoString (" ");
}

juce::String titleHeader (const juce::String& data)
{
    juce::String text;
    text << "// Generated by tools/artgen from the DM Sans Bold outlines; run the generator\n"
         << "// again instead of editing this file.\n"
         << "#pragma once\n\n"
         << "namespace motion\n{\n"
         << "/** The title \"NIMBREL\" as SVG path data in logo units (x 56 ... 304, y 21 ... 60). */\n"
         << "inline constexpr const char* titleOutline =\n";

    auto rest = data;
    while (rest.isNotEmpty())
    {
        auto cut = juce::jmin (rest.length(), 96);
        if (cut < rest.length())
            cut = rest.substring (0, cut).lastIndexOfChar (' ') + 1;
        text << "    \"" << rest.substring (0, cut) << "\"" << (cut >= rest.length() ? ";\n" : "\n");
        rest = rest.substring (cut);
    }

    text << "} // namespace motion\n";
    return text;
}

std::vector<std::uint8_t> renderWordmark (juce::Typeface::Ptr bold)
{
    constexpr int width = 987, height = 101;
    const auto path = fitWord (bold, "TOLLMERE", { 1.0f, 1.0f, 985.0f, 99.0f });
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }

    std::vector<std::uint8_t> rgba ((size_t) width * height * 4);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            auto* p = rgba.data() + ((size_t) y * width + (size_t) x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = pixels.getPixelColour (x, y).getAlpha();
        }
    }

    return rgba;
}

//==============================================================================
bool write (const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();
    if (file.replaceWithData (bytes.data(), bytes.size()))
        return true;
    std::cerr << "cannot write " << file.getFullPathName() << "\n";
    return false;
}

// A look at the artwork as the editor composes it, for people only.
void writePreview (const juce::File& file, const Canvas& scene, const Canvas& glow, const Canvas& rise)
{
    Canvas page (960, 600);
    auto over = [&] (const Canvas& light, int ox, int oy)
    {
        for (int y = 0; y < light.height; ++y)
            for (int x = 0; x < light.width; ++x)
            {
                const auto l = light.at (x, y);
                const auto a = artgen::clamp01 (l.peak());
                const auto c = a > 1.0e-4f ? l * (1.0f / l.peak()) : Rgb {};
                auto& p = page.at (ox + x, oy + y);
                p = p * (1.0f - a) + c * a;
            }
    };

    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            page.at (x, y + 40) = scene.at (x, y);

    over (glow, 370, 366);
    over (rise, 400, 150);
    write (file, artgen::encodePng (artgen::toRgbBytes (page, 1u), 960, 600, 3));
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << "usage: nmbl_artgen <repository root> <output root> [--preview]\n";
        return 2;
    }

    const juce::File repository (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto resources = output.getChildFile ("resources");
    auto ok = true;

    const auto bold = loadTypeface (repository.getChildFile ("resources/DMSans-Bold.ttf"));
    if (bold == nullptr)
    {
        std::cerr << "cannot load resources/DMSans-Bold.ttf\n";
        return 1;
    }

    const auto scene2x = renderScene (2);
    const auto scene1x = scene2x.halved();
    ok &= write (resources.getChildFile ("scene@2x.jpg"), artgen::encodeJpeg (artgen::toRgbBytes (scene2x, 2u), 1920, 1008, 88, true));
    ok &= write (resources.getChildFile ("scene@1x.jpg"), artgen::encodeJpeg (artgen::toRgbBytes (scene1x, 1u), 960, 504, 90, true));

    auto writeSprite = [&] (const juce::String& name, const Canvas& light2x, std::uint32_t seed)
    {
        const auto light1x = light2x.halved();
        for (const auto& [light, tag] : { std::pair { &light1x, "1x" }, { &light2x, "2x" } })
        {
            const auto bytes = splitSprite (*light, seed);
            ok &= write (resources.getChildFile (name + "@" + tag + ".jpg"),
                         artgen::encodeJpeg (bytes.colour, light->width, light->height, 92, false));
            ok &= write (resources.getChildFile (name + "-alpha@" + tag + ".png"),
                         artgen::encodePng (bytes.alpha, light->width, light->height, 1));
        }
    };

    const auto glow2x = renderGlow (2);
    writeSprite ("glow", glow2x, 31u);

    std::vector<Canvas> rises;
    for (int frame = 0; frame < 6; ++frame)
    {
        rises.push_back (renderRise (2, frame));
        writeSprite ("rise-" + juce::String (frame), rises.back(), 41u + (std::uint32_t) frame);
    }

    ok &= write (resources.getChildFile ("tollmere-wordmark-white.png"), artgen::encodePng (renderWordmark (bold), 987, 101, 4));

    const auto title = fitWord (bold, "NIMBREL", { 56.0f, 21.0f, 248.0f, 39.0f });
    const auto header = titleHeader (svgPathData (title));
    output.getChildFile ("editor").createDirectory();
    ok &= output.getChildFile ("editor/TitleOutline.h").replaceWithText (header, false, false, "\n");

    if (argc > 3 && juce::String (argv[3]) == "--preview")
        writePreview (output.getChildFile ("artwork-preview.png"), scene1x, glow2x.halved(), rises.front().halved());

    return ok ? 0 : 1;
}
