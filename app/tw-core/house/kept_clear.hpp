#pragma once
// The design cells a room built from a template keeps clear (the front
// door, each doorway, the hatch's ladder, the stairs) turned into the fine
// cells furniture must avoid: each design cell of one storey becomes an
// f × f block of fine cells.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw::core::house {

struct KeptClearCell {
  std::int16_t x = 0;    // design-cell column
  std::int16_t z = 0;    // design-cell row
  std::uint8_t storey = 0;  // 255: the hatch's ladder
  std::optional<std::string> reason;  // "the front door", "a doorway", "the hatch's ladder", "the stairs"
  friend bool operator==(const KeptClearCell&, const KeptClearCell&) = default;
};

// For each entry of `storey` that has a reason, in list order: the cells
// (f x + j, f z + i) for i, then j, from 0 to f − 1 (rows outermost), in
// 32-bit arithmetic. Nothing for f ≤ 0. A cell two entries share comes twice;
// the caller's ordered set keeps it once.
std::vector<std::pair<std::int32_t, std::int32_t>> expand_kept_clear_cells(std::vector<KeptClearCell> entries,
                                                                           std::uint8_t storey, std::int32_t f);

}  // namespace tw::core::house
