/*
 * Turns the video memory pages used by a mesh into one packed image and points the mesh at it.
 * build_mesh_atlas groups textured polygons by key_of, measures each group with Box, has
 * pack_atlas_tiles place the rectangles, then samples the texels and rewrites polygon coordinates.
 * The polygons hold page coordinates until that last step, so everything that samples for them
 * must come first.
 */
#include "tw-core/model/mesh/atlas.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace tw::core::model {
namespace {

using Key = std::pair<std::uint16_t, std::uint16_t>;

// Two polygons share a tile when these values match. The mask drops bits 5, 6 and those above 8,
// so 0x0269 and 0x0009 give the same page. With bit 8 set the texels hold colours directly, so the
// CLUT is zeroed to keep it from splitting the tile.
Key key_of(const ViewPolygon& p) {
  return {static_cast<std::uint16_t>(p.tpage & 0x19F), static_cast<std::uint16_t>((p.tpage & 0x100) ? 0 : p.clut)};
}

// Starts inside out, so the first corner sets all four sides. Both ends are inclusive, and the
// start values assume page coordinates of at most 255.
struct Box {
  std::uint16_t u0 = 255, v0 = 255, u1 = 0, v1 = 0;
  void widen(const ViewPolygon& p) {
    for (std::size_t k = 0; k < p.n && k < 4; ++k) {
      u0 = std::min(u0, p.u[k]);
      v0 = std::min(v0, p.v[k]);
      u1 = std::max(u1, p.u[k]);
      v1 = std::max(v1, p.v[k]);
    }
  }
};

}  // namespace

std::pair<std::uint32_t, std::uint32_t> pack_atlas_tiles(std::vector<AtlasTile>& tiles) {
  if (tiles.empty()) return {16, 1};
  double s = 0;
  std::uint32_t widest = 0;
  for (const AtlasTile& t : tiles) {
    s += double(t.w) * double(t.h);
    widest = std::max<std::uint32_t>(widest, t.w);
  }
  // The square root of the total area gives a square; 15% more allows for shelf waste. An area of
  // 1650 gives 46.7, so 47, which then rounds up to 48.
  std::uint32_t width = static_cast<std::uint32_t>(std::ceil(std::sqrt(s) * 1.15));
  // Without this a wide, flat tile could be broader than the atlas, and even an empty shelf would
  // not hold it.
  width = std::max(width, widest);
  if (width < 17) width = 16;
  width = (width + 15) / 16 * 16;
  std::vector<std::size_t> order(tiles.size());
  std::iota(order.begin(), order.end(), 0);
  // Tallest first, so later tiles never raise a shelf they join. The stable sort leaves equal
  // sizes in key order, which keeps the layout repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (tiles[a].h != tiles[b].h) return tiles[a].h > tiles[b].h;
    return tiles[a].w > tiles[b].w;
  });
  std::uint32_t x = 0, top = 0, shelf = 0;
  for (std::size_t i : order) {
    AtlasTile& t = tiles[i];
    if (x + t.w > width) {
      x = 0;
      // The old shelf height must be added before the next line replaces it.
      top += shelf;
      shelf = t.h;
    } else {
      shelf = std::max<std::uint32_t>(shelf, t.h);
    }
    t.x = static_cast<std::uint16_t>(x);
    t.y = static_cast<std::uint16_t>(top);
    x += t.w;
  }
  return {width, std::max<std::uint32_t>(top + shelf, 1)};
}

// Call it once per mesh: it overwrites the page coordinates that it reads.
MeshAtlas build_mesh_atlas(ViewMesh& mesh, const vram::MarkedVram& image) {
  std::map<Key, Box> boxes;
  for (const ViewPolygon& p : mesh.polygons)
    if (p.flags & kPolyTextured) boxes[key_of(p)].widen(p);
  MeshAtlas atlas;
  std::map<Key, std::uint16_t> index;
  for (const auto& [key, box] : boxes) {
    index[key] = static_cast<std::uint16_t>(atlas.tiles.size());
    atlas.tiles.push_back({key.first, key.second, 0, 0, static_cast<std::uint16_t>(box.u1 - box.u0 + 1),
                           static_cast<std::uint16_t>(box.v1 - box.v0 + 1), box.u0, box.v0});
  }
  // Packing sets positions but does not reorder the tiles, so the numbers in index stay valid.
  std::tie(atlas.width, atlas.height) = pack_atlas_tiles(atlas.tiles);
  atlas.rgba.assign(std::size_t{atlas.width} * atlas.height * 4, 0);
  std::vector<bool> partly_unloaded(atlas.tiles.size(), false);
  for (std::size_t i = 0; i < atlas.tiles.size(); ++i) {
    const AtlasTile& t = atlas.tiles[i];
    for (std::uint32_t r = 0; r < t.h; ++r) {
      for (std::uint32_t c = 0; c < t.w; ++c) {
        const std::uint32_t px = vram::vram_sample_texel(image, t.tpage, t.clut, static_cast<std::uint8_t>(t.u0 + c),
                                                         static_cast<std::uint8_t>(t.v0 + r));
        if ((px >> 24) == vram::kPlaceholderAlpha) partly_unloaded[i] = true;
        store_u32le(atlas.rgba.data() + (std::size_t{t.y + r} * atlas.width + t.x + c) * 4, px);
      }
    }
  }
  for (ViewPolygon& p : mesh.polygons) {
    if (!(p.flags & kPolyTextured)) continue;
    const std::uint16_t ti = index.at(key_of(p));
    const AtlasTile& t = atlas.tiles[ti];
    p.tile = ti;
    // A tile without placeholder texels needs no closer look. Otherwise the polygon's own bounding
    // box is sampled, so a triangle can be marked for a texel in its box that lies outside its
    // edges. This has to run before the coordinates move below.
    if (partly_unloaded[ti]) {
      Box own;
      own.widen(p);
      bool unowned = false;
      for (std::uint32_t v = own.v0; v <= own.v1 && !unowned; ++v)
        for (std::uint32_t u = own.u0; u <= own.u1 && !unowned; ++u)
          unowned = (vram::vram_sample_texel(image, t.tpage, t.clut, static_cast<std::uint8_t>(u),
                                             static_cast<std::uint8_t>(v)) >> 24) == vram::kPlaceholderAlpha;
      if (unowned) p.flags |= kPolyUnowned;
    }
    for (std::size_t k = 0; k < 4; ++k) {
      p.u[k] = static_cast<std::uint16_t>(p.u[k] + t.x - t.u0);
      p.v[k] = static_cast<std::uint16_t>(p.v[k] + t.y - t.v0);
    }
  }
  return atlas;
}

}  // namespace tw::core::model
