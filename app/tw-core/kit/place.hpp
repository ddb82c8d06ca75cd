#pragma once
// Placing a prefab into a chunk model: its vertices turned by quarter turns
// and laid at a cell, its texture tiles copied into free space of the chunk's
// own page (first fit, never across a 256-row band) or shown where they
// already lie, palettes matched to or written into the CLUT block's 16-colour
// slots, its walk heights written into the chunk's grid, and the result
// measured against the chunk's budgets. Every step works on copies of the
// chunk model and the texture cache, which replace the caller's only when
// all of them succeed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::kit {

// Where and how a prefab is put down.
struct PlacementSpot {
  std::optional<std::int16_t> ground;  // y of the prefab's ground; measured around the footprint when none
  std::int16_t lift = 0;               // units raised (subtracted from y)
  std::uint8_t col = 0;                // corner cell with the smallest col and row
  std::uint8_t row = 0;
  std::uint8_t rot = 0;  // quarter turns, modulo 4
};

// Kept across the placements of one run into one chunk model, so a prefab
// placed twice shares one copy of each tile in the page.
struct TextureCache {
  using Key = std::tuple<std::uint16_t, std::uint16_t, std::string>;  // w, h, pixels
  std::map<Key, std::pair<std::uint16_t, std::uint16_t>> positions;   // texel x, row in the page
  // Video memory the chunk is shown in (pages it borrows); none in a fresh cache.
  std::shared_ptr<const vram::Vram> vram;
};

// What a placement did: the area edits' reply record, one field list for both.
using PlaceReport = edit::PlacedReport;

// PREFAB_BAD unless every list index of the record lands in its list: each
// polygon has 3 or 4 corners as its list says, its corners in `pool` and its
// tile in `tiles`; each tile is at least 1 × 1 with w × h pixels and 16
// colours; `heights` has one entry per cell of `area`, which runs forwards.
// Placement and the pictures refuse such a record before using it.
EditResult<void> check_prefab_shape(const Prefab& prefab);
// The polygons' corners alone: as many as their list says, each in `pool`;
// what the seal pass, which reads no tiles, checks before it runs.
EditResult<void> check_prefab_polygons(const Prefab& prefab);

// Changes `model` and `cache` only on success.
EditResult<PlaceReport> place_prefab_in_chunk(edit::ChunkModel& model, const Prefab& prefab,
                                                    const PlacementSpot& spot, TextureCache& cache);
// With a new cache that holds no video memory, dropped afterwards.
EditResult<PlaceReport> place_prefab_fresh_cache(edit::ChunkModel& model, const Prefab& prefab,
                                                       const PlacementSpot& spot);

// The floor level met most often on the ring of cells just outside cols
// c0..c1 by rows r0..r1 (the highest of equally frequent levels); a cell's
// floor is its highest surface whose normal is at least 0.7 upright. None
// when no ring cell has a floor.
std::optional<std::int16_t> group_floor_levels(const edit::ChunkModel& model, std::uint8_t c0, std::uint8_t r0,
                                               std::uint8_t c1, std::uint8_t r1);

// The palette index of a pixel digit: 0-9, a-f and A-F; anything else is 0.
std::uint8_t pixel_index(char c);

}  // namespace tw::core::kit
