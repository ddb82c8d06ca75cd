#pragma once
// Cutting a prefab out of a chunk model: the polygons centred in an area of
// cells, the baked props centred in it, or an explicit list of polygons; the
// ground under them; the texture tiles they sample (pixels and palettes from
// the chunk's own page or from video memory) and the walk heights of the
// area, all relative to the area's corner and the ground so placement can put
// the result down anywhere. The chunk model is only read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/polygon_ops.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::kit {

struct CaptureOptions {
  // When not empty, only textured polygons with one of these CLUT words
  // (area mode).
  std::vector<std::uint16_t> cluts;
  // (from, to): a tile drawn with `from` takes its palette, and its origin's
  // CLUT word, from `to`. The first pair that matches counts.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> clut_map;
  // When not empty, exactly these polygons, in this order.
  std::vector<edit::PolygonKey> polygons;
  std::optional<std::int16_t> ground;  // used as is when given
  // Lowest and highest height of a polygon's centre above the ground (area mode).
  std::optional<std::pair<std::int16_t, std::int16_t>> band;
  bool skip_ground = false;      // leave out polygons lying on the ground
  bool objects = false;          // the baked props centred in the area
  bool edges_inclusive = false;  // a centre on the far x or z edge counts as inside
};

// Fails with PREFAB_AREA, PREFAB_EMPTY, PREFAB_PRIMS or PREFAB_CLUT. Without
// `vram`, polygons textured from pages other than the chunk's own get no tile.
EditResult<Prefab> capture_prefab(const edit::ChunkModel& model, std::uint32_t source_chunk, CellRect area,
                                  std::string name, const CaptureOptions& options, const vram::Vram* vram);

}  // namespace tw::core::kit
