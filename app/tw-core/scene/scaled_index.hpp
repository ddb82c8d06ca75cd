#pragma once
// base + n × scale, the mapping the scene playback hands the machine for how
// many frames a finished text box stays up: n glyphs (or answer bytes) times
// the frames per glyph, in 32-bit float arithmetic.

#include <cstdint>

namespace tw::core::scene {

// base + n × scale in 32-bit float arithmetic, the product saturated to
// 0..4,294,967,295 (NaN and negatives 0) and the sum wrapping at 32 bits.
std::uint32_t scaled_index_value(std::uint32_t base, float scale, std::uint64_t n);

// The mapping the scene playback hands the machine: the two values it keeps.
struct ScaledIndex {
  std::uint32_t base = 0;
  float scale = 0;
  std::uint32_t operator()(std::uint64_t n) const { return scaled_index_value(base, scale, n); }
};

}  // namespace tw::core::scene
