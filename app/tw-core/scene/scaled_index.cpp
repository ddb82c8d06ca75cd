/*
 * Tests the float product before converting it, because C++ leaves the cast undefined for NaN and
 * for values outside the 32-bit range.
 */
#include "tw-core/scene/scaled_index.hpp"

#include <cmath>
#include <limits>

namespace tw::core::scene {

std::uint32_t scaled_index_value(std::uint32_t base, float scale, std::uint64_t n) {
  const float product = static_cast<float>(n) * scale;
  std::uint32_t scaled = 0;
  if (std::isnan(product) || product < 0.0f) {
    scaled = 0;
  } else if (product > 4294967040.0f) {
    // 4294967040 is 2^32 - 256, the largest float below 2^32, so the cast below still fits.
    scaled = std::numeric_limits<std::uint32_t>::max();
  } else {
    scaled = static_cast<std::uint32_t>(product);
  }
  return base + scaled;
}

}  // namespace tw::core::scene
