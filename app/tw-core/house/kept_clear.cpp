/*
 * Scales the cells kept clear on one storey up to the fine cells they cover, leaving duplicates
 * in.
 */
#include "tw-core/house/kept_clear.hpp"

namespace tw::core::house {

std::vector<std::pair<std::int32_t, std::int32_t>> expand_kept_clear_cells(std::vector<KeptClearCell> entries,
                                                                           std::uint8_t storey, std::int32_t f) {
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  if (f <= 0) return cells;
  for (const KeptClearCell& e : entries) {
    if (e.storey != storey || !e.reason) continue;
    const std::int32_t x = e.x;
    const std::int32_t z = e.z;
    // With f = 2, cell (3, -1) gives (6, -2), (7, -2), then (6, -1), (7, -1).
    for (std::int32_t i = 0; i < f; ++i) {
      for (std::int32_t j = 0; j < f; ++j) cells.emplace_back(f * x + j, f * z + i);
    }
  }
  return cells;
}

}  // namespace tw::core::house
