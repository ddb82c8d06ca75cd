#pragma once
// Sculpting overworld heights: a 33 × 33 grid of rises moves the terrain's
// vertices, rigid pieces as a whole, and the land's walk heights.

#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

inline constexpr std::size_t kSculptPoints = 33 * 33;

struct SculptMap {
  std::vector<std::int16_t> points;  // index gz * 33 + gx; positive rises
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SculptMap>("SculptMap", field("points", &SculptMap::points));
  }
  friend bool operator==(const SculptMap&, const SculptMap&) = default;
};

struct SculptReport {
  std::uint32_t vertices = 0;
  std::uint32_t pieces = 0;
  std::uint32_t cells = 0;
  std::uint32_t clamped = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SculptReport>("SculptReport", field("vertices", &SculptReport::vertices),
                                field("pieces", &SculptReport::pieces), field("cells", &SculptReport::cells),
                                field("clamped", &SculptReport::clamped));
  }
  friend bool operator==(const SculptReport&, const SculptReport&) = default;
};

// The interpolated rise at (x, z); `points` holds 1089 values.
float sculpt_height_at(std::span<const std::int16_t> points, float x, float z);

// Checks the map before any change (SCULPT_SIZE, SCULPT_RANGE), then changes
// the model in place.
EditResult<SculptReport> apply_sculpt_map(ChunkModel& model, const SculptMap& map,
                                          std::span<const ChunkPiece> pieces);

}  // namespace tw::core::edit
