#pragma once
// Ground for a blank new area: the kit's `GroundMap`, the blank test, the
// rebuild of the floor from tiles, the textures of yard patches and the
// picture of the ground materials.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/terrain_tiles.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::edit {

struct GroundMap {
  std::vector<GroundTile> tiles;  // 1024, index row * 32 + col
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GroundMap>("GroundMap", field("tiles", &GroundMap::tiles));
  }
  friend bool operator==(const GroundMap&, const GroundMap&) = default;
};

struct GroundReport {
  std::uint32_t tiles = 0;
  std::uint32_t cliffs = 0;
  std::uint32_t polygons = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GroundReport>("GroundReport", field("tiles", &GroundReport::tiles),
                                field("cliffs", &GroundReport::cliffs), field("polygons", &GroundReport::polygons));
  }
  friend bool operator==(const GroundReport&, const GroundReport&) = default;
};

struct YardPatch {
  std::int32_t col = 0;  // yard position, -1..30
  std::int32_t row = 0;
  std::uint8_t material = 0;
};

struct PatchTexture {
  std::int32_t col = 0;
  std::int32_t row = 0;
  std::uint16_t cell = 0;
  std::uint16_t clut = 0;
  std::uint8_t turn = 0;
  friend bool operator==(const PatchTexture&, const PatchTexture&) = default;
};

EditResult<void> check_ground_map(const GroundMap& map);
bool is_blank_ground_chunk(const ChunkModel& model);
// The tile's material inside the map (none above 7), none outside it; the
// lookup refers to `map`, which must outlive it.
TileKindLookup ground_tile_kind(const GroundMap& map);
// Validates before any change; later errors come from a working copy, so the
// model changes only on success.
EditResult<GroundReport> apply_ground_map(ChunkModel& model, const GroundMap& map);
// Patches outside the yard window (-1..30 on each axis) are ignored.
std::vector<PatchTexture> yard_patch_textures(const std::vector<YardPatch>& patches,
                                              const std::function<bool(int col, int row)>& in_plot);
// The 256 × 32 PNG of the eight materials; none when it can't be encoded.
std::optional<Bytes> draw_ground_swatches(const vram::Vram& vram);

}  // namespace tw::core::edit
