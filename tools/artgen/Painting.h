#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace artgen
{
/** Light in display units: 1 is full white, more is clipped softly on output. */
struct Rgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;

    Rgb operator+ (Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator* (float k) const { return {r * k, g * k, b * k}; }
    Rgb operator* (Rgb o) const { return {r * o.r, g * o.g, b * o.b}; }
    Rgb& operator+= (Rgb o)
    {
        r += o.r;
        g += o.g;
        b += o.b;
        return *this;
    }
    float peak() const { return std::fmax (r, std::fmax (g, b)); }
};

inline Rgb mix (Rgb a, Rgb b, float t)
{
    return a * (1.0f - t) + b * t;
}

inline float clamp01 (float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

inline float smoothstep (float edge0, float edge1, float x)
{
    const auto t = clamp01 ((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

/** A floating-point picture; one sample per pixel, pixel centres at +0.5. */
struct Canvas
{
    Canvas (int w, int h)
        : width (w)
        , height (h)
        , pixels ((size_t) w * (size_t) h)
    {
    }

    Rgb& at (int x, int y) { return pixels[(size_t) y * (size_t) width + (size_t) x]; }
    Rgb at (int x, int y) const { return pixels[(size_t) y * (size_t) width + (size_t) x]; }

    /** Adds a round Gaussian spot of light centred at (cx, cy) in pixels. */
    void splat (float cx, float cy, float sigma, Rgb colour);

    /** The picture at half the size, each pixel the mean of four. */
    Canvas halved() const;

    int width, height;
    std::vector<Rgb> pixels;
};

/** Deterministic integer hash (a small avalanche mix). */
std::uint32_t hash (std::uint32_t x);

/** Hash of a lattice point to 0 … 1. */
float lattice (int x, int y, std::uint32_t seed);

/** Smooth value noise 0 … 1; with a period > 0 it tiles every `period` lattice steps in y. */
float valueNoise (float x, float y, std::uint32_t seed, int periodY = 0);

/** Fractal sum of value noise, 0 … 1 on average around 0.5. */
float fbm (float x, float y, std::uint32_t seed, int octaves, int periodY = 0);

/** A reproducible random sequence (xorshift), independent of the standard library. */
class Random
{
public:
    explicit Random (std::uint64_t seed)
        : state (seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }

    float next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (float) ((state >> 40) & 0xffffff) / 16777216.0f;
    }

    float range (float low, float high) { return low + (high - low) * next(); }

    /** Roughly normal, mean 0, deviation 1 (sum of four uniforms). */
    float normal() { return (next() + next() + next() + next() - 2.0f) * 1.7320508f; }

private:
    std::uint64_t state;
};

/** 8-bit RGB rows with a soft shoulder above 0.85 and a dither that hides banding. */
std::vector<std::uint8_t> toRgbBytes (const Canvas& canvas, std::uint32_t ditherSeed);
} // namespace artgen
