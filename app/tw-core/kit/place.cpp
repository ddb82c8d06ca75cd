/*
 * Checks a prefab's shape and writes it into a chunk: vertices, texture tiles, palettes, polygons
 * and walk heights. Placement works on copies of the chunk and the texture cache and moves them
 * back only after the last check, so a refused placement leaves both as they were. Tiles are
 * settled before polygons, because a polygon's texture coordinates, page and palette words depend
 * on where its tile ended up. Y grows downwards throughout, so a smaller value is higher.
 */
#include "tw-core/kit/place.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/texels.hpp"

namespace tw::core::kit {

namespace {
namespace place_impl {

using edit::ChunkModel;
using edit::ChunkPolygon;

// Out-of-range values stop at the 16-bit limits instead of wrapping to the other side of the
// chunk.
std::int16_t sat16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// Rounds towards minus infinity where plain division rounds towards zero. For -1 / 512 the
// quotient 0 becomes -1, so points just outside the chunk's edge do not share a cell with points
// just inside.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// One flag per texel of the page, with running counts down each column for
// the free-space search: table row y holds, per column, the flags of the rows
// above y. The table is built from the top only as far as a search reads it,
// and marking a rectangle updates just its columns.
struct Occupancy {
  std::uint32_t w = 0;  // texels
  std::uint32_t h = 0;
  std::vector<std::uint8_t> marked;
  std::vector<std::uint32_t> counts;  // w a row, rows 0 .. valid_rows - 1
  // Row 0 has no rows above it, so its counts are all zero and it is valid from the start.
  std::uint32_t valid_rows = 1;

  Occupancy(std::uint32_t w_, std::uint32_t h_) : w(w_), h(h_), marked(std::size_t{w_} * h_, 0), counts(w_, 0) {}
  bool at(std::uint32_t x, std::uint32_t y) const { return marked[std::size_t{y} * w + x] != 0; }
  void mark_rect(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    // With a width of 0 this wraps to a huge value, which does no harm because the test below
    // returns before anything is indexed.
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    if (w == 0 || h == 0 || x0 > x1 || y0 > y1) return;
    // Table row y counts flags down to row y - 1, so the walk must reach y1 + 1 to set the last
    // flag, and go on to the last valid table row to carry the new counts down. Marking rows 2..3
    // of a clear column with six valid rows adds 1 to table row 3 and 2 to rows 4 and 5.
    const std::uint32_t last = std::max(y1 + 1, valid_rows - 1);
    for (std::uint32_t x = x0; x <= x1; ++x) {
      std::uint32_t added = 0;
      for (std::uint32_t y = y0 + 1; y <= last; ++y) {
        if (y - 1 <= y1) {
          std::uint8_t& m = marked[std::size_t{y - 1} * w + x];
          // Only texels that were clear add to the counts, so overlapping rectangles are not
          // counted twice.
          added += m == 0;
          m = 1;
        }
        if (y < valid_rows) counts[std::size_t{y} * w + x] += added;
      }
    }
  }
  // Makes table rows up to `y` (inclusive) right.
  void ensure_rows(std::uint32_t y) {
    // The table has h + 1 rows, one more than the page, since the last one counts the whole
    // column.
    if (valid_rows > y) return;
    counts.resize(std::size_t{std::min(y, h) + 1} * w, 0);
    for (; valid_rows <= y && valid_rows <= h; ++valid_rows) {
      const std::uint32_t* above = &counts[std::size_t{valid_rows - 1} * w];
      const std::uint8_t* flags = &marked[std::size_t{valid_rows - 1} * w];
      std::uint32_t* row = &counts[std::size_t{valid_rows} * w];
      for (std::uint32_t x = 0; x < w; ++x) row[x] = above[x] + flags[x];
    }
  }
  // The first column from which cw texels of rows y .. y + ch - 1 are all
  // clear, or none.
  std::optional<std::uint32_t> first_clear(std::uint32_t y, std::uint32_t cw, std::uint32_t ch) {
    // This may reallocate the counts, so the two row pointers are taken afterwards. The caller
    // must keep y + ch within h.
    ensure_rows(y + ch);
    const std::uint32_t* top = &counts[std::size_t{y} * w];
    const std::uint32_t* bottom = &counts[std::size_t{y + ch} * w];
    std::uint32_t run = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
      // Equal counts above and below the band mean that no texel of this column is marked in it.
      // With cw 4 and columns 3..6 clear, the run reaches 4 at x = 6 and the answer is 3.
      run = bottom[x] == top[x] ? run + 1 : 0;
      if (run == cw) return x + 1 - cw;
    }
    return std::nullopt;
  }
};

// The low four bits of tpage give the page's column in steps of 64 words, and bit 4 selects the
// lower 256 rows. The page is the chunk's own when the column matches exactly and the first row
// lies inside the image.
bool names_own_page(const edit::TexturePage& page, std::uint16_t tpage) {
  const std::uint32_t page_row = (tpage & 0x10) ? 256 : 0;
  return (tpage & 0x0F) * 64u == page.image_rect.x && page_row >= page.image_rect.y &&
         page_row < std::uint32_t{page.image_rect.y} + page.image_rect.h;
}

// Outcome for one tile, read when the polygons are written. With in_place set, the tile's origin
// is used and the other fields stay 0.
struct TileResult {
  bool in_place = false;
  std::uint16_t x = 0;  // page position when copied or found
  std::uint16_t y = 0;
  std::uint16_t clut = 0;
};

}  // namespace place_impl
}  // namespace

// Reads one hex digit as a 4-bit palette index; any other character counts as index 0.
std::uint8_t pixel_index(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return 0;
}

// Placement indexes heights, pixels, palettes and tiles without further checks and relies on this
// having passed. The area is tested first, because the cell count is meaningless when it runs
// backwards.
EditResult<void> check_prefab_shape(const Prefab& prefab) {
  const CellRect& a = prefab.area;
  if (a.c0 > a.c1 || a.r0 > a.r1)
    return edit_error("PREFAB_BAD", "The prefab's area runs from cell {}, {} back to cell {}, {}.", a.c0, a.r0, a.c1,
                      a.r1);
  const std::size_t cells = std::size_t{a.c1 - a.c0 + 1u} * (a.r1 - a.r0 + 1u);
  if (prefab.heights.size() != cells)
    return edit_error("PREFAB_BAD", "The prefab has {} cell heights for an area of {} cells.", prefab.heights.size(),
                      cells);
  if (prefab.pool.size() > edit::kMaxVertices)
    return edit_error("PREFAB_BAD", "The prefab holds {} vertices; a chunk holds at most {}.", prefab.pool.size(),
                      edit::kMaxVertices);
  for (std::size_t i = 0; i < prefab.tiles.size(); ++i) {
    const Tile& t = prefab.tiles[i];
    if (t.w == 0 || t.h == 0) return edit_error("PREFAB_BAD", "Tile {} of the prefab is {} × {} texels.", i, t.w, t.h);
    if (t.pixels.size() != std::size_t{t.w} * t.h)
      return edit_error("PREFAB_BAD", "Tile {} of the prefab is {} × {} texels but has {} pixels.", i, t.w, t.h,
                        t.pixels.size());
    if (t.palette.size() != 16)
      return edit_error("PREFAB_BAD", "Tile {} of the prefab has {} palette colours, not 16.", i, t.palette.size());
  }
  if (auto ok = check_prefab_polygons(prefab); !ok) return ok;
  for (std::size_t i = 0; i < prefab.prims.size(); ++i) {
    // A polygon without a tile is allowed; it keeps the texture words it came with.
    if (prefab.prims[i].tile && *prefab.prims[i].tile >= prefab.tiles.size())
      return edit_error("PREFAB_BAD", "Polygon {} of the prefab names tile {}; it has {}.", i, *prefab.prims[i].tile,
                        prefab.tiles.size());
  }
  return {};
}

EditResult<void> check_prefab_polygons(const Prefab& prefab) {
  for (std::size_t i = 0; i < prefab.prims.size(); ++i) {
    const PrimData& d = prefab.prims[i].prim;
    // The list number is tested first, so the corner lookup sees only 0..7. Later loops over d.n
    // depend on the count being the right one for the list.
    if (d.list > 7 || d.n != world::kind_corners(d.list))
      return edit_error("PREFAB_BAD", "Polygon {} of the prefab has {} corners in list {}.", i, d.n, d.list);
    for (std::size_t k = 0; k < d.n; ++k) {
      if (d.idx[k] >= prefab.pool.size())
        return edit_error("PREFAB_BAD", "Polygon {} of the prefab names vertex {}; its pool holds {}.", i, d.idx[k],
                          prefab.pool.size());
    }
  }
  return {};
}

// Finds the commonest floor level in the ring of cells just outside the rectangle. Cells 10, 10 to
// 11, 11 have a ring of 4 × 4 - 2 × 2 = 12 cells. Ring cells beyond the chunk's edge are left out,
// and the answer is empty when no ring cell has a flat enough surface.
std::optional<std::int16_t> group_floor_levels(const edit::ChunkModel& model, std::uint8_t c0, std::uint8_t r0,
                                               std::uint8_t c1, std::uint8_t r1) {
  const int col0 = int{c0} - 1, col1 = int{c1} + 1, row0 = int{r0} - 1, row1 = int{r1} + 1;
  const int first_col = std::max(col0, 0), first_row = std::max(row0, 0);
  const int last_col = std::min(col1, 127), last_row = std::min(row1, 127);
  const auto surfaces = edit::sample_cell_surfaces(model, first_col, first_row, last_col, last_row);
  std::map<std::int16_t, std::uint32_t> counts;
  for (int r = first_row; r <= last_row; ++r) {
    for (int c = first_col; c <= last_col; ++c) {
      // Sampling covers the clipped block including the rectangle itself; this test drops the
      // inside. It compares with the unclipped bounds, so a rectangle at column 0 does not have
      // its own first column taken for the ring.
      if (r != row0 && r != row1 && c != col0 && c != col1) continue;
      std::optional<float> floor;
      for (const edit::SurfaceSample& s :
           surfaces[static_cast<std::size_t>(r - first_row) * (last_col - first_col + 1) + (c - first_col)]) {
        // Written as a negated comparison so that a flatness that is not a number is dropped too.
        if (std::isnan(s.height) || !(s.flatness >= 0.7f)) continue;
        // The smallest height is the topmost flat surface, so each cell votes once, with the level
        // one would stand on.
        if (!floor || s.height < *floor) floor = s.height;
      }
      // The clamp comes before the integer cast, because casting an infinite or huge value is
      // undefined; sat16 then brings it into 16 bits.
      if (floor) ++counts[place_impl::sat16(static_cast<std::int64_t>(std::clamp(std::round(double{*floor}), -40000.0, 40000.0)))];
    }
  }
  // Levels ascending: the first of the most frequent is the highest of them.
  const auto best = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  // If -64 and 0 both occur six times, -64 wins.
  if (best == counts.end()) return std::nullopt;
  return best->first;
}

EditResult<PlaceReport> place_prefab_in_chunk(edit::ChunkModel& model, const Prefab& prefab,
                                              const PlacementSpot& spot, TextureCache& cache) {
  using namespace place_impl;
  if (auto ok = check_prefab_shape(prefab); !ok) return std::unexpected(ok.error());
  const CellRect& area = prefab.area;
  // Quarter turns; a rot of 5 acts as 1. Odd turns swap the footprint's sides.
  const std::uint8_t rot = spot.rot % 4;
  const std::uint32_t span_c = area.c1 - area.c0 + 1u, span_r = area.r1 - area.r0 + 1u;
  const std::uint32_t width = (rot % 2) ? span_r : span_c;
  const std::uint32_t depth = (rot % 2) ? span_c : span_r;

  // 1. Footprint.
  if (spot.col + width > 128 || spot.row + depth > 128)
    return edit_error("PREFAB_OUT_OF_CHUNK", "A {} × {}-cell footprint at cell {}, {} runs past the chunk's edge.",
                      width, depth, spot.col, spot.row);
  PlaceReport report;
  report.footprint = {spot.col, spot.row, static_cast<std::uint8_t>(spot.col + width - 1),
                      static_cast<std::uint8_t>(spot.row + depth - 1)};

  // 2. Ground.
  std::int16_t ground = 0;
  // A level given by the caller wins. Otherwise the surroundings decide, and without a usable
  // floor there the ground stays 0.
  if (spot.ground) {
    ground = *spot.ground;
  } else if (auto g = group_floor_levels(model, report.footprint.c0, report.footprint.r0, report.footprint.c1,
                                         report.footprint.r1)) {
    ground = *g;
  }
  report.ground_y = ground;

  // 3. The copy, and room for the vertices.
  const std::size_t total = model.vertices.size() + prefab.pool.size();
  // The limit also keeps every shifted vertex index within 16 bits when the polygons are written.
  if (total > edit::kMaxVertices)
    return edit_error("CHUNK_VERTICES", "The chunk would hold {} vertices; the limit is 65536.", total);
  // The copy leaves out the file bytes the encoder starts from, which no step
  // changes; they move over at the commit.
  Bytes raw = std::move(model.raw);
  ChunkModel copy = edit::clone_chunk_model(model);
  // Put back at once, so the error returns further down leave the caller's chunk complete.
  model.raw = std::move(raw);

  // 4. Vertices.
  const std::int64_t W = std::int64_t{span_c} * 32, D = std::int64_t{span_r} * 32;
  const std::size_t base = copy.vertices.size();
  copy.vertices.reserve(total);
  for (const auto& p : prefab.pool) {
    const std::int64_t x = p[0], z = p[2];
    std::int64_t nx = x, nz = z;
    switch (rot) {
      case 1: nx = D - z; nz = x; break;
      case 2: nx = W - x; nz = D - z; break;
      case 3: nx = z; nz = W - x; break;
      default: break;
    }
    // Cell 0 starts at -2048, so x 10 at column 3 becomes 10 + 96 - 2048 = -1942. The lift is
    // subtracted because up is negative.
    copy.vertices.push_back({sat16(nx + spot.col * 32 - 2048), sat16(std::int64_t{p[1]} + ground - spot.lift),
                             sat16(nz + spot.row * 32 - 2048)});
  }

  // 5. The cache copy.
  TextureCache cache_copy = cache;

  // 6. Occupancy of the own page and the CLUT words in use.
  edit::TexturePage& page = copy.page;
  // The image width counts 16-bit words, each holding four 4-bit texels.
  const std::uint32_t page_w = std::uint32_t{page.image_rect.w} * 4, page_h = page.image_rect.h;
  Occupancy occ(page_w, page_h);
  std::vector<std::uint16_t> used_cluts;
  std::vector<std::array<std::uint32_t, 4>> texel_rects;  // u0, row0, u1, row1
  for (const edit::DrawGroup& g : copy.groups) {
    for (const ChunkPolygon& poly : g.polygons) {
      // Odd kinds are the textured ones; the others use neither page nor palette.
      if ((poly.kind & 1) == 0) continue;
      // Noted before the page test, because a polygon drawing from another page may still use a
      // palette of this chunk.
      used_cluts.push_back(poly.clut);
      if (!names_own_page(page, poly.tpage)) continue;
      const std::uint32_t n = std::min<std::uint32_t>(poly.corners, 4);
      if (n == 0 || page_w == 0) continue;
      std::uint32_t u0 = 255, u1 = 0, v0 = 255, v1 = 0;
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t u = poly.uv[k] & 0xFF, v = poly.uv[k] >> 8;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
      }
      // Turns a row of the texture page into a row of the image. It cannot wrap, since
      // names_own_page has made sure that the page starts at or below the image's top row.
      const std::uint32_t shift = ((poly.tpage & 0x10) ? 256u : 0u) - page.image_rect.y;
      const std::array<std::uint32_t, 4> rect{u0, v0 + shift, std::min(u1, page_w - 1), v1 + shift};
      // Neighbouring polygons often repeat a rectangle, so this cheap test keeps the list short
      // before it is sorted.
      if (texel_rects.empty() || texel_rects.back() != rect) texel_rects.push_back(rect);
    }
  }
  // Many polygons sample one rectangle: mark each once.
  std::sort(texel_rects.begin(), texel_rects.end());
  texel_rects.erase(std::unique(texel_rects.begin(), texel_rects.end()), texel_rects.end());
  for (const auto& r : texel_rects) occ.mark_rect(r[0], r[1], r[2], r[3]);
  // Sorted for the binary search over palette slots below.
  std::sort(used_cluts.begin(), used_cluts.end());

  // 7. Palettes are needed even by a prefab without tiles.
  if (!page.clut)
    return edit_error("PREFAB_NO_CLUT", "This chunk's texture page has no palettes.");

  // 8. Palette slots.
  edit::PageClut& clut = *page.clut;
  // A slot is 16 colours wide, so a palette area 256 words wide has 16 slots a row.
  const std::uint32_t per_row = clut.rect.w / 16;
  const std::uint32_t slots = per_row * clut.rect.h;
  // Short palette data is filled up with zeros, so that slot_entry can reach every slot.
  clut.entries.resize(std::max<std::size_t>(clut.entries.size(), std::size_t{clut.rect.w} * clut.rect.h), 0);
  const auto slot_word = [&](std::uint32_t s) {
    // The palette word holds x / 16 in its low six bits and the row above them. With the area at x
    // 0, y 480 and 16 slots a row, slot 17 is column 1 of row 481: 481 * 64 + 1 = 0x7841.
    return static_cast<std::uint16_t>(((clut.rect.x / 16 + s % per_row) & 0x3F) | ((clut.rect.y + s / per_row) << 6));
  };
  const auto slot_entry = [&](std::uint32_t s, std::uint32_t k) -> std::uint16_t& {
    return clut.entries[std::size_t{s / per_row} * clut.rect.w + (s % per_row) * 16 + k];
  };
  std::vector<std::uint8_t> slot_used(slots, 0);
  for (std::uint32_t s = 0; s < slots; ++s) {
    // A slot is taken when a polygon names it or when it holds any nonzero colour. An all-zero
    // slot that is named must count as taken too, or new colours would change how the old polygons
    // look.
    bool used = std::binary_search(used_cluts.begin(), used_cluts.end(), slot_word(s));
    for (std::uint32_t k = 0; k < 16 && !used; ++k) used = slot_entry(s, k) != 0;
    slot_used[s] = used;
  }

  // 9. Tiles, largest first.
  std::vector<std::size_t> order(prefab.tiles.size());
  std::iota(order.begin(), order.end(), 0);
  // Large tiles need large gaps, so they choose before small ones break up the free space. The
  // stable sort keeps equal areas in prefab order, which makes the layout repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::uint32_t{prefab.tiles[a].w} * prefab.tiles[a].h > std::uint32_t{prefab.tiles[b].w} * prefab.tiles[b].h;
  });
  std::vector<TileResult> results(prefab.tiles.size());
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint32_t> search_from;  // w, h → first row worth trying
  for (const std::size_t ti : order) {
    const Tile& tile = prefab.tiles[ti];
    // Indexed by the tile's place in the prefab, not by its turn in the sorted order, since
    // polygons look it up that way.
    TileResult& res = results[ti];
    if (tile.h > 256 || tile.w > page_w || tile.h > page_h)
      return edit_error("PREFAB_TEXTURE_FULL", "A {} × {} texture tile is larger than this chunk's page.", tile.w,
                        tile.h);
    // Shown where it lies in a borrowed page.
    if (cache_copy.vram && tile.origin && (tile.origin->page & 0x0F) * 64u != page.image_rect.x) {
      const TileOrigin& o = *tile.origin;
      bool same = std::uint32_t{o.x} + tile.w <= 256 && std::uint32_t{o.y} + tile.h <= 256;
      const std::uint32_t vrow = (o.page & 0x10) ? 256 : 0, vcol = (o.page & 0x0F) * 64u;
      for (std::uint32_t r = 0; r < tile.h && same; ++r) {
        for (std::uint32_t c = 0; c < tile.w && same; ++c) {
          const std::uint16_t word = cache_copy.vram->at(vcol + (o.x + c) / 4, vrow + o.y + r);
          // The leftmost texel sits in the lowest four bits. Texel 6 is in word 1, shifted down by
          // 8.
          same = ((word >> (4 * ((o.x + c) % 4))) & 0xF) == pixel_index(tile.pixels[std::size_t{r} * tile.w + c]);
        }
      }
      // The palette word times 16 is its offset in video memory at 1024 words a row: 0x7800 * 16 =
      // 491520, the start of row 480.
      const std::size_t at = std::size_t{o.clut} * 16;
      same = same && at + 16 <= cache_copy.vram->words.size() &&
             std::equal(tile.palette.begin(), tile.palette.end(), cache_copy.vram->words.begin() + static_cast<std::ptrdiff_t>(at));
      if (same) {
        res.in_place = true;
        ++report.cluts_reused;
        continue;
      }
    }
    bool placed = false;
    // Already in the own page where it was cut.
    if (tile.origin && (tile.origin->page & 0x0F) * 64u == page.image_rect.x) {
      const TileOrigin& o = *tile.origin;
      const std::int64_t row = ((o.page & 0x10) ? 256 : 0) + std::int64_t{o.y} - page.image_rect.y;
      if (row >= 0 && row + tile.h <= page_h && std::uint32_t{o.x} + tile.w <= page_w) {
        bool same = true;
        for (std::uint32_t r = 0; r < tile.h && same; ++r) {
          for (std::uint32_t c = 0; c < tile.w && same; ++c) {
            const auto px = static_cast<std::uint32_t>(o.x + c), py = static_cast<std::uint32_t>(row + r);
            // Matching texels are not enough; they must also be marked. Unmarked ones count as
            // free, and a later tile could be written over them.
            same = occ.at(px, py) && page_texel(page, px, py) == pixel_index(tile.pixels[std::size_t{r} * tile.w + c]);
          }
        }
        if (same) {
          res.x = o.x;
          res.y = static_cast<std::uint16_t>(row);
          placed = true;
        }
      }
    }
    if (!placed) {
      const TextureCache::Key key{tile.w, tile.h, tile.pixels};
      // A remembered position is taken without comparing the page again, so a cache handed from
      // call to call has to belong to the same chunk.
      if (auto it = cache_copy.positions.find(key); it != cache_copy.positions.end()) {
        res.x = it->second.first;
        res.y = it->second.second;
      } else {
        // Marks only grow within a placement, so the rows above where a tile
        // of this size last fitted hold no room for it now either.
        std::uint32_t& from = search_from[{tile.w, tile.h}];
        bool found = false;
        for (std::uint32_t r = from; r + tile.h <= page_h && !found; ++r) {
          const std::uint32_t top = page.image_rect.y + r, bottom = top + tile.h - 1;
          // A polygon reaches only 256 rows from its page's start, so a tile must not cross that
          // line. With the image at row 0, a tile 16 high is not tried at row 250, as it would end
          // at row 265.
          if (top / 256 != bottom / 256) continue;
          if (const auto c = occ.first_clear(r, tile.w, tile.h)) {
            res.x = static_cast<std::uint16_t>(*c);
            res.y = static_cast<std::uint16_t>(r);
            found = true;
            // Kept at r, not r + 1, because the same row may have room for another tile of this
            // size.
            from = r;
          }
        }
        if (!found)
          return edit_error("PREFAB_TEXTURE_FULL", "No free {} × {} area left on this chunk's texture page.", tile.w,
                            tile.h);
        for (std::uint32_t r = 0; r < tile.h; ++r)
          for (std::uint32_t c = 0; c < tile.w; ++c)
            set_page_texel(page, res.x + c, res.y + r, pixel_index(tile.pixels[std::size_t{r} * tile.w + c]));
        // Marked right away, so the next tile in this placement cannot take the same texels.
        occ.mark_rect(res.x, res.y, res.x + tile.w - 1u, res.y + tile.h - 1u);
        cache_copy.positions.emplace(key, std::pair{res.x, res.y});
      }
    }
    // Palette slot.
    if (slots == 0) return edit_error("PREFAB_CLUT_FULL", "No free palette slot left in this chunk.");
    std::optional<std::uint32_t> slot;
    // The first pass looks only at taken slots with the same 16 colours; a free slot is used up
    // only when none matches.
    for (std::uint32_t s = 0; s < slots && !slot; ++s) {
      if (!slot_used[s]) continue;
      bool same = true;
      for (std::uint32_t k = 0; k < 16 && same; ++k) same = slot_entry(s, k) == tile.palette[k];
      if (same) slot = s;
    }
    if (slot) {
      ++report.cluts_reused;
    } else {
      for (std::uint32_t s = 0; s < slots && !slot; ++s)
        if (!slot_used[s]) slot = s;
      if (!slot) return edit_error("PREFAB_CLUT_FULL", "No free palette slot left in this chunk.");
      for (std::uint32_t k = 0; k < 16; ++k) slot_entry(*slot, k) = tile.palette[k];
      // From here on, later tiles with the same palette find this slot in the first pass.
      slot_used[*slot] = 1;
      ++report.cluts_new;
    }
    res.clut = slot_word(*slot);
  }

  // 10. Polygons, grouped by the 512-unit cell of their centre.
  const std::size_t groups_before = copy.groups.size();
  // Holds only groups opened by this placement. Polygons never join a group that was there before,
  // so the old groups stay unchanged.
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> group_of_cell;
  for (const PrefabPrim& pp : prefab.prims) {
    const PrimData& d = pp.prim;
    ChunkPolygon poly;
    poly.kind = d.list;
    poly.code = d.code;
    poly.corners = d.n;
    poly.clut = d.clut;
    poly.tpage = d.tpage;
    std::int64_t sx = 0, sz = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      poly.colours[k] = d.rgb[k];
      // Texture coordinates are packed with u in the low byte and v in the high byte.
      poly.uv[k] = static_cast<std::uint16_t>(d.uv[k][0] | (d.uv[k][1] << 8));
      if (k < d.n) {
        // Prefab indices count from 0 in its own pool, so they move up by the number of vertices
        // the chunk already had.
        poly.indices[k] = static_cast<std::uint16_t>(d.idx[k] + base);
        sx += copy.vertices[poly.indices[k]].x;
        sz += copy.vertices[poly.indices[k]].z;
      }
    }
    if (pp.tile) {
      const Tile& tile = prefab.tiles[*pp.tile];
      const TileResult& res = results[*pp.tile];
      // The polygon's coordinates are relative to its tile; adding the tile's corner modulo 256
      // makes them relative to the page. A u of 255 means one texel to the left: with the corner
      // at 4 it becomes 3.
      if (res.in_place) {
        const TileOrigin& o = *tile.origin;
        for (std::size_t k = 0; k < d.n; ++k)
          poly.uv[k] = static_cast<std::uint16_t>(((d.uv[k][0] + o.x) & 0xFF) | (((d.uv[k][1] + o.y) & 0xFF) << 8));
        // Bits 5 and 6 belong to the polygon and not to the tile, so they are kept from its own
        // word.
        poly.tpage = static_cast<std::uint16_t>(o.page | (d.tpage & 0x60));
        poly.clut = o.clut;
      } else {
        // The smallest v decides which 256-row half is named. With dv 40 and corners at v 255 and
        // 3, taking 255 would give 295 and the wrong half, while 3 gives 43.
        std::uint32_t vmin = 255;
        for (std::size_t k = 0; k < d.n; ++k) vmin = std::min<std::uint32_t>(vmin, d.uv[k][1]);
        const std::uint32_t dv = std::uint32_t{res.y} + page.image_rect.y;
        for (std::size_t k = 0; k < d.n; ++k)
          poly.uv[k] = static_cast<std::uint16_t>(((d.uv[k][0] + res.x) & 0xFF) | (((d.uv[k][1] + dv) & 0xFF) << 8));
        poly.tpage = static_cast<std::uint16_t>((d.tpage & 0x60) | ((page.image_rect.x / 64) & 0x0F) |
                                                (((vmin + dv) & 0x100) ? 0x10 : 0));
        poly.clut = res.clut;
      }
    } else if (d.list & 1) {
      // Textured but without a tile: the page and palette words stay as they came, and the report
      // counts such polygons.
      ++report.shared_texture;
    }
    // The mean of the corners is moved so that the chunk starts at 0, then cut into 512-unit
    // cells. A mean x of -1942 gives 106 and cell 0; -2100 gives -52 and cell -1.
    const std::int64_t cx = floor_div(sx / d.n + 2048, 512), cz = floor_div(sz / d.n + 2048, 512);
    auto [it, fresh] = group_of_cell.try_emplace({cx, cz}, copy.groups.size());
    if (fresh) copy.groups.emplace_back();
    copy.groups[it->second].polygons.push_back(poly);
  }
  // Bounds depend on all polygons of a group, so they are worked out after the last one is in.
  for (std::size_t g = groups_before; g < copy.groups.size(); ++g) edit::refresh_group_bounds(copy, g);

  // 11. Walk heights.
  for (std::size_t i = 0; i < prefab.heights.size(); ++i) {
    const CellHeight& ch = prefab.heights[i];
    std::uint16_t value = world::kNoHeight;
    if (!ch.is_blocked()) {
      const std::int64_t h = std::get<CellHeight::Rel>(ch.value).v;
      // An offset of 0 leaves the chunk's own height for that cell alone, and the cell is not
      // counted in the report.
      if (h == 0) continue;
      std::int64_t v = h + ground - 1;
      // Heights above the ground rise with the lift, those below it stay. An offset of -40 on
      // ground 0 with lift 64 is stored as -40 - 1 - 64 = -105.
      if (h <= 0) v -= spot.lift;
      value = static_cast<std::uint16_t>(sat16(v));
    }
    const std::int64_t c = static_cast<std::int64_t>(i % span_c), r = static_cast<std::int64_t>(i / span_c);
    const std::int64_t last_c = span_c - 1, last_r = span_r - 1;
    std::int64_t dx = c, dz = r;
    // The same turns as for the vertices, in whole cells, so the last index stands in for the full
    // width. In a 2 × 3 area, turn 1 moves column 1, row 0 to column 2, row 1. Changing one switch
    // without the other would part the walk heights from the geometry.
    switch (rot) {
      case 1: dx = last_r - r; dz = c; break;
      case 2: dx = last_c - c; dz = last_r - r; break;
      case 3: dx = r; dz = last_c - c; break;
      default: break;
    }
    const std::size_t cell = static_cast<std::size_t>((spot.row + dz) * 128 + spot.col + dx);
    if (cell < copy.heights.size()) copy.heights[cell] = value;
    ++report.cells;
  }

  // 12. Budgets.
  if (auto sizes = edit::measure_chunk(copy); !sizes) return std::unexpected(sizes.error());

  // 13. Commit.
  report.groups = static_cast<std::uint32_t>(copy.groups.size() - groups_before);
  report.vertices = static_cast<std::uint32_t>(prefab.pool.size());
  report.polygons = static_cast<std::uint32_t>(prefab.prims.size());
  report.tiles = static_cast<std::uint32_t>(prefab.tiles.size());
  // The file bytes were left out of the copy, so they must move over before the old chunk is
  // replaced.
  copy.raw = std::move(model.raw);
  model = std::move(copy);
  cache = std::move(cache_copy);
  return report;
}

// For single placements: tile positions found here are forgotten on return, so a later call does
// not reuse them through the cache.
EditResult<PlaceReport> place_prefab_fresh_cache(edit::ChunkModel& model, const Prefab& prefab,
                                                 const PlacementSpot& spot) {
  TextureCache cache;
  return place_prefab_in_chunk(model, prefab, spot, cache);
}

}  // namespace tw::core::kit
