/*
 * Implements the canvas operations, the deterministic noise the artwork is painted with, and the
 * final conversion to bytes. The noise is built in layers: hash mixes an integer, lattice turns a
 * grid point and seed into 0 … 1, valueNoise blends four lattice values, and fbm sums octaves of
 * it. toRgbBytes reuses lattice for its dither.
 */
#include "Painting.h"

#include <algorithm>

namespace artgen
{
void Canvas::splat (float cx, float cy, float sigma, Rgb colour)
{
    // The spot is cut off at 3.5 sigma, where the Gaussian is about 0.2% of its peak. The box is
    // clamped to the canvas, so a spot near an edge is clipped.
    const auto reach = sigma * 3.5f;
    const auto x0 = std::max (0, (int) std::floor (cx - reach));
    const auto x1 = std::min (width - 1, (int) std::ceil (cx + reach));
    const auto y0 = std::max (0, (int) std::floor (cy - reach));
    const auto y1 = std::min (height - 1, (int) std::ceil (cy + reach));
    const auto k = -0.5f / (sigma * sigma);

    for (int y = y0; y <= y1; ++y)
    {
        const auto dy = (float) y + 0.5f - cy;

        for (int x = x0; x <= x1; ++x)
        {
            const auto dx = (float) x + 0.5f - cx;
            at (x, y) += colour * std::exp ((dx * dx + dy * dy) * k);
        }
    }
}

Canvas Canvas::halved() const
{
    // Integer halving drops the last column or row when the width or height is odd.
    Canvas result (width / 2, height / 2);

    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            result.at (x, y) =
                (at (2 * x, 2 * y) + at (2 * x + 1, 2 * y) + at (2 * x, 2 * y + 1) + at (2 * x + 1, 2 * y + 1)) * 0.25f;

    return result;
}

std::uint32_t hash (std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float lattice (int x, int y, std::uint32_t seed)
{
    const auto h = hash ((std::uint32_t) x * 0x8da6b343u ^ hash ((std::uint32_t) y * 0xd8163841u ^ seed));
    // The low 24 bits are divided by 2^24 − 1, so the result spans 0 to 1 inclusive.
    return (float) (h & 0xffffff) / 16777215.0f;
}

float valueNoise (float x, float y, std::uint32_t seed, int periodY)
{
    const auto fx = std::floor (x);
    const auto fy = std::floor (y);
    const auto ix = (int) fx;
    auto iy = (int) fy;
    const auto tx = x - fx;
    const auto ty = y - fy;
    // The weights 3t² − 2t³ have zero slope at lattice points, so the surface shows no creases
    // along grid lines.
    const auto sx = tx * tx * (3.0f - 2.0f * tx);
    const auto sy = ty * ty * (3.0f - 2.0f * ty);

    // The double modulo corrects C++'s negative remainder. Example: with period 4, v = −1 gives
    // ((−1 % 4) + 4) % 4 = 3.
    auto wrap = [periodY] (int v) { return periodY > 0 ? ((v % periodY) + periodY) % periodY : v; };
    const auto y0 = wrap (iy);
    const auto y1 = wrap (iy + 1);

    const auto a = lattice (ix, y0, seed);
    const auto b = lattice (ix + 1, y0, seed);
    const auto c = lattice (ix, y1, seed);
    const auto d = lattice (ix + 1, y1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fbm (float x, float y, std::uint32_t seed, int octaves, int periodY)
{
    auto sum = 0.0f;
    auto amplitude = 0.5f;
    auto norm = 0.0f;

    for (int i = 0; i < octaves; ++i)
    {
        sum += valueNoise (x, y, seed + (std::uint32_t) i * 1013u, periodY) * amplitude;
        norm += amplitude;
        // Each octave doubles the frequency and halves the amplitude. The 17.3 shift in x keeps
        // octaves from lining up at the origin, and the y period doubles with the frequency so the
        // sum still tiles.
        x = x * 2.0f + 17.3f;
        y *= 2.0f;
        periodY *= 2;
        amplitude *= 0.5f;
    }

    return sum / norm;
}

std::vector<std::uint8_t> toRgbBytes (const Canvas& canvas, std::uint32_t ditherSeed)
{
    auto shoulder = [] (float v)
    {
        // Identity up to 0.85, then an exponential that approaches 1 and has slope 1 at the knee.
        // Example: v = 1.0 gives 0.85 + 0.15 × (1 − e⁻¹) ≈ 0.945.
        constexpr auto knee = 0.85f;
        if (v <= knee)
            return std::max (0.0f, v);
        return knee + (1.0f - knee) * (1.0f - std::exp (-(v - knee) / (1.0f - knee)));
    };

    std::vector<std::uint8_t> bytes ((size_t) canvas.width * (size_t) canvas.height * 3);
    auto* out = bytes.data();

    for (int y = 0; y < canvas.height; ++y)
    {
        for (int x = 0; x < canvas.width; ++x)
        {
            const auto p = canvas.at (x, y);
            // The dither spans ±0.5 of an 8-bit step and is fixed per pixel by the seed, so the
            // output repeats exactly.
            const auto dither = lattice (x, y, ditherSeed) - 0.5f;

            for (const auto v : {p.r, p.g, p.b})
                *out++ = (std::uint8_t) std::clamp ((int) std::floor (shoulder (v) * 255.0f + 0.5f + dither), 0, 255);
        }
    }

    return bytes;
}
} // namespace artgen
