#pragma once

#include "Painting.h"

#include <cmath>

// Where things stand on the 960 x 600 design surface (design units), and the
// colours the artwork shares.
namespace artgen
{
// Design surface landmarks (design units): the scene spans y 40 … 544.
inline constexpr auto kSceneTop = 40.0f;
inline constexpr auto kShoreY = 470.0f;
inline constexpr auto kCentreX = 480.0f;
inline constexpr auto kGlowCoreY = 461.0f;

inline const Rgb kAccent{0.62f, 0.90f, 1.0f};
inline const Rgb kWhite{1.0f, 1.0f, 1.0f};

inline float gauss2 (float dx, float dy, float sx, float sy)
{
    return std::exp (-0.5f * (dx * dx / (sx * sx) + dy * dy / (sy * sy)));
}
} // namespace artgen
