/*
 * Builds textured house geometry in a `HouseMesh` and hands the result to a prefab. Emitters first
 * cut a rectangle of the current page into a numbered tile, then push polygons that name the tile
 * and their vertices by index; equal cuts and equal vertices are shared. Walls, porches and
 * balconies are laid out in a side's own frame of distance along, depth and height, which
 * `side_point` turns into module coordinates. Heights point upward until `add_vertex` stores them
 * negated. Errors come from cutting tiles and are passed up, so a piece made of several cuts can
 * stop with its earlier polygons already in the mesh.
 */
#include "tw-core/house/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tw::core::house {
namespace {

// Whether the inclusive rectangle lies inside the page's texels.
bool rect_in_page(const PageSource& page, std::uint32_t u0, std::uint32_t v0, std::uint32_t u1, std::uint32_t v1) {
  // Texels are 4 bits, so a word holds 4 of them and a row takes `row_words` × 2 bytes. With 64
  // words a row is 256 texels in 128 bytes, u1 may reach 255, and v1 = 255 needs 32768 bytes. The
  // sums are in 64 bits so that large coordinates can't wrap round and pass.
  if (u1 < u0 || v1 < v0) return false;
  const std::uint64_t row_bytes = std::uint64_t{page.row_words} * 2;
  return u1 < std::uint64_t{page.row_words} * 4 && (std::uint64_t{v1} + 1) * row_bytes <= page.texels.size();
}

// Two texels share a byte, the left one in the low half: u = 5 reads the high half of byte 2.
// Nothing is bounds-checked here, so the rectangle must have passed `rect_in_page` first.
std::uint8_t texel_at(const PageSource& page, std::uint32_t u, std::uint32_t v) {
  const std::uint8_t byte = page.texels[std::size_t{v} * page.row_words * 2 + u / 2];
  return static_cast<std::uint8_t>(u % 2 == 0 ? byte & 0xF : byte >> 4);
}

// Fills in only the header of a polygon. The caller still has to set idx, uv and rgb for its n
// corners, and an empty `tile` marks an untextured polygon.
kit::PrefabPrim make_prim(std::optional<std::uint16_t> tile, std::uint8_t list, std::uint8_t code, std::uint8_t n) {
  kit::PrefabPrim p;
  p.tile = tile;
  p.prim.list = list;
  p.prim.code = code;
  p.prim.n = n;
  return p;
}

std::array<std::uint8_t, 3> grey(std::uint8_t g) { return {g, g, g}; }

// A textured quad (list 7, code 0x3C) or triangle (list 5, code 0x34) lit
// evenly at `brightness`.
template <std::size_t N>
void push_grey_polygon(HouseMesh& mesh, const std::array<Point3, N>& points, std::uint16_t tile,
                       const std::array<TexelUv, N>& uv, std::uint8_t brightness) {
  static_assert(N == 3 || N == 4);
  auto p = N == 4 ? make_prim(tile, 7, 0x3C, 4) : make_prim(tile, 5, 0x34, 3);
  for (std::size_t i = 0; i < N; ++i) {
    // `add_vertex` may return an index already in use, so corners shared between polygons, or
    // within one, cost no new vertex.
    p.prim.idx[i] = mesh.add_vertex(points[i]);
    p.prim.uv[i] = uv[i];
    p.prim.rgb[i] = grey(brightness);
  }
  mesh.polygons.push_back(p);
}

// The whole tile on a quad's corners 0 to 3.
std::array<TexelUv, 4> whole_tile(const CutTile& t) {
  // Texture coordinates are inclusive: a tile 64 wide ends at 63. The −1 also lets a width of 256
  // fit in a byte. Corners go in rows, top left, top right, bottom left, bottom right, not round
  // the edge.
  const auto w = static_cast<std::uint8_t>(t.w - 1), h = static_cast<std::uint8_t>(t.h - 1);
  return {TexelUv{0, 0}, TexelUv{w, 0}, TexelUv{0, h}, TexelUv{w, h}};
}

}  // namespace

// Mixes the fields that tell two cuts apart. A collision costs only time, as the map still
// compares whole keys. An overlay adds two more rounds, and the last shift folds high bits down
// into the low ones.
std::size_t HouseMesh::TileKeyHash::operator()(const TileKey& k) const {
  std::uint64_t h = (std::uint64_t{k.page_x} << 48) ^ (std::uint64_t{k.page_y} << 32) ^ k.word;
  h = h * 0x9E3779B97F4A7C15ull ^ ((std::uint64_t{k.rect.u0} << 48) | (std::uint64_t{k.rect.v0} << 32) |
                                  (std::uint64_t{k.rect.u1} << 16) | k.rect.v1);
  if (k.overlay) {
    const auto& o = *k.overlay;
    h = h * 0x9E3779B97F4A7C15ull ^ ((std::uint64_t{o.x0} << 48) | (std::uint64_t{o.y0} << 32) |
                                    (std::uint64_t{o.x1} << 16) | o.y1);
    h = h * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{o.dx} + 1);
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// Moves the point by the mesh's origin, turns its height over and returns the index of the stored
// vertex, adding one only if it is new. With a zero origin, (128, 64, 0) is stored as (128, -64,
// 0).
std::uint16_t HouseMesh::add_vertex(Point3 p) {
  const std::array<std::int16_t, 3> stored = {wrap16(std::int64_t{p.x} + origin[0]),
                                              wrap16(-(std::int64_t{p.y} + origin[1])),
                                              wrap16(std::int64_t{p.z} + origin[2])};
  // Each coordinate goes through std::uint16_t before widening. A negative one would otherwise
  // extend its sign over the fields above it, and different vertices could get the same key.
  const std::uint64_t key = (std::uint64_t{static_cast<std::uint16_t>(stored[0])} << 32) |
                            (std::uint64_t{static_cast<std::uint16_t>(stored[1])} << 16) |
                            static_cast<std::uint16_t>(stored[2]);
  // The size before insertion is the index the new vertex will get. If the key exists, the map
  // keeps its old index and nothing is appended.
  const auto [it, added] = vertex_map_.try_emplace(key, static_cast<std::uint16_t>(vertices.size()));
  if (added) vertices.push_back(stored);
  return it->second;
}

// Returns the number and size of the tile for this rectangle, palette word and overlay on the
// current page, cutting it on first use. Each refusal comes before the tile is stored, so a failed
// cut leaves the tiles and their map as they were.
EditResult<CutTile> HouseMesh::cut_tile(const TexRect& rect, std::uint16_t word,
                                        const std::optional<TileOverlay>& overlay) {
  const PageSource& page = *page_;
  // The key holds the word as passed, not the one it resolves to. Two custom palettes standing in
  // for the same CLUT word therefore stay separate tiles.
  const TileKey key{page.x, page.y, rect, word, overlay};
  const CutTile size{0, static_cast<std::uint16_t>(rect.u1 - rect.u0 + 1),
                     static_cast<std::uint16_t>(rect.v1 - rect.v0 + 1)};
  // Only finished tiles enter the map, so a hit needs none of the checks below.
  if (const auto found = tile_map_.find(key); found != tile_map_.end()) {
    return CutTile{found->second, size.w, size.h};
  }

  std::uint16_t stored = word;
  const std::vector<std::uint16_t>* custom = nullptr;
  // A word from 0xF000 up is a custom palette only if one with that number exists: 0xF001 needs at
  // least two. Otherwise it is read as a plain CLUT word, whose row would be 960 or more, and is
  // refused below.
  if (word >= 0xF000 && std::size_t{word} - 0xF000u < custom_palettes.size()) {
    const auto& entry = custom_palettes[word - 0xF000u];
    stored = entry.word;
    custom = &entry.colours;
  }

  if (!rect_in_page(page, rect.u0, rect.v0, rect.u1, rect.v1)) {
    return edit_error("HOUSE_TEXTURE", "The texture rectangle ({}, {})\u2013({}, {}) isn't in the page.", rect.u0,
                      rect.v0, rect.u1, rect.v1);
  }
  if (overlay && !rect_in_page(page, overlay->x0, overlay->y0, overlay->x1, overlay->y1)) {
    return edit_error("HOUSE_TEXTURE", "The pasted picture ({}, {})\u2013({}, {}) isn't in the page.", overlay->x0,
                      overlay->y0, overlay->x1, overlay->y1);
  }

  kit::Tile tile;
  tile.w = size.w;
  tile.h = size.h;
  tile.pixels.reserve(std::size_t{size.w} * size.h);
  for (std::uint32_t v = rect.v0; v <= rect.v1; ++v) {
    for (std::uint32_t u = rect.u0; u <= rect.u1; ++u) {
      std::uint32_t su = u, sv = v;
      if (overlay) {
        // The subtraction wraps on purpose. A texel left of the pasted picture becomes a huge
        // offset, so one comparison covers both edges. With u0 = 0, dx = 16 and a picture 16 wide,
        // u = 20 gives 4 and takes the picture's fifth column, while u = 10 gives 65530 and keeps
        // its own texel. Downwards the picture starts at the tile's top row.
        const auto du = static_cast<std::uint16_t>(u - (rect.u0 + overlay->dx));
        const auto dv = static_cast<std::uint16_t>(v - rect.v0);
        if (du <= static_cast<std::uint16_t>(overlay->x1 - overlay->x0) &&
            dv <= static_cast<std::uint16_t>(overlay->y1 - overlay->y0)) {
          su = overlay->x0 + du;
          sv = overlay->y0 + dv;
        }
      }
      tile.pixels.push_back(kHexDigits[texel_at(page, su, sv)]);
    }
  }

  if (!page.clut) return edit_error("HOUSE_TEXTURE", "The page has no palettes.");
  const auto& clut = *page.clut;
  // The low 6 bits of a CLUT word count steps of 16 across, the rest is the row: 0x7A45 gives
  // column 5 × 16 = 80 and row 489.
  const std::uint32_t column = (stored & 63u) * 16;
  const std::uint32_t row = stored >> 6;
  // Video memory has 512 rows: a word naming a row past them names nothing.
  if (row > 511 || row < clut.y || column < clut.x) {
    return edit_error("HOUSE_TEXTURE", "CLUT 0x{:04x} isn't in the page's palettes.", stored);
  }
  if (custom) {
    // Texels are 4-bit indices, so 16 colours are needed, no more and no fewer. The word a custom
    // palette stands in for must still pass the row and column test above, since it goes into the
    // tile's origin.
    if (custom->size() != 16) return edit_error("HOUSE_PALETTE", "A palette of your own has 16 colours.");
    tile.palette = *custom;
  } else {
    // Position of the first colour inside the page's own block of palettes. For a block at (0,
    // 480) with rows of 256, column 80 of row 489 is 9 × 256 + 80 = 2384, so the block needs at
    // least 2400 words.
    const std::uint64_t first = std::uint64_t{row - clut.y} * clut.row_length + (column - clut.x);
    if (first + 16 > clut.words.size()) {
      return edit_error("HOUSE_TEXTURE", "CLUT 0x{:04x} isn't in the page.", stored);
    }
    tile.palette.assign(clut.words.begin() + static_cast<std::ptrdiff_t>(first),
                        clut.words.begin() + static_cast<std::ptrdiff_t>(first + 16));
  }
  // A tile with a pasted picture matches no single rectangle of the page, so it gets no origin.
  if (!overlay) {
    const std::uint32_t y = std::uint32_t{page.y} + rect.v0;
    tile.origin = kit::TileOrigin{static_cast<std::uint16_t>(page.x / 64 + ((y & 0x100) ? 16 : 0)), rect.u0,
                                  static_cast<std::uint16_t>(y % 256), stored};
  }
  // Tile numbers have 16 bits, so 65535 is the last one that can be given out.
  if (tiles.size() > std::numeric_limits<std::uint16_t>::max()) {
    return edit_error("HOUSE_SIZE", "The house has too many texture tiles.");
  }
  const auto number = static_cast<std::uint16_t>(tiles.size());
  tiles.push_back(std::move(tile));
  tile_map_.emplace(key, number);
  return CutTile{number, size.w, size.h};
}

std::uint16_t HouseMesh::add_custom_palette(std::uint16_t word, std::span<const std::uint16_t> colours) {
  for (std::size_t i = 0; i < custom_palettes.size(); ++i) {
    const auto& c = custom_palettes[i];
    if (c.word == word && std::equal(c.colours.begin(), c.colours.end(), colours.begin(), colours.end())) {
      return static_cast<std::uint16_t>(0xF000 + i);
    }
  }
  custom_palettes.push_back(CustomPalette{word, std::vector<std::uint16_t>(colours.begin(), colours.end())});
  return static_cast<std::uint16_t>(0xF000 + custom_palettes.size() - 1);
}

// The cross product of b − a and c − a, not scaled to unit length. (0,0,0), (1,0,0), (0,1,0) give
// (0,0,1), swapping b and c turns the sign, and three points in a line give zeros.
std::array<std::int32_t, 3> face_normal(Point3 a, Point3 b, Point3 c) {
  const std::int32_t ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const std::int32_t vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

// An untextured quad in one colour. Red is the lowest byte of `colour_bgr`, so 0x0000FF comes out
// as (255, 0, 0).
void push_flat_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, std::uint32_t colour_bgr) {
  auto p = make_prim(std::nullopt, 2, 0x28, 4);
  const std::array<std::uint8_t, 3> rgb = {static_cast<std::uint8_t>(colour_bgr & 0xFF),
                                           static_cast<std::uint8_t>(colour_bgr >> 8 & 0xFF),
                                           static_cast<std::uint8_t>(colour_bgr >> 16 & 0xFF)};
  for (int i = 0; i < 4; ++i) {
    p.prim.idx[i] = mesh.add_vertex(points[i]);
    p.prim.rgb[i] = rgb;
  }
  mesh.polygons.push_back(p);
}

// Corners and uv go in rows, as in `whole_tile`. The tile number must come from a cut in this same
// mesh, and uv counts from the tile's own corner, not the page's.
void push_cut_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, std::uint16_t tile,
                   const std::array<TexelUv, 4>& uv, std::uint8_t brightness) {
  push_grey_polygon(mesh, points, tile, uv, brightness);
}

void push_tile_triangle(HouseMesh& mesh, const std::array<Point3, 3>& points, std::uint16_t tile,
                        const std::array<TexelUv, 3>& uv, std::uint8_t brightness) {
  push_grey_polygon(mesh, points, tile, uv, brightness);
}

// Cuts before pushing, so a refused texture adds no polygon. The rectangle is taken from whichever
// page the mesh is set to.
EditResult<void> push_tile_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, const TexRect& rect,
                                std::uint16_t word, const std::array<TexelUv, 4>& uv, std::uint8_t brightness) {
  auto tile = mesh.cut_tile(rect, word, std::nullopt);
  if (!tile) return std::unexpected(std::move(tile.error()));
  push_cut_quad(mesh, points, tile->number, uv, brightness);
  return {};
}

EditResult<void> push_gable_triangle(HouseMesh& mesh, const std::array<Point3, 3>& points, std::uint16_t word,
                                     const std::array<TexelUv, 3>& uv, std::uint8_t brightness) {
  // The gable picture is a fixed 64 by 32 cut, so uv should stay within 0 to 63 and 0 to 31. Only
  // the palette word varies.
  auto tile = mesh.cut_tile(TexRect{0, 176, 63, 207}, word, std::nullopt);
  if (!tile) return std::unexpected(std::move(tile.error()));
  push_tile_triangle(mesh, points, tile->number, uv, brightness);
  return {};
}

EditResult<void> push_shaded_tile_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, const TexRect& rect,
                                       std::uint16_t word, const std::array<TexelUv, 4>& uv,
                                       const std::array<std::array<std::uint8_t, 3>, 4>& rgb, bool force_shading) {
  auto tile = mesh.cut_tile(rect, word, std::nullopt);
  if (!tile) return std::unexpected(std::move(tile.error()));
  // Four equal corner colours need no blending, so the polygon goes out as the evenly lit kind
  // (list 3, code 0x2C) unless the caller insists on the shaded one.
  const bool flat = !force_shading && rgb[0] == rgb[1] && rgb[0] == rgb[2] && rgb[0] == rgb[3];
  auto p = flat ? make_prim(tile->number, 3, 0x2C, 4) : make_prim(tile->number, 7, 0x3C, 4);
  for (int i = 0; i < 4; ++i) {
    p.prim.idx[i] = mesh.add_vertex(points[i]);
    p.prim.uv[i] = uv[i];
    p.prim.rgb[i] = flat ? rgb[0] : rgb[i];
  }
  mesh.polygons.push_back(p);
  return {};
}

std::uint8_t wall_brightness(Side side) {
  constexpr std::array<std::uint8_t, 4> table = {64, 72, 88, 110};
  // The mask keeps the index inside the table of four whatever value the side holds.
  return table[static_cast<std::size_t>(side) & 3];
}

std::uint8_t roof_brightness(Side side) {
  constexpr std::array<std::uint8_t, 4> table = {100, 112, 150, 135};
  return table[static_cast<std::size_t>(side) & 3];
}

SideRect module_side_rect(std::int32_t mx, std::int32_t mz, Side side) {
  return SideRect{mx * 128, mz * 128, mx * 128 + 128, mz * 128 + 128, side};
}

// Turns a position on a side into module space: s runs left to right as seen from outside, d goes
// inward, and a negative d sticks out of the wall. On the module from 0 to 128, s = 32 and d = -64
// give (x, z) = (32, -64) on the south, (192, 32) on the east, (96, 192) on the north and (-64,
// 96) on the west.
Point3 side_point(const SideRect& r, std::int32_t s, std::int32_t d, std::int32_t y) {
  std::int32_t x = 0, z = 0;
  switch (r.side) {
    case Side::North: x = r.x1 - s, z = r.z1 - d; break;
    case Side::East: x = r.x1 - d, z = r.z0 + s; break;
    case Side::South: x = r.x0 + s, z = r.z0 + d; break;
    case Side::West: x = r.x0 + d, z = r.z1 - s; break;
  }
  return Point3{wrap16(x), wrap16(y), wrap16(z)};
}

// Picks the texel for a wall point: u grows along the wall, v downward from the mapping's top.
// Points outside the mapping are clamped to the tile's edge and don't repeat it.
TexelUv wall_uv(const WallMapping& m, WallPoint p) {
  if (m.w == 0 || m.h == 0) return {0, 0};
  const std::int32_t wl = m.w - 1, hl = m.h - 1;
  // floor((s·(W−1) + 64) / 128)
  const std::int32_t num = std::int32_t{p.s} * wl + 64;
  // Integer division cuts toward zero, so negative values need their own form to round down. For a
  // tile 64 wide, s = 64 gives (64 × 63 + 64) / 128 = 32, and s = 128 gives 63, the last texel.
  std::int32_t u = num >= 0 ? num / 128 : -((-num + 127) / 128);
  u = std::clamp(u, 0, wl);
  if (m.mirror) u = wl - u;
  std::int32_t v = 0;
  const std::int32_t span = std::int32_t{m.top} - m.bottom;
  // Rounded to the nearest texel. With top 128, bottom 64 and 32 rows, y = 96 gives (31 × 32 + 32)
  // / 64 = 16. Where top equals bottom, v stays 0 and nothing is divided by zero.
  if (span != 0) v = std::clamp((hl * (std::int32_t{m.top} - p.y) + span / 2) / span, 0, hl);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v)};
}

// Draws an outline given in order round its edge, as `band_outline` returns it. Needless points
// are dropped first, so that a clipped band becomes one quad where it can and triangles otherwise.
void emit_wall_polygon(HouseMesh& mesh, const SideRect& rect, std::span<const WallPoint> points,
                       const WallMapping& mapping, std::uint16_t tile, std::uint8_t brightness) {
  std::vector<WallPoint> pts;
  pts.reserve(points.size());
  for (const WallPoint& p : points) {
    // Drops a repeat of the previous point, and a last point that closes the outline on the first.
    if (!pts.empty() && (p == pts.back() || p == pts.front())) continue;
    pts.push_back(p);
  }
  // Removing a point gives its neighbours a new neighbour, so the search starts over after each
  // removal until nothing more goes or fewer than 3 points are left.
  for (bool removed = true; removed && pts.size() >= 3;) {
    removed = false;
    const std::size_t n = pts.size();
    for (std::size_t j = 0; j < n; ++j) {
      const WallPoint& p = pts[(j + n - 1) % n];
      const WallPoint& q = pts[(j + 1) % n];
      const WallPoint& c = pts[j];
      // Equal products mean that c lies on the line through its neighbours p and q. For (0,0),
      // (64,0), (128,0) both sides are 0, so the middle point goes.
      if ((std::int32_t{q.y} - p.y) * (std::int32_t{c.s} - p.s) == (std::int32_t{q.s} - p.s) * (std::int32_t{c.y} - p.y)) {
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(j));
        removed = true;
        break;
      }
    }
  }
  if (pts.size() < 3) return;
  const auto at = [&](const WallPoint& p) { return side_point(rect, p.s, 0, p.y); };
  const auto uv = [&](const WallPoint& p) { return wall_uv(mapping, p); };
  if (pts.size() == 4) {
    // The outline runs round the edge while a quad takes its corners in rows, so the last two
    // points change places. Without that the quad would cross over itself.
    push_grey_polygon<4>(mesh, {at(pts[0]), at(pts[1]), at(pts[3]), at(pts[2])}, tile,
                         {uv(pts[0]), uv(pts[1]), uv(pts[3]), uv(pts[2])}, brightness);
    return;
  }
  // A fan from the first point: five points give triangles 0-1-2, 0-2-3 and 0-3-4. This fills the
  // shape properly only if the outline is convex.
  for (std::size_t k = 1; k + 1 < pts.size(); ++k)
    push_grey_polygon<3>(mesh, {at(pts[0]), at(pts[k]), at(pts[k + 1])}, tile,
                         {uv(pts[0]), uv(pts[k]), uv(pts[k + 1])}, brightness);
}

// Sets the mesh to the page the reference lives on before cutting. The mesh stays on that page
// afterwards, so a later direct `cut_tile` reads from it too.
EditResult<CutTile> cut_ref_tile(HouseMesh& mesh, const TextureRef& ref, const HousePaints& paints,
                                 const std::optional<TileOverlay>& overlay) {
  mesh.set_page(texture_page(ref, *paints.pages));
  return mesh.cut_tile(ref.rect, texture_palette_word(ref, paints.house, paints.chimney), overlay);
}

// The outline of a wall band, from its top left corner along the top and round. With clipping on,
// only the part on or above the line from `clip.left` at s 0 to `clip.right` at s 128 is kept; a
// band wholly below it gives no points, which `emit_wall_polygon` draws as nothing.
std::vector<WallPoint> band_outline(std::int16_t bottom, std::int16_t top, const ClipLine& clip) {
  const std::array<WallPoint, 4> corners = {WallPoint{0, top}, WallPoint{128, top}, WallPoint{128, bottom},
                                            WallPoint{0, bottom}};
  if (!clip.on) return {corners.begin(), corners.end()};
  auto distance = [&](const WallPoint& p) {
    // Corners lie only at s 0 or 128, so the line's height there is one of its two ends and needs
    // no interpolation.
    const std::int64_t h = p.s == 0 ? clip.left : clip.right;
    return 128 * std::int64_t{p.y} - 128 * h;
  };
  auto round16 = [](double v) {
    return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
  };
  std::vector<WallPoint> out;
  for (int i = 0; i < 4; ++i) {
    const WallPoint& a = corners[i];
    const std::int64_t d1 = distance(a), d2 = distance(corners[(i + 1) % 4]);
    if (d1 >= 0) out.push_back(a);
    // A corner exactly on the line is kept as a corner. Adding a crossing for it as well would
    // repeat the point.
    if (d1 == 0 || d2 == 0 || (d1 > 0) == (d2 > 0)) continue;
    // How far along the edge the line crosses. A band from 0 to 128 cut level at 64 has distances
    // 8192 and -8192 on its right edge, so t = 0.5 and the crossing is at 128 − 128 × 0.5 = 64.
    const double t = static_cast<double>(d1) / static_cast<double>(d1 - d2);
    switch (i) {
      case 0: out.push_back({round16(128 * t), top}); break;
      case 1: out.push_back({128, round16(top + (bottom - top) * t)}); break;
      case 2: out.push_back({round16(128 - 128 * t), bottom}); break;
      default: out.push_back({0, round16(bottom + (top - bottom) * t)}); break;
    }
  }
  return out;
}

EditResult<void> emit_band_panel(HouseMesh& mesh, const SideRect& rect, std::int16_t bottom, std::int16_t top,
                                 const TextureRef& ref, bool mirror, const ClipLine& clip, std::uint8_t brightness,
                                 const HousePaints& paints) {
  auto tile = cut_ref_tile(mesh, ref, paints);
  if (!tile) return std::unexpected(std::move(tile.error()));
  const auto outline = band_outline(bottom, top, clip);
  // The mapping takes the band's full height, not the clipped one, so a cut band shows part of its
  // picture and doesn't squeeze the whole of it in.
  emit_wall_polygon(mesh, rect, outline, WallMapping{tile->w, tile->h, mirror, top, bottom}, tile->number,
                    brightness);
  return {};
}

// Takes its four points in rows, top pair first, and passes them on without the clean-up or
// reordering of `emit_wall_polygon`. The picture covers the heights from `texture_top` down to
// `texture_top` − `span`, whatever the points are; points beyond that get the edge texel.
void emit_wall_quad(HouseMesh& mesh, const SideRect& rect, const std::array<WallPoint, 4>& points,
                    std::int16_t texture_top, std::int16_t span, const CutTile& tile, bool mirror,
                    std::uint8_t brightness) {
  if (span == 0 || tile.w == 0 || tile.h == 0) return;
  auto prim = make_prim(tile.number, 7, 0x3C, 4);
  const std::int32_t wl = tile.w - 1, hl = tile.h - 1;
  for (int i = 0; i < 4; ++i) {
    const WallPoint& p = points[i];
    std::int32_t u = std::clamp((std::int32_t{p.s} * wl + 64) / 128, 0, wl);
    if (mirror) u = wl - u;
    const std::int32_t v = std::clamp((span / 2 + hl * (std::int32_t{texture_top} - p.y)) / span, 0, hl);
    prim.prim.idx[i] = mesh.add_vertex(side_point(rect, p.s, 0, p.y));
    prim.prim.uv[i] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v)};
    prim.prim.rgb[i] = grey(brightness);
  }
  mesh.polygons.push_back(prim);
}

// A 64 by 64 shaft with `base` at its lowest x and z, from `base.y` up to `top`, plus a cap. `top`
// is a height, not a length.
EditResult<void> emit_chimney(HouseMesh& mesh, Point3 base, std::int16_t top, const HousePaints& paints) {
  auto side = cut_ref_tile(mesh, paints.style->chimney_side, paints);
  if (!side) return std::unexpected(std::move(side.error()));
  const std::int16_t x = base.x, z = base.z, yb = base.y;
  const auto x2 = wrap16(x + 64), z2 = wrap16(z + 64);
  struct Face {
    std::int16_t ax, az, bx, bz;
    std::uint8_t brightness;
  };
  // Each face runs from a to b left to right as seen from outside, so the picture isn't mirrored
  // on any of them.
  const std::array<Face, 4> faces = {Face{x, z, x2, z, 88}, Face{x2, z, x2, z2, 72}, Face{x2, z2, x, z2, 64},
                                     Face{x, z2, x, z, 110}};
  for (const Face& f : faces) {
    push_cut_quad(mesh,
                  {Point3{f.ax, top, f.az}, Point3{f.bx, top, f.bz}, Point3{f.ax, yb, f.az}, Point3{f.bx, yb, f.bz}},
                  side->number, whole_tile(*side), f.brightness);
  }
  auto cap = cut_ref_tile(mesh, paints.style->chimney_top, paints);
  if (!cap) return std::unexpected(std::move(cap.error()));
  // The cap's first row is its far edge, z2, so the picture's top points away from the front.
  push_cut_quad(mesh, {Point3{x, top, z2}, Point3{x2, top, z2}, Point3{x, top, z}, Point3{x2, top, z}},
                cap->number, whole_tile(*cap), 120);
  return {};
}

// A box from a to b along the wall, c to e in depth and yb to yt in height, with four sides and no
// top or bottom. c is the outer depth, so the face lit at `g` looks away from the wall.
EditResult<void> emit_post(HouseMesh& mesh, const SideRect& rect, std::int32_t a, std::int32_t b, std::int32_t c,
                           std::int32_t e, std::int32_t yb, std::int32_t yt, const TextureRef& ref,
                           std::uint8_t g, const HousePaints& paints) {
  auto tile = cut_ref_tile(mesh, ref, paints);
  if (!tile) return std::unexpected(std::move(tile.error()));
  struct Face {
    std::int32_t s0, d0, s1, d1;
    std::uint8_t brightness;
  };
  // The shades are offsets from `g` kept in a byte, so `g` has to lie between 24 and 243. Values
  // from `wall_brightness`, 64 to 110, give 40 to 122.
  const std::array<Face, 4> faces = {Face{a, c, b, c, g}, Face{b, e, a, e, static_cast<std::uint8_t>(g - 24)},
                                     Face{a, e, a, c, static_cast<std::uint8_t>(g + 12)},
                                     Face{b, c, b, e, static_cast<std::uint8_t>(g - 12)}};
  for (const Face& f : faces) {
    push_cut_quad(mesh,
                  {side_point(rect, f.s0, f.d0, yt), side_point(rect, f.s1, f.d1, yt), side_point(rect, f.s0, f.d0, yb),
                   side_point(rect, f.s1, f.d1, yb)},
                  tile->number, whole_tile(*tile), f.brightness);
  }
  return {};
}

EditResult<void> emit_porch(HouseMesh& mesh, const SideRect& rect, const HousePaints& paints) {
  const StyleDef& style = *paints.style;
  const std::uint8_t wall = wall_brightness(rect.side);
  auto roof = cut_ref_tile(mesh, style.roof_tile, paints);
  if (!roof) return std::unexpected(std::move(roof.error()));
  // The roof's lower edge samples row k of the tile, so the slope shows only its top rows: a scale
  // of 64 gives 32, and scales up to 3 give 1.
  const auto k = static_cast<std::uint8_t>(style.roof_v_scale > 3 ? style.roof_v_scale / 2 : 1);
  const auto rw = static_cast<std::uint8_t>(roof->w - 1);
  // The roof falls from height 128 at the wall to 96 at 64 units out. Negative depths are outside
  // the wall.
  push_cut_quad(mesh,
                {side_point(rect, 0, 0, 128), side_point(rect, 128, 0, 128), side_point(rect, 0, -64, 96),
                 side_point(rect, 128, -64, 96)},
                roof->number, {TexelUv{0, 0}, TexelUv{rw, 0}, TexelUv{0, k}, TexelUv{rw, k}},
                roof_brightness(rect.side));
  auto beam = cut_ref_tile(mesh, style.beam_tile, paints);
  if (!beam) return std::unexpected(std::move(beam.error()));
  push_cut_quad(mesh,
                {side_point(rect, 0, -64, 96), side_point(rect, 128, -64, 96), side_point(rect, 0, -64, 88),
                 side_point(rect, 128, -64, 88)},
                beam->number, whole_tile(*beam), wall);
  // Two posts 8 wide, each 4 in from an end of the module. They stop at 88, where the beam's lower
  // edge is.
  for (const std::int32_t s : {4, 116}) {
    if (auto r = emit_post(mesh, rect, s, s + 8, -60, -52, 0, 88, style.post_tile, wall, paints); !r) return r;
  }
  return {};
}

// A deck 48 deep at the floor height of the storey, 128 for storey 1, with an edge 8 high below it
// and a railing on top.
EditResult<void> emit_balcony(HouseMesh& mesh, const SideRect& rect, std::uint8_t storey, const HousePaints& paints) {
  const StyleDef& style = *paints.style;
  const std::uint8_t wall = wall_brightness(rect.side);
  const std::int32_t f = std::int32_t{storey} * 128;
  auto beam = cut_ref_tile(mesh, style.beam_tile, paints);
  if (!beam) return std::unexpected(std::move(beam.error()));
  push_cut_quad(mesh,
                {side_point(rect, 0, 0, f), side_point(rect, 128, 0, f), side_point(rect, 0, -48, f),
                 side_point(rect, 128, -48, f)},
                beam->number, whole_tile(*beam), 118);
  push_cut_quad(mesh,
                {side_point(rect, 0, -48, f), side_point(rect, 128, -48, f), side_point(rect, 0, -48, f - 8),
                 side_point(rect, 128, -48, f - 8)},
                beam->number, whole_tile(*beam), wall);
  struct Piece {
    std::int32_t a, b, c, e, yb, yt;
  };
  // Three posts 48 high, then the front rail, which fills the gap from 9 to 119 between the outer
  // posts, then two side rails from the posts' inner faces at -39 back to 1 short of the wall.
  const std::array<Piece, 6> pieces = {Piece{1, 9, -47, -39, f, f + 48},         Piece{60, 68, -47, -39, f, f + 48},
                                       Piece{119, 127, -47, -39, f, f + 48},     Piece{9, 119, -45, -41, f + 40, f + 46},
                                       Piece{3, 7, -39, -1, f + 40, f + 46},     Piece{121, 125, -39, -1, f + 40, f + 46}};
  for (const Piece& p : pieces) {
    if (auto r = emit_post(mesh, rect, p.a, p.b, p.c, p.e, p.yb, p.yt, style.post_tile, wall, paints); !r) return r;
  }
  return {};
}

// Replaces the prefab's vertices, polygons and tiles and leaves its other fields alone. The three
// lists must go together, since polygons refer to the other two by index. The mesh's lookup maps
// aren't carried over, so nothing more should be added to the mesh afterwards.
void move_mesh_into(HouseMesh&& mesh, kit::Prefab& prefab) {
  prefab.pool = std::move(mesh.vertices);
  prefab.prims = std::move(mesh.polygons);
  prefab.tiles = std::move(mesh.tiles);
}

}  // namespace tw::core::house
