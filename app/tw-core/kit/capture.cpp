/*
 * Builds a prefab by copying polygons out of a chunk model in numbered steps. It first picks
 * pointers to the polygons and settles the ground level, then joins the texture rectangles they
 * sample into tiles, and last rewrites vertices, texture coordinates and walk heights relative to
 * the area's corner, the tile and the ground. The order matters: object and list captures replace
 * the caller's area, and later steps work from the new one. y grows downward, so a smaller y is
 * higher and the lowest corner has the largest y.
 */
#include "tw-core/kit/capture.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "tw-core/edit/area/pieces_kinds.hpp"
#include "tw-core/edit/area/pieces_props.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/kit/texels.hpp"

namespace tw::core::kit {

namespace {
namespace capture_impl {

using edit::ChunkModel;
using edit::ChunkPolygon;
using edit::PolygonKey;

constexpr std::uint16_t kOwnMark = 0xFFFF;  // page mark of the chunk's own page

// Corners of a polygon that the model can show: 3 or 4, each in the pool;
// 0 for anything else, which capture never takes.
std::size_t usable_corners(const ChunkModel& model, const ChunkPolygon& p) {
  if (p.corners != 3 && p.corners != 4) return 0;
  for (std::size_t k = 0; k < p.corners; ++k)
    if (p.indices[k] >= model.vertices.size()) return 0;
  return p.corners;
}

// Cells are 32 units wide and start at -2048. With `high`, a value on a cell border belongs to the
// cell before it: -1664 gives 12 as a low edge (384 >> 5) but 11 as a high one (383 >> 5).
// Otherwise a box ending on a border would cover a cell too many.
std::uint8_t cell_of(std::int64_t v, bool high) {
  const std::int64_t c = (v + (high ? 2047 : 2048)) >> 5;  // floor division by 32
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(c, 0, 127));
}

// Cells covered by a box of x and z.
CellRect area_of_box(std::int64_t x0, std::int64_t x1, std::int64_t z0, std::int64_t z1) {
  CellRect r;
  r.c0 = cell_of(x0, false);
  // A box of no width on a border would end before it starts, hence the max.
  r.c1 = std::max(r.c0, cell_of(x1, true));
  r.r0 = cell_of(z0, false);
  r.r1 = std::max(r.r0, cell_of(z1, true));
  return r;
}

struct Candidate {
  bool own = false;
  // kOwnMark, or else the low five bits of tpage; those reach 0x1F at most, so the two can't be
  // confused.
  std::uint16_t mark = 0;
  std::uint16_t clut = 0;
  std::uint32_t u0 = 0, u1 = 0, v0 = 0, v1 = 0;  // own page: rows from the page's top
};

// Bounds are inclusive, so rectangles sharing one texel column overlap, while 0..9 and 10..12 stay
// apart. Page and CLUT must match too, since a tile holds one palette.
bool overlaps(const Candidate& a, const Candidate& b) {
  return a.mark == b.mark && a.clut == b.clut && a.u0 <= b.u1 && b.u0 <= a.u1 && a.v0 <= b.v1 && b.v0 <= a.v1;
}

}  // namespace capture_impl
}  // namespace

EditResult<Prefab> capture_prefab(const edit::ChunkModel& model, std::uint32_t source_chunk, CellRect area,
                                  std::string name, const CaptureOptions& options, const vram::Vram* vram) {
  using namespace capture_impl;
  // 1. Area.
  if (area.c0 > area.c1 || area.r0 > area.r1 || area.c1 >= 128 || area.r1 >= 128)
    return edit_error("PREFAB_AREA", "The area must lie inside the chunk's 128 × 128 cells.");

  // Keys outside the model give nullptr. The pointers lead into the model itself, which the
  // capture doesn't change, so `chosen` can hold them to the end.
  const auto polygon_at = [&](const PolygonKey& k) -> const ChunkPolygon* {
    if (k.group >= model.groups.size() || k.polygon >= model.groups[k.group].polygons.size()) return nullptr;
    return &model.groups[k.group].polygons[k.polygon];
  };

  // 2. Choice of polygons in the two explicit modes.
  std::vector<const ChunkPolygon*> chosen;
  // The objects option wins over a polygon list when both are set.
  const bool area_mode = !options.objects && options.polygons.empty();
  std::vector<edit::BakedProp> props;
  if (options.objects) {
    for (edit::BakedProp& prop : edit::find_chunk_props(model)) {
      const std::int64_t cx = (std::int64_t{prop.bounds[0]} + prop.bounds[3]) / 2;
      const std::int64_t cz = (std::int64_t{prop.bounds[2]} + prop.bounds[5]) / 2;
      // -2016 is -2048 plus one cell, so the far limit is the end of the last cell, itself
      // outside.
      if (cx >= area.c0 * 32 - 2048 && cx < area.c1 * 32 - 2016 && cz >= area.r0 * 32 - 2048 &&
          cz < area.r1 * 32 - 2016)
        props.push_back(std::move(prop));
    }
    if (props.empty()) return edit_error("PREFAB_EMPTY", "No prop is centred in that area.");
    std::int64_t x0 = 32767, x1 = -32768, z0 = 32767, z1 = -32768;
    for (const edit::BakedProp& prop : props) {
      x0 = std::min<std::int64_t>(x0, prop.bounds[0]), x1 = std::max<std::int64_t>(x1, prop.bounds[3]);
      z0 = std::min<std::int64_t>(z0, prop.bounds[2]), z1 = std::max<std::int64_t>(z1, prop.bounds[5]);
      for (const PolygonKey& k : prop.polygons)
        if (const ChunkPolygon* p = polygon_at(k); p && usable_corners(model, *p)) chosen.push_back(p);
    }
    area = area_of_box(x0, x1, z0, z1);
  } else if (!options.polygons.empty()) {
    for (const PolygonKey& k : options.polygons)
      if (const ChunkPolygon* p = polygon_at(k); p && usable_corners(model, *p)) chosen.push_back(p);
    // A missing or unusable polygon leaves `chosen` short, and the capture is refused rather than
    // returning part of the list.
    if (chosen.size() < options.polygons.size())
      return edit_error("PREFAB_PRIMS", "Some of those polygons aren't in the chunk.");
    std::int64_t x0 = 32767, x1 = -32768, z0 = 32767, z1 = -32768;
    for (const ChunkPolygon* p : chosen) {
      for (std::size_t k = 0; k < p->corners; ++k) {
        const edit::Vertex& v = model.vertices[p->indices[k]];
        x0 = std::min<std::int64_t>(x0, v.x), x1 = std::max<std::int64_t>(x1, v.x);
        z0 = std::min<std::int64_t>(z0, v.z), z1 = std::max<std::int64_t>(z1, v.z);
      }
    }
    area = area_of_box(x0, x1, z0, z1);
  }

  // 3. Ground.
  std::int16_t ground = 0;
  if (options.ground) {
    ground = *options.ground;
  } else if (area_mode) {
    ground = group_floor_levels(model, area.c0, area.r0, area.c1, area.r1).value_or(0);
  } else if (!chosen.empty()) {
    std::int16_t lowest = -32768;
    for (const ChunkPolygon* p : chosen)
      for (std::size_t k = 0; k < p->corners; ++k) lowest = std::max(lowest, model.vertices[p->indices[k]].y);
    // The copy holds just what is_terrain_polygon accepts, so the captured walls and props can't
    // pass for floor. All vertices are copied because the polygons keep their indices.
    edit::ChunkModel terrain;
    terrain.vertices = model.vertices;
    for (const edit::DrawGroup& g : model.groups) {
      edit::DrawGroup kept;
      for (const ChunkPolygon& p : g.polygons)
        if (edit::is_terrain_polygon(model, p)) kept.polygons.push_back(p);
      terrain.groups.push_back(std::move(kept));
    }
    const auto g = group_floor_levels(terrain, area.c0, area.r0, area.c1, area.r1);
    // A floor counts when it is at most 32 below the lowest corner. With that corner at -40, a
    // floor at -10 becomes the ground, but one at 0 doesn't and -40 is used.
    ground = (g && std::int32_t{*g} <= std::int32_t{lowest} + 32) ? *g : lowest;
  }

  // 4. Area mode selection.
  if (area_mode) {
    const std::int64_t x_lo = area.c0 * 32 - 2048, x_hi = (area.c1 + 1) * 32 - 2048;
    const std::int64_t z_lo = area.r0 * 32 - 2048, z_hi = (area.r1 + 1) * 32 - 2048;
    for (const edit::DrawGroup& g : model.groups) {
      for (const ChunkPolygon& p : g.polygons) {
        const std::size_t n = usable_corners(model, p);
        if (n == 0) continue;
        std::int64_t sx = 0, sy = 0, sz = 0;
        bool all_on_ground = true;
        for (std::size_t k = 0; k < n; ++k) {
          const edit::Vertex& v = model.vertices[p.indices[k]];
          sx += v.x, sy += v.y, sz += v.z;
          if (std::abs(std::int32_t{v.y} - ground) > 2) all_on_ground = false;
        }
        // The mean of the corners, cut off toward zero, decides where a polygon belongs, so one
        // that straddles the border is taken whole or not at all.
        const std::int64_t cx = sx / static_cast<std::int64_t>(n), cy = sy / static_cast<std::int64_t>(n),
                           cz = sz / static_cast<std::int64_t>(n);
        const auto inside = [&](std::int64_t v, std::int64_t lo, std::int64_t hi) {
          return lo <= v && (v < hi || (options.edges_inclusive && v == hi));
        };
        if (!inside(cx, x_lo, x_hi) || !inside(cz, z_lo, z_hi)) continue;
        if (options.skip_ground && all_on_ground) continue;
        if (options.band) {
          // Height is positive upward here, the reverse of y: with the ground at 0, a centre at
          // -30 is 30 above. Both ends of the band are inside.
          const std::int64_t above = ground - cy;
          if (above < options.band->first || above > options.band->second) continue;
        }
        // Bit 0 of kind marks a textured polygon. Without it the polygon fails the filter,
        // whatever its clut field holds.
        if (!options.cluts.empty() &&
            (!(p.kind & 1) || std::find(options.cluts.begin(), options.cluts.end(), p.clut) == options.cluts.end()))
          continue;
        chosen.push_back(&p);
      }
    }
  }

  // 5. Objects without the ground they stand on.
  if (options.objects && options.skip_ground && !chosen.empty()) {
    // Lowest point of the whole choice. It can differ from the ground found above, so `near`
    // accepts either level.
    std::int32_t floor = -32768;
    for (const ChunkPolygon* p : chosen)
      for (std::size_t k = 0; k < p->corners; ++k) floor = std::max<std::int32_t>(floor, model.vertices[p->indices[k]].y);
    const auto near = [&](std::int32_t y) { return std::abs(y - floor) <= 4 || std::abs(y - ground) <= 4; };
    std::vector<const ChunkPolygon*> kept;
    std::int64_t x0 = 32767, x1 = -32768, z0 = 32767, z1 = -32768;
    for (const edit::BakedProp& prop : props) {
      const bool wide = std::int32_t{prop.bounds[3]} - prop.bounds[0] > 95 && std::int32_t{prop.bounds[5]} - prop.bounds[2] > 95;
      for (const PolygonKey& key : prop.polygons) {
        const ChunkPolygon* p = polygon_at(key);
        if (!p || !usable_corners(model, *p)) continue;
        std::int32_t ylo = 32767, yhi = -32768;
        bool all_near = true;
        for (std::size_t k = 0; k < p->corners; ++k) {
          const std::int32_t y = model.vertices[p->indices[k]].y;
          ylo = std::min(ylo, y), yhi = std::max(yhi, y);
          all_near = all_near && near(y);
        }
        bool ground_like = yhi - ylo <= 4 && all_near;
        // In a prop over 95 units wide both ways, a gentle slope near the bottom counts as ground
        // too. The normal of its first three corners must lie within about 37 degrees of vertical:
        // a rise of 16 over a run of 32 gives 0.89 and is dropped. len > 0 keeps a polygon without
        // surface from dividing by zero.
        if (!ground_like && wide && floor - ylo <= 20 && near(yhi)) {
          const edit::Vertex& a = model.vertices[p->indices[0]];
          const edit::Vertex& b = model.vertices[p->indices[1]];
          const edit::Vertex& c = model.vertices[p->indices[2]];
          const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
          const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
          const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
          const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
          ground_like = len > 0 && std::fabs(ny) / len >= 0.8;
        }
        if (ground_like) continue;
        kept.push_back(p);
        for (std::size_t k = 0; k < p->corners; ++k) {
          const edit::Vertex& v = model.vertices[p->indices[k]];
          x0 = std::min<std::int64_t>(x0, v.x), x1 = std::max<std::int64_t>(x1, v.x);
          z0 = std::min<std::int64_t>(z0, v.z), z1 = std::max<std::int64_t>(z1, v.z);
        }
      }
    }
    // If everything looks like ground the choice stays whole, so the objects aren't refused as
    // empty. The area shrinks when something was dropped; the ground keeps its value.
    if (!kept.empty() && kept.size() < chosen.size()) {
      chosen = std::move(kept);
      area = area_of_box(x0, x1, z0, z1);
    }
  }

  // 6.
  if (chosen.empty()) return edit_error("PREFAB_EMPTY", "No polygons above the ground in that area.");

  // 7. Tile candidates.
  const edit::TexturePage& page = model.page;
  std::vector<std::optional<Candidate>> cands(chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const ChunkPolygon& p = *chosen[i];
    if (!(p.kind & 1)) continue;
    const std::uint32_t page_row = (p.tpage & 0x10) ? 256 : 0;
    Candidate c;
    c.clut = p.clut;
    std::uint32_t shift = 0;
    // The own page is known by its column, the low four bits times 64, and by its 256-row half
    // starting inside the image. `shift` then turns v into an image row: with the image at row 0
    // and bit 0x10 set, v 100 gives row 356.
    if ((p.tpage & 0x0F) * 64u == page.image_rect.x && page_row >= page.image_rect.y &&
        page_row < std::uint32_t{page.image_rect.y} + page.image_rect.h) {
      c.own = true;
      c.mark = kOwnMark;
      shift = page_row - page.image_rect.y;
    } else if (vram && ((p.tpage >> 7) & 3) == 0) {
      // Step 9 reads these pages four bits to a texel, so polygons with bit 7 or 8 of tpage set
      // get no tile.
      c.mark = p.tpage & 0x1F;
    } else {
      continue;
    }
    c.u0 = c.v0 = 0xFFFF;
    for (std::size_t k = 0; k < p.corners; ++k) {
      const std::uint32_t u = p.uv[k] & 0xFF, v = (p.uv[k] >> 8) + shift;
      c.u0 = std::min(c.u0, u), c.u1 = std::max(c.u1, u), c.v0 = std::min(c.v0, v), c.v1 = std::max(c.v1, v);
    }
    cands[i] = c;
  }

  // 8. Merging into tile rectangles.
  std::vector<Candidate> rects;
  for (const auto& cand : cands) {
    if (!cand) continue;
    Candidate u = *cand;
    // A rectangle that grew may reach one it missed before, so the search starts over after each
    // join. Afterwards no two entries with the same page and CLUT overlap, which step 10 relies on
    // to find a polygon's tile. Joined entries move to the end, so indices into `rects` aren't
    // settled until all candidates are in.
    for (bool again = true; again;) {
      again = false;
      for (std::size_t j = 0; j < rects.size(); ++j) {
        if (!overlaps(rects[j], u)) continue;
        u.u0 = std::min(u.u0, rects[j].u0), u.u1 = std::max(u.u1, rects[j].u1);
        u.v0 = std::min(u.v0, rects[j].v0), u.v1 = std::max(u.v1, rects[j].v1);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        again = true;
        break;
      }
    }
    rects.push_back(u);
  }

  // 9. Tiles.
  Prefab prefab;
  static constexpr char kHex[] = "0123456789abcdef";
  for (const Candidate& r : rects) {
    // Joining went by the CLUT the polygons name. The map applies only now, so it changes the
    // tile's palette and origin but not the polygons' own clut.
    std::uint16_t word = r.clut;
    for (const auto& [from, to] : options.clut_map) {
      if (from == r.clut) {
        word = to;
        break;
      }
    }
    Tile t;
    t.w = static_cast<std::uint16_t>(r.u1 - r.u0 + 1);
    t.h = static_cast<std::uint16_t>(r.v1 - r.v0 + 1);
    t.pixels.reserve(std::size_t{t.w} * t.h);
    if (r.own) {
      for (std::uint32_t y = r.v0; y <= r.v1; ++y)
        for (std::uint32_t x = r.u0; x <= r.u1; ++x) t.pixels.push_back(kHex[page_texel(page, x, y)]);
      // A CLUT word holds the row above its low six bits and x / 16 in them. 8 | 481 << 6 is row
      // 481, x 128; in a 16-wide block starting at row 480, x 128, that is entries 16 to 31.
      const std::int64_t row = word / 64 - std::int64_t{page.clut ? page.clut->rect.y : 0};
      const std::int64_t first = (word % 64) * 16 - std::int64_t{page.clut ? page.clut->rect.x : 0};
      // Negative offsets are refused before the cast to size_t, which would turn them into huge
      // numbers. The last test covers an entry list shorter than its rectangle.
      if (!page.clut || row < 0 || row >= page.clut->rect.h || first < 0 || first + 16 > page.clut->rect.w ||
          static_cast<std::size_t>(row * page.clut->rect.w + first + 16) > page.clut->entries.size())
        return edit_error("PREFAB_CLUT", "CLUT {:#06x} isn't in this chunk's palette block.", word);
      const auto at = page.clut->entries.begin() + static_cast<std::ptrdiff_t>(row * page.clut->rect.w + first);
      t.palette.assign(at, at + 16);
      // An origin names a single 256-row page, so it is set when the first and last row fall in
      // the same one.
      const std::uint32_t top = page.image_rect.y + r.v0, bottom = page.image_rect.y + r.v1;
      if (top / 256 == bottom / 256)
        t.origin = TileOrigin{static_cast<std::uint16_t>(((page.image_rect.x / 64) & 0x0F) | (top >= 256 ? 0x10 : 0)),
                              static_cast<std::uint16_t>(r.u0), static_cast<std::uint16_t>(top % 256), word};
    } else {
      const std::uint32_t vrow = (r.mark & 0x10) ? 256 : 0, vcol = (r.mark & 0x0F) * 64u;
      for (std::uint32_t y = r.v0; y <= r.v1; ++y) {
        for (std::uint32_t x = r.u0; x <= r.u1; ++x) {
          // A word packs four texels, lowest bits leftmost: 0x4321 reads 1, 2, 3, 4. Columns wrap
          // at 1024.
          const std::uint16_t w = vram->at((vcol + x / 4) % 1024, vrow + y);
          t.pixels.push_back(kHex[(w >> (4 * (x % 4))) & 0xF]);
        }
      }
      for (std::uint32_t k = 0; k < 16; ++k) t.palette.push_back(vram->at((word % 64) * 16 + k, word / 64));
      t.origin = TileOrigin{r.mark, static_cast<std::uint16_t>(r.u0), static_cast<std::uint16_t>(r.v0), word};
    }
    prefab.tiles.push_back(std::move(t));
  }

  // 10. Pool and polygons.
  const std::int32_t ox = area.c0 * 32 - 2048, oz = area.r0 * 32 - 2048;
  // Model vertex index to pool index. A vertex enters the pool on first use, so shared corners
  // stay shared and the pool follows the order of the polygons.
  std::unordered_map<std::uint16_t, std::uint16_t> pool_of;
  pool_of.reserve(chosen.size() * 4);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const ChunkPolygon& p = *chosen[i];
    PrefabPrim pp;
    PrimData& d = pp.prim;
    d.list = p.kind;
    d.code = p.code;
    d.n = p.corners;
    d.clut = p.clut;
    d.tpage = p.tpage;
    for (std::size_t k = 0; k < 4; ++k) {
      d.rgb[k] = p.colours[k];
      d.uv[k] = {static_cast<std::uint8_t>(p.uv[k] & 0xFF), static_cast<std::uint8_t>(p.uv[k] >> 8)};
    }
    for (std::size_t k = 0; k < p.corners; ++k) {
      auto [it, fresh] = pool_of.try_emplace(p.indices[k], static_cast<std::uint16_t>(prefab.pool.size()));
      if (fresh) {
        const edit::Vertex& v = model.vertices[p.indices[k]];
        prefab.pool.push_back({static_cast<std::int16_t>(v.x - ox), static_cast<std::int16_t>(v.y - ground),
                               static_cast<std::int16_t>(v.z - oz)});
      }
      d.idx[k] = it->second;
    }
    if (cands[i]) {
      const Candidate& c = *cands[i];
      for (std::size_t t = 0; t < rects.size(); ++t) {
        if (!overlaps(rects[t], c)) continue;
        pp.tile = static_cast<std::uint16_t>(t);
        // v never carried the 256-row half, and masking to 8 bits drops it from the difference:
        // for a tile at image row 356 with the image at row 0, v 107 gives (107 - 356) & 0xFF = 7.
        const std::uint32_t dv = rects[t].v0 + (c.own ? page.image_rect.y : 0);
        for (std::size_t k = 0; k < p.corners; ++k) {
          d.uv[k][0] = static_cast<std::uint8_t>((d.uv[k][0] - rects[t].u0) & 0xFF);
          d.uv[k][1] = static_cast<std::uint8_t>((d.uv[k][1] - dv) & 0xFF);
        }
        break;
      }
    }
    prefab.prims.push_back(pp);
  }

  // 11. Walk heights and the rest.
  for (std::uint32_t r = area.r0; r <= area.r1; ++r) {
    for (std::uint32_t c = area.c0; c <= area.c1; ++c) {
      const std::size_t cell = std::size_t{r} * 128 + c;
      // Row by row over the final area; cells past the end of the height list count as kNoHeight.
      prefab.heights.push_back(cell_height_of(cell < model.heights.size() ? model.heights[cell] : world::kNoHeight, ground));
    }
  }
  prefab.name = std::move(name);
  prefab.source_chunk = source_chunk;
  prefab.area = area;
  prefab.ground_y = ground;
  return prefab;
}

}  // namespace tw::core::kit
