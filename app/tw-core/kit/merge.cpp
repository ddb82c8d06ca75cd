/*
 * Joins several prefabs into one by placing them all in a scratch chunk and capturing their common
 * footprint. The placements share one texture cache, which records where each source tile's pixels
 * landed. After the capture, those positions turn tile origins in the scratch page back into
 * origins in the source.
 */
#include "tw-core/kit/merge.hpp"

#include <algorithm>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/capture.hpp"
#include "tw-core/kit/place.hpp"

namespace tw::core::kit {

namespace {
namespace merge_impl {

// A blank chunk with both 256-row halves of its page column free, 32 free
// palette slots and no walkable cell.
edit::ChunkModel merging_scratch_chunk() {
  edit::ChunkModel m = edit::new_blank_chunk(0);
  m.page.image_rect.h = 512;
  m.page.image.assign(65536, 0);
  if (m.page.clut) {
    m.page.clut->rect.h = 32;
    m.page.clut->entries.assign(512, 0);
  }
  std::fill(m.heights.begin(), m.heights.end(), world::kNoHeight);
  return m;
}

}  // namespace merge_impl
}  // namespace

EditResult<Prefab> prefab_from_polygons(const std::vector<MergeItem>& items, std::string name) {
  if (items.empty()) return edit_error("PREFAB_EMPTY", "Nothing to put together.");
  edit::ChunkModel scratch = merge_impl::merging_scratch_chunk();
  TextureCache cache;
  // Starts inside out so the first footprint replaces every bound; columns 10 to 12 and 15 to 18
  // then give 10 to 18.
  CellRect all{255, 255, 0, 0};
  for (const MergeItem& item : items) {
    const PlacementSpot spot{std::int16_t{0}, item.lift, item.col, item.row, item.rot};
    auto placed = place_prefab_in_chunk(scratch, item.prefab.get(), spot, cache);
    if (!placed) return std::unexpected(placed.error());
    all.c0 = std::min(all.c0, placed->footprint.c0), all.r0 = std::min(all.r0, placed->footprint.r0);
    all.c1 = std::max(all.c1, placed->footprint.c1), all.r1 = std::max(all.r1, placed->footprint.r1);
  }
  const Prefab& first = items.front().prefab.get();
  CaptureOptions options;
  options.ground = 0;
  options.edges_inclusive = true;
  auto merged = capture_prefab(scratch, first.source_chunk, all, std::move(name), options, nullptr);
  if (!merged) return merged;
  merged->category = first.category;

  // Each tile that lies in the scratch page takes its origin from the source
  // tile it was copied from, shifted by where inside that tile it starts.
  for (Tile& tile : merged->tiles) {
    if (!tile.origin) continue;
    const std::int64_t x = tile.origin->x;
    // Page bit 0x10 stands for the lower 256 rows, so the sum is a row within the 512-row scratch
    // image.
    const std::int64_t row = std::int64_t{tile.origin->y} + ((tile.origin->page & 0x10) ? 256 : 0) -
                             scratch.page.image_rect.y;
    std::optional<TileOrigin> found;
    for (const MergeItem& item : items) {
      for (const Tile& t : item.prefab.get().tiles) {
        if (!t.origin) continue;
        const auto at = cache.positions.find({t.w, t.h, t.pixels});
        if (at == cache.positions.end()) continue;
        const std::int64_t px = at->second.first, py = at->second.second;
        // The merged tile must lie wholly inside the source's copy. A 16x16 tile at (40, 8) fits a
        // 32x32 copy at (32, 0), and a source origin of (64, 0) then becomes (72, 8).
        if (x < px || row < py || x + tile.w > px + t.w || row + tile.h > py + t.h) continue;
        // The cache key holds size and pixels but no palette, so tiles differing just in colours
        // share a position and are told apart here.
        if (t.palette != tile.palette) continue;
        found = *t.origin;
        found->x = static_cast<std::uint16_t>(found->x + (x - px));
        found->y = static_cast<std::uint16_t>(found->y + (row - py));
        break;
      }
      if (found) break;
    }
    // Without a match the origin is cleared, since a scratch position means nothing outside this
    // function.
    tile.origin = found;
  }
  return merged;
}

}  // namespace tw::core::kit
