#pragma once

#include <cstdint>
#include <vector>

namespace artgen
{
/** Encodes 8-bit RGB rows as a JPEG; progressive files load coarse-to-fine. */
std::vector<std::uint8_t> encodeJpeg (const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                                      bool progressive);

/** Encodes 8-bit pixels as a PNG: 1 channel gives grey, 3 RGB, 4 RGBA. */
std::vector<std::uint8_t> encodePng (const std::vector<std::uint8_t>& pixels, int width, int height, int channels);
} // namespace artgen
