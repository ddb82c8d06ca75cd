#pragma once
// Colour reduction for palettes of 16 or 256 entries, and the colour measure
// every comparison of a texture import uses: distances in OKLab.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tw::core::edit::teximport {

using Rgb = std::array<std::uint8_t, 3>;
using Lab = std::array<float, 3>;  // L, a, b

// sRGB to OKLab in single precision.
Lab oklab_from_srgb(Rgb colour);

// Squared Euclidean distance of two Lab values.
float lab_distance_squared(const Lab& a, const Lab& b);

// At most `k` colours for the list (one entry per opaque pixel, repeats
// included): the distinct colours in sorted order when there are no more than
// k, else a median cut refined by six k-means passes. k is at least 1.
std::vector<Rgb> quantise_colours(std::span<const Rgb> colours, std::size_t k);

}  // namespace tw::core::edit::teximport
