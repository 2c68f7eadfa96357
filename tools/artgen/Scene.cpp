/*
 * Paints the night scene at a given scale in passes over one pixel grid: a procedural sky, two
 * star fields, mountain ridges drawn over the sky, a lake mirroring the land above the shore, and
 * a final pass of mist, glow and vignette. Work is done in design units and mapped to pixels by
 * the scale, so each pass samples the same picture at 1x or 2x. The sky and both star fields share
 * clearance and bandProfile, which keep marked areas dim and gather nebula and stars along a
 * tilted band. Every random value comes from a fixed seed.
 */
#include "Scene.h"

#include "Landmarks.h"

#include <algorithm>
#include <array>

namespace artgen
{
namespace
{
// The scene: night sky with a band of nebula, a valley whose mountains open on a
// lake, and a faint light on the water where the glow sprite blooms.
struct KeepDark
{
    // Centre and two radii in design units: light is cut to 15% inside inner and left alone beyond
    // outer.
    float x, y, inner, outer;
};

// Knob faces and the title: the nebula and the bright stars keep clear of them.
constexpr std::array<KeepDark, 4> kDarkAreas{{
    {168.0f, 318.0f, 70.0f, 150.0f},
    {792.0f, 318.0f, 70.0f, 150.0f},
    {168.0f, 484.0f, 30.0f, 80.0f},
    {792.0f, 484.0f, 30.0f, 80.0f},
}};

// Returns a product of factors, one per area plus the title ellipse, so overlapping areas
// multiply. Example: at the knob centre (168, 318) the other factors are all 1, so the result is
// exactly 0.15.
float clearance (float x, float y)
{
    auto keep = 1.0f;

    for (const auto& a : kDarkAreas)
    {
        const auto d = std::hypot (x - a.x, y - a.y);
        keep *= 0.15f + 0.85f * artgen::smoothstep (a.inner, a.outer, d);
    }

    // The title and its subtitle: an ellipse over design (280 … 680, 44 … 148).
    const auto e = std::hypot ((x - 480.0f) / 250.0f, (y - 96.0f) / 64.0f);
    // The title ellipse leaves 20% of the light where e ≤ 0.8 and all of it past e = 1.5.
    keep *= 0.2f + 0.8f * artgen::smoothstep (0.8f, 1.5f, e);
    return keep;
}

// The band of the galaxy crosses from the upper left to the lower right,
// below the title and through the column where the sparks rise.
float bandDistance (float x, float y)
{
    // Signed distance from the line through (ax, ay) and (bx, by): the cross product with the
    // direction, divided by its length. Noise then shifts it by up to ±23 units, so the band's
    // edges wander.
    const auto ax = -60.0f, ay = 150.0f, bx = 1020.0f, by = 470.0f;
    const auto dx = bx - ax, dy = by - ay;
    const auto length = std::hypot (dx, dy);
    const auto warp = 46.0f * (artgen::fbm (x / 170.0f, y / 170.0f, 71u, 4) - 0.5f);
    return ((x - ax) * (-dy) + (y - ay) * dx) / length + warp;
}

float bandProfile (float x, float y)
{
    const auto d = bandDistance (x, y);
    // A Gaussian across the band with a 62-unit deviation, equal to 1 where the warped distance is
    // zero.
    return std::exp (-d * d / (2.0f * 62.0f * 62.0f));
}

Rgb skyAt (float x, float y)
{
    // t runs from 0 at the scene top to 1 at the shore. The power 1.7 keeps the upper sky dark for
    // longer.
    const auto t = artgen::clamp01 ((y - kSceneTop) / (kShoreY - kSceneTop));
    auto c = artgen::mix (Rgb{0.008f, 0.010f, 0.024f}, Rgb{0.026f, 0.046f, 0.072f}, std::pow (t, 1.7f));

    // Light of the glow scattered in the air over the valley.
    c += Rgb{0.040f, 0.090f, 0.115f} * gauss2 (x - kCentreX, y - kGlowCoreY, 250.0f, 120.0f);
    c += Rgb{0.050f, 0.110f, 0.130f} * gauss2 (x - kCentreX, y - kGlowCoreY, 80.0f, 45.0f);

    const auto keep = clearance (x, y);
    const auto band = bandProfile (x, y);
    const auto cloud = artgen::fbm (x / 95.0f, y / 95.0f, 11u, 6);
    const auto detail = artgen::fbm (x / 28.0f, y / 28.0f, 23u, 5);
    const auto lanes = artgen::smoothstep (0.52f, 0.72f, artgen::fbm (x / 55.0f + 3.1f, y / 40.0f, 37u, 5));
    const auto hue = artgen::smoothstep (0.35f, 0.65f, artgen::fbm (x / 260.0f, y / 260.0f, 53u, 3));

    // Nebula appears only where the band and the cloud noise overlap. Dark lanes remove up to 75%
    // of it, most strongly at the band's centre.
    auto nebula = band * artgen::smoothstep (0.30f, 0.78f, cloud) * (0.55f + 0.9f * detail);
    nebula *= 1.0f - 0.75f * lanes * band;
    // Scaling hue by 0.65 stops the tint at 65% of the way toward the second colour.
    const auto tint = artgen::mix (Rgb{0.13f, 0.38f, 0.50f}, Rgb{0.27f, 0.16f, 0.44f}, hue * 0.65f);
    c += tint * (nebula * 0.95f * keep);

    // A soft haze of unresolved stars along the band.
    c += Rgb{0.040f, 0.052f, 0.075f} * (band * (0.5f + 0.6f * detail) * keep);

    // A little light pollution from the lake's far shore.
    c += Rgb{0.010f, 0.018f, 0.026f} * artgen::smoothstep (360.0f, 470.0f, y);
    return c;
}

struct Ridges
{
    // Each vector holds the y of a mountain line in design units, one entry per half design unit.
    std::vector<float> far, near;
};

// One entry per column of the 2x canvas: the top of each mountain line.
Ridges makeRidges (int columns)
{
    Ridges r{std::vector<float> ((size_t) columns), std::vector<float> ((size_t) columns)};
    // A fixed seed, so the trees and the ridges repeat from run to run.
    artgen::Random random (909);

    struct Tree
    {
        float x, h, w;
    };
    std::vector<Tree> trees;

    // Trees stand 2.5 to 7 units apart, and none within 170 units of the centre. The spacing and
    // size draws interleave, so changing any range shifts all later trees.
    for (float x = 0.0f; x < 960.0f; x += random.range (2.5f, 7.0f))
        if (std::abs (x - kCentreX) > 170.0f)
            trees.push_back ({x, random.range (5.0f, 15.0f), random.range (2.5f, 5.0f)});

    for (int i = 0; i < columns; ++i)
    {
        // Column i covers half a design unit and is centred at (i + 0.5) / 2, so column 0 sits at
        // x = 0.25.
        const auto x = ((float) i + 0.5f) * 0.5f;
        const auto dx = std::abs (x - kCentreX);

        // The far lift is zero for dx < 40 and rises to a noisy 20 … 54 units. A bowl term adds up
        // to 62 units at the edges, where dx = 480.
        const auto farLift =
            (20.0f + 34.0f * artgen::fbm (x / 105.0f, 0.5f, 101u, 5)) * artgen::smoothstep (40.0f, 170.0f, dx) +
            62.0f * std::pow (dx / 480.0f, 1.5f);
        r.far[(size_t) i] = kShoreY - farLift;

        // Near hills begin past dx = 130 and steepen beyond 160. At the edge, dx = 480, the steep
        // term alone gives 115 units.
        auto nearLift =
            (8.0f + 22.0f * artgen::fbm (x / 60.0f, 7.5f, 131u, 5)) * artgen::smoothstep (130.0f, 300.0f, dx) +
            115.0f * std::pow (std::fmax (0.0f, dx - 160.0f) / 320.0f, 1.7f);

        for (const auto& tree : trees)
        {
            const auto d = std::abs (x - tree.x);
            // A tree tapers linearly to its edges and fades in between dx 170 and 260. fmax means
            // a tree can only raise the line, never lower it.
            if (d < tree.w)
                nearLift = std::fmax (nearLift, nearLift * 0.92f + tree.h * (1.0f - d / tree.w) *
                                                                       artgen::smoothstep (170.0f, 260.0f, dx));
        }

        r.near[(size_t) i] = kShoreY - nearLift;
    }

    return r;
}

void addStars (Canvas& sky, float pixelsPerUnit)
{
    // A fixed seed. Every candidate makes the same six draws whether it is kept or not, so
    // rejections never shift later stars.
    artgen::Random random (20261216);
    const auto toPixels = [pixelsPerUnit] (float v) { return v * pixelsPerUnit; };

    // Temperatures 0 to 0.5 blend from the bluish colour to white, and 0.5 to 1 from white to the
    // warm one.
    auto starColour = [] (float temperature)
    {
        if (temperature < 0.5f)
            return artgen::mix (Rgb{0.72f, 0.86f, 1.0f}, kWhite, temperature * 2.0f);
        return artgen::mix (kWhite, Rgb{1.0f, 0.88f, 0.74f}, (temperature - 0.5f) * 2.0f);
    };

    // Rejection sampling: a candidate survives with probability 0.30 + 0.70 × band, so all
    // candidates on the band's centre line are kept and about 30% of those far from it. Only kept
    // stars count toward the 3400.
    for (int placed = 0; placed < 3400;)
    {
        const auto x = random.range (0.0f, 960.0f);
        const auto y = random.range (kSceneTop, kShoreY);
        const auto band = bandProfile (x, y);
        // The ninth power makes most stars faint. A magnitude above 0.25 needs a draw above
        // 0.25^(1/9) ≈ 0.857, so about one candidate in seven gets it.
        const auto magnitude = std::pow (random.next(), 9.0f);
        const auto faint = random.range (0.025f, 0.085f);
        const auto temperature = random.next();
        const auto accept = random.next();

        if (accept > 0.30f + 0.70f * band)
            continue;

        ++placed;
        // Also dims a tall patch above the centre, by up to 55% at (480, 260).
        const auto keep = clearance (x, y) * (1.0f - 0.55f * gauss2 (x - kCentreX, y - 260.0f, 60.0f, 120.0f));
        // Bright stars take the clearance as it is and dim ones its square root, so faint stars
        // fade less inside the dimmed areas.
        const auto brightness = (faint + 1.5f * magnitude) * (magnitude > 0.2f ? keep : std::sqrt (keep));
        const auto colour = starColour (temperature);
        const auto sigma = 0.42f + 0.55f * magnitude;

        // Canvas row 0 is design y 40, so y is shifted by the scene top before scaling.
        sky.splat (toPixels (x), toPixels (y - kSceneTop), toPixels (sigma), colour * (brightness * 0.9f));

        // Halos and spikes are drawn only for bright stars that lie outside the dimmed areas.
        if (magnitude > 0.25f && keep > 0.6f)
        {
            sky.splat (toPixels (x), toPixels (y - kSceneTop), toPixels (3.2f), colour * (brightness * 0.05f));

            // Faint four-way spikes on the few brightest.
            for (int s = 1; s <= 14; ++s)
            {
                // Each spike is 14 splats 0.7 units apart, fading by e^(−s/4).
                const auto fall = brightness * 0.10f * std::exp (-(float) s / 4.0f);
                for (const auto [ox, oy] : {std::pair{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}})
                    sky.splat (toPixels (x + ox * (float) s * 0.7f), toPixels (y - kSceneTop + oy * (float) s * 0.7f),
                               toPixels (0.35f), colour * fall);
            }
        }
    }
}

// A dense field of dim stars, thickest along the band, for depth.
void addDustOfStars (Canvas& sky, float pixelsPerUnit)
{
    // Its own seed and generator, so changes to addStars leave this field unchanged.
    artgen::Random random (77031);

    for (int placed = 0; placed < 9000;)
    {
        const auto x = random.range (0.0f, 960.0f);
        const auto y = random.range (kSceneTop, kShoreY);
        const auto band = bandProfile (x, y);
        const auto brightness = random.range (0.03f, 0.15f);
        const auto cool = random.next();

        // Kept with probability 0.15 + 0.85 × band. These stars are dimmed by only the square root
        // of the clearance.
        if (random.next() > 0.15f + 0.85f * band)
            continue;

        ++placed;
        const auto colour = artgen::mix (Rgb{0.75f, 0.86f, 1.0f}, kWhite, cool);
        sky.splat (x * pixelsPerUnit, (y - kSceneTop) * pixelsPerUnit, 0.38f * pixelsPerUnit,
                   colour * (brightness * std::sqrt (clearance (x, y))));
    }
}

} // namespace

// Returns the 960 × 504 design scene at scale pixels per unit. Stars are added before the sky is
// copied into land, so ridges cover them and the lake mirrors them.
Canvas renderScene (int scale)
{
    const auto width = 960 * scale;
    const auto height = 504 * scale;
    const auto unitsPerPixel = 1.0f / (float) scale;

    Canvas sky (width, height);

    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            sky.at (px, py) =
                skyAt (((float) px + 0.5f) * unitsPerPixel, kSceneTop + ((float) py + 0.5f) * unitsPerPixel);

    addDustOfStars (sky, (float) scale);
    addStars (sky, (float) scale);

    // width × 2 / scale is 1920 at any scale, which gives one ridge entry per half unit.
    const auto ridges = makeRidges (width * 2 / scale);
    auto ridgeAt = [&] (const std::vector<float>& line, float x)
    {
        // Doubling x gives its half-unit column. The clamp covers x values at or near 960.
        const auto i = std::clamp ((int) (x * 2.0f), 0, (int) line.size() - 1);
        return line[(size_t) i];
    };

    // Land above the shore: far mountains lit at their rims by the glow, near hills black.
    Canvas land = sky;

    for (int py = 0; py < height; ++py)
    {
        const auto y = kSceneTop + ((float) py + 0.5f) * unitsPerPixel;
        // Rows run in increasing y, so the first row at the shore ends the land pass.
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
                // The rim light falls by a factor of e every 3.5 units below the ridge top and is
                // strongest near the centre column.
                const auto depth = y - far;
                const auto lit = std::exp (-std::abs (x - kCentreX) / 190.0f);
                auto rock = Rgb{0.020f, 0.032f, 0.046f} * (0.8f + 0.4f * artgen::fbm (x / 14.0f, y / 9.0f, 211u, 4));
                rock += Rgb{0.11f, 0.22f, 0.26f} * (lit * std::exp (-depth / 3.5f));
                rock += Rgb{0.035f, 0.070f, 0.085f} * (artgen::smoothstep (430.0f, 470.0f, y) * lit);
                p = artgen::mix (p, rock, farCover);
            }

            // Drawn after the far mountains, so near hills cover them.
            if (nearCover > 0.0f)
            {
                const auto lit = std::exp (-std::abs (x - kCentreX) / 150.0f);
                auto hill = Rgb{0.006f, 0.008f, 0.012f} * (0.8f + 0.4f * artgen::fbm (x / 8.0f, y / 8.0f, 223u, 3));
                hill += Rgb{0.05f, 0.10f, 0.12f} * (lit * std::exp (-(y - near) / 1.6f));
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
            // The ripple amplitude grows with distance from the shore, so the reflection breaks up
            // more toward the bottom of the picture.
            const auto ripple = (artgen::valueNoise (x / 30.0f, y / 1.6f, 307u) - 0.5f) * (1.0f + depth * 0.12f);
            const auto mx = std::clamp (x + ripple * 6.0f, 0.0f, 959.9f);
            // A depth d below the shore reads from 1.15·d above it, less half a pixel, clamped to
            // the land rows. Example: at scale 2 and depth 10, my = 470 − 11.5 − 0.25 = 458.25,
            // which reads row 836.
            const auto my = std::clamp (kShoreY - depth * 1.15f - 0.5f * unitsPerPixel, kSceneTop, kShoreY - 0.01f);
            // Reading from land is consistent because this loop writes only rows at or below the
            // shore, while my always stays above it.
            const auto source = land.at ((int) (mx / unitsPerPixel), (int) ((my - kSceneTop) / unitsPerPixel));

            const auto sheen = 0.70f + 0.45f * artgen::valueNoise (x / 55.0f, y / 1.1f, 311u);
            auto water = source * (0.42f * sheen) + Rgb{0.004f, 0.007f, 0.011f};
            // A vertical streak on the centre column that widens with depth and fades by e every
            // 45 units.
            const auto streak = gauss2 ((x - kCentreX) / (1.0f + depth * 0.02f), 0.0f, 14.0f, 1.0f) *
                                std::exp (-depth / 45.0f) *
                                (0.55f + 0.9f * artgen::valueNoise (x / 9.0f, y / 0.9f, 313u));
            water += kAccent * (0.10f * streak);
            // A thin bright line right at the waterline, brightest near the centre.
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
            // The mist is a band with a 9-unit deviation, centred 3 units above the shore and
            // strongest near the centre column.
            const auto mist = gauss2 (0.0f, y - (kShoreY - 3.0f), 1.0f, 9.0f) *
                              (0.4f + 0.8f * artgen::fbm (x / 70.0f, y / 12.0f, 401u, 4));
            p += Rgb{0.028f, 0.055f, 0.066f} * (mist * (0.35f + 0.65f * std::exp (-std::abs (x - kCentreX) / 260.0f)));
            // A small bright core at the glow point, plus a wider accent halo around it.
            p += Rgb{0.55f, 0.85f, 1.0f} * (0.22f * gauss2 (x - kCentreX, y - kGlowCoreY, 6.0f, 4.0f));
            p += kAccent * (0.07f * gauss2 (x - kCentreX, y - kGlowCoreY, 26.0f, 14.0f));

            // Darkening grows with the squared elliptical distance from (480, 292) and is capped
            // at 35%.
            const auto vx = (x - 480.0f) / 560.0f;
            const auto vy = (y - 292.0f) / 420.0f;
            p = p * (1.0f - 0.35f * std::fmin (1.0f, vx * vx + vy * vy));
        }
    }

    return land;
}
} // namespace artgen
