#pragma once
// The ripple map: a 256 x 256 tiling texture of wave slopes, heights and a
// caustic web, with its eight smaller levels down to 1 x 1, the same on
// every run. It costs 160 waves x 65536 texels of sines and cosines, so the
// program builds it once and keeps it (`ripple_map`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/water/water.hpp"

namespace tw::remaster::water {

inline constexpr std::size_t kRippleSize = 256;
inline constexpr std::size_t kRippleLevels = 9;
inline constexpr std::size_t kRippleWaves = 160;
inline constexpr std::size_t kRippleWebPoints = 24;
inline constexpr std::uint64_t kRippleWaveSeed = 0x2545f4914f6cdd1d;
inline constexpr std::uint64_t kRippleWebSeed = 0x9e3779b97f4a7c15;

// Marsaglia's xorshift64 (13, 7, 17); each number is (state >> 11) x 2^-53
// after a step.
struct RippleRandom {
    std::uint64_t state = 0;
    double next();
};

struct RippleWave {
    std::int32_t kx = 0;
    std::int32_t kz = 0;
    double amplitude = 0;
    double phase = 0;
};

[[nodiscard]] std::vector<RippleWave> ripple_waves();

// `count` points in the unit square, x first.
[[nodiscard]] std::vector<std::array<double, 2>> random_points(std::size_t count, std::uint64_t seed);

// Level 0 before packing: slope x, slope z and height normalised, and the web.
[[nodiscard]] std::vector<RippleTexel> ripple_base_level();

// RGBA8 of a level: slopes and height as v x 0.5 + 0.5, the web as it is.
[[nodiscard]] std::vector<std::uint8_t> pack_ripple_level(const std::vector<RippleTexel>& level);

// The nine packed levels, largest first, built on the first call and shared
// by every later one (from any thread).
[[nodiscard]] const std::vector<std::vector<std::uint8_t>>& ripple_map();

// The same, built anew.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> build_ripple_map();

}  // namespace tw::remaster::water
