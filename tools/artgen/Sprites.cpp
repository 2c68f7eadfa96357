#include "Sprites.h"

#include "Landmarks.h"

#include <algorithm>

namespace artgen
{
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
            l += Rgb{0.75f, 0.95f, 1.0f} * (0.65f * gauss2 (dx, dy, 20.0f, 14.0f) * below);
            l += kAccent * (0.34f * gauss2 (dx, dy, 46.0f, 32.0f) * below);
            l += Rgb{0.40f, 0.62f, 0.95f} * (0.14f * gauss2 (dx, dy, 80.0f, 52.0f) * below);

            // A thin horizontal flare along the water line.
            l += Rgb{0.70f, 0.93f, 1.0f} * (0.45f * gauss2 (0.0f, dy, 1.0f, 1.3f) * std::exp (-std::abs (dx) / 38.0f));

            // Reflection: broken vertical streak under the shore.
            if (y > shore)
            {
                const auto depth = y - shore;
                const auto broken = 0.35f + 0.9f * artgen::valueNoise (x / 6.0f, y / 0.8f, 613u);
                l += kAccent *
                     (0.55f * gauss2 (dx, 0.0f, 9.0f + depth * 0.15f, 1.0f) * std::exp (-depth / 22.0f) * broken);
            }

            // Fade to nothing well inside the rectangle so no edge shows.
            const auto edge = artgen::smoothstep (0.0f, 28.0f, x) * artgen::smoothstep (0.0f, 28.0f, 220.0f - x) *
                              artgen::smoothstep (0.0f, 22.0f, y) * artgen::smoothstep (0.0f, 18.0f, 164.0f - y);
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
            const auto column = gauss2 (x - cx, 0.0f, spread, 1.0f) * artgen::smoothstep (0.0f, 0.18f, u) *
                                (1.0f - artgen::smoothstep (0.45f, 1.0f, u));
            const auto source =
                gauss2 (x - cx, bottom - 34.0f - y, 14.0f, 22.0f) * artgen::smoothstep (0.0f, 30.0f, bottom - y);
            light.at (px, py) = Rgb{0.30f, 0.62f, 0.78f} * (0.42f * column * (0.25f + 1.3f * flow * flow)) +
                                Rgb{0.45f, 0.80f, 0.95f} * (0.35f * source);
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
                                         : artgen::mix (Rgb{0.78f, 0.72f, 1.0f}, kWhite, 0.3f);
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

    // Sparks entering at the foot spill their halos past the rectangle; fade
    // every edge so the sprite never ends in a visible line over the scene.
    for (int py = 0; py < height; ++py)
    {
        for (int px = 0; px < width; ++px)
        {
            const auto x = ((float) px + 0.5f) * unitsPerPixel;
            const auto y = ((float) py + 0.5f) * unitsPerPixel;
            const auto fade = artgen::smoothstep (0.0f, 6.0f, x) * artgen::smoothstep (0.0f, 6.0f, 160.0f - x) *
                              artgen::smoothstep (0.0f, 6.0f, y) * artgen::smoothstep (0.0f, 16.0f, bottom - y);
            light.at (px, py) = light.at (px, py) * fade;
        }
    }

    return light;
}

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
            const auto a = std::clamp (
                (int) std::floor (artgen::clamp01 (peak) * 255.0f + 0.5f + artgen::lattice (x, y, ditherSeed) - 0.5f),
                0, 255);
            out.alpha[(size_t) y * (size_t) light.width + (size_t) x] = (std::uint8_t) a;
        }
    }

    out.colour = artgen::toRgbBytes (colour, ditherSeed + 1);
    return out;
}
} // namespace artgen
