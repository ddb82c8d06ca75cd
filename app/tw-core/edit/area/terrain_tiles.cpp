/*
 * Turns tile descriptions into geometry: corner heights, a texture picked from the neighbouring
 * materials, quads and cliff walls, and finally draw groups and walk heights. Quads and walls
 * collect in a TerrainBuilder, whose vertex pool merges equal points so that neighbouring tiles
 * share them. Polygon indices refer to that pool, so it must have become the model's vertices
 * before append_new_groups sorts the polygons by position. Heights follow the rule that smaller y
 * is higher.
 */
#include "tw-core/edit/area/terrain_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {

namespace {

std::int16_t i16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Side steps N, E, S, W.
constexpr std::array<std::array<int, 2>, 4> kSideStep{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

// Decides which of two neighbours draws the blend. Material 5 draws it against any other material,
// while 3 and 4 draw it only against 0 and 1; so between 3 and 5 the edge falls to the 5 tile, and
// between 3 and 4 there is none. A missing neighbour gives no edge.
bool soft_edge_of(std::uint8_t k, const std::optional<std::uint8_t>& n) {
  if (!n) return false;
  if (k == 5) return *n != 5;
  return *n < 2;
}

TileTexture tex(std::uint16_t cell, std::uint16_t clut, std::uint8_t turn, std::array<bool, 4> edges = {}) {
  return TileTexture{cell, clut, turn, edges};
}

// Gives the texture position of one tile corner, counted NW, NE, SE, SW, after turning the cell by
// quarter turns. Cell 0x306 is column 6, row 3, so it starts at (192, 96); with turn 1, corner 0
// takes cell corner 3, which is (192, 127). The + 31 stays on the cell's last texel, and 7 * 32 +
// 31 = 255 still fits a byte.
std::uint16_t tex_coord(std::uint16_t cell, std::uint8_t turn, int corner) {
  const int u = (cell & 7) * 32;
  const int v = ((cell >> 8) & 7) * 32;
  const std::array<std::array<int, 2>, 4> c{{{u, v}, {u + 31, v}, {u + 31, v + 31}, {u, v + 31}}};
  const auto& p = c[static_cast<std::size_t>((corner - turn) & 3)];
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Plain division rounds towards zero, which would put -1 and 1 in the same 512-unit square; here
// -1 / 512 gives -1. The divisor must not be zero.
int floor_div_tiles(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int16_t round_clamp_i16(double v) {
  const double r = std::round(v);  // halves away from zero
  return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// Each corner passes through uint16_t first: widening a negative height directly would set all the
// upper bits and spoil the other corners.
std::uint64_t pack_corners(const TileCorners& c) {
  auto w = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
  return w(c.nw) | (w(c.ne) << 16) | (w(c.se) << 32) | (w(c.sw) << 48);
}

// Inverse of pack_corners: the cast to 16 bits drops the corners above, and the cast to int16_t
// brings back the sign.
TileCorners unpack_corners(std::uint64_t word) {
  auto h = [&](int shift) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> shift)); };
  return TileCorners{h(0), h(16), h(32), h(48)};
}

// Each level raises the tile by 64, a ramp of 1 to 4 raises its north, east, south or west side by
// 64 more, and each drop lowers everything by 16. The top of a ramp thus meets the next level. For
// level 1, ramp 1, drop 2, the north corners are -256 + 32 = -224 and the south ones -192 + 32 =
// -160.
TileCorners tile_corners(int level, int ramp, int drop) {
  const int h0 = -128 - 64 * level;
  const int h1 = h0 - 64;
  int nw = h0, ne = h0, se = h0, sw = h0;
  switch (ramp) {
    case 1: nw = ne = h1; break;
    case 2: ne = se = h1; break;
    case 3: se = sw = h1; break;
    case 4: sw = nw = h1; break;
    default: break;
  }
  const int d = 16 * drop;
  return TileCorners{i16(nw + d), i16(ne + d), i16(se + d), i16(sw + d)};
}

// Materials 1, 2, 6 and 7 have one fixed cell whatever lies around them; 3, 4 and 5 choose theirs
// by their soft sides. Material 0, unknown values and missing tiles give no texture.
std::optional<TileTexture> base_tile_texture(const TileKindLookup& kind, int col, int row) {
  const auto k = kind(col, row);
  if (!k) return std::nullopt;
  switch (*k) {
    case 1: return tex(0x000, kClutLand, 0);
    case 2: return tex(0x200, kClutLand, 0);
    case 6: return tex(0x302, kClutLand, 0);
    case 7: return tex(0x307, kClutLand, 0);
    case 3:
    case 4:
    case 5: break;
    default: return std::nullopt;
  }
  const std::uint16_t clut = *k == 3 ? kClutLand : *k == 4 ? kClutSand : kClutWater;
  auto edge = [&](int dc, int dr) { return soft_edge_of(*k, kind(col + dc, row + dr)); };
  const bool n = edge(0, 1), e = edge(1, 0), s = edge(0, -1), w = edge(-1, 0);
  // Edge flags: north, east, south, west.
  if (w && s) return tex(0x306, clut, 0, {false, false, true, true});
  // Corner pairs must be tested before single sides, or a tile with two soft sides would show just
  // one. With opposite sides soft, west wins over east, and north over south when neither is soft.
  // The flags list only the sides really drawn, which choose_tile_texture relies on.
  if (w && n) return tex(0x306, clut, 1, {true, false, false, true});
  if (w) return tex(0x206, clut, 0, {false, false, false, true});
  if (e && n) return tex(0x306, clut, 2, {true, true, false, false});
  if (e && s) return tex(0x306, clut, 3, {false, true, true, false});
  if (e) return tex(0x206, clut, 2, {false, true, false, false});
  if (n) return tex(0x206, clut, 1, {true, false, false, false});
  if (s) return tex(0x206, clut, 3, {false, false, true, false});
  constexpr std::array<std::array<int, 2>, 4> diag{{{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}};
  // Reached only when no side is soft: a soft diagonal neighbour, tried NW, NE, SE, SW, then needs
  // just a corner piece, and no side flag is set.
  for (std::uint8_t t = 0; t < 4; ++t) {
    if (edge(diag[t][0], diag[t][1])) return tex(0x207, clut, t);
  }
  return tex(0x100, clut, 0);
}

// Lets a tile of material 1 draw the blend that its neighbour of material 3 or 4 could not. In a
// strip of 3 one column wide, running north to south through material 1, each strip tile draws
// only its west edge, so the tile to the east draws the other. The first such side in the order N,
// E, S, W wins.
std::optional<TileTexture> choose_tile_texture(const TileKindLookup& kind, int col, int row) {
  auto base = base_tile_texture(kind, col, row);
  const auto k = kind(col, row);
  if (!k || *k != 1) return base;
  constexpr std::array<std::uint8_t, 4> turns{2, 3, 0, 1};
  for (std::size_t side = 0; side < 4; ++side) {
    const int nc = col + kSideStep[side][0], nr = row + kSideStep[side][1];
    const auto nk = kind(nc, nr);
    if (!nk || (*nk != 3 && *nk != 4)) continue;
    const auto nt = base_tile_texture(kind, nc, nr);
    // (side + 2) & 3 is the same border seen from the neighbour; if it is drawn there already,
    // drawing it here would double the blend.
    if (nt && nt->edges[(side + 2) & 3]) continue;
    TileTexture t;
    // The two cells alternate like a chessboard along a border.
    t.cell = ((col + row) % 2 == 0) ? 0x300 : 0x501;
    t.clut = *nk == 4 ? kClutSand : kClutLand;
    t.turn = turns[side];
    t.edges[side] = true;
    return t;
  }
  return base;
}

// Entry j of the answer belongs to tile first + j, and an empty range gives an empty list. Tile 33
// is column 1, row 1.
std::vector<std::optional<TileTexture>> choose_tile_textures(const TileKindLookup& kind, std::uint32_t first,
                                                             std::uint32_t end) {
  std::vector<std::optional<TileTexture>> out;
  for (std::uint32_t i = first; i < end; ++i) {
    out.push_back(choose_tile_texture(kind, static_cast<int>(i & 31), static_cast<int>(i >> 5)));
  }
  return out;
}

// The map entry is made with the pool's size before the push, which is exactly the place the new
// vertex takes. This holds only while vertices and index grow together, so new points should come
// in through here.
std::uint16_t intern_vertex(TerrainBuilder& b, const Vertex& v) {
  auto [it, fresh] = b.index.try_emplace(v, static_cast<std::uint32_t>(b.vertices.size()));
  if (fresh) b.vertices.push_back(v);
  return static_cast<std::uint16_t>(it->second);
}

std::array<std::uint16_t, 4> intern_quad(TerrainBuilder& b, const Vertex& nw, const Vertex& ne, const Vertex& se,
                                         const Vertex& sw) {
  const auto a = intern_vertex(b, nw);
  const auto c = intern_vertex(b, ne);
  const auto d = intern_vertex(b, sw);
  const auto e = intern_vertex(b, se);
  return {a, c, d, e};
}

// Corners are capped at the four index slots. An index beyond the pool becomes a default Vertex,
// and slots past the used corners keep their old numbers, which mean nothing in the new pool.
ChunkPolygon reintern_polygon(TerrainBuilder& b, const std::vector<Vertex>& pool, const ChunkPolygon& p) {
  ChunkPolygon out = p;
  const std::size_t n = std::min<std::size_t>(p.corners, 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = p.indices[i];
    out.indices[i] = intern_vertex(b, at < pool.size() ? pool[at] : Vertex{});
  }
  return out;
}

void build_tile_quad(TerrainBuilder& b, const TileEdges& e, const TileCorners& c,
                     const std::optional<TileTexture>& texture) {
  ChunkPolygon p;
  p.indices = intern_quad(b, Vertex{e.west, c.nw, e.north}, Vertex{e.east, c.ne, e.north},
                          Vertex{e.east, c.se, e.south}, Vertex{e.west, c.sw, e.south});
  p.corners = 4;
  if (texture) {
    p.kind = 3;
    p.code = 0x2C;
    p.colours.fill(Rgb{128, 128, 128});
    p.clut = texture->clut;
    p.tpage = kTerrainTpage;
    // Slots NW, NE, SW, SE are tile corners 0, 1, 3, 2.
    p.uv = {tex_coord(texture->cell, texture->turn, 0), tex_coord(texture->cell, texture->turn, 1),
            tex_coord(texture->cell, texture->turn, 3), tex_coord(texture->cell, texture->turn, 2)};
  } else {
    p.kind = 2;
    p.code = 0x28;
    p.colours.fill(kPlainTileColour);
  }
  b.polygons.push_back(p);
}

// Builds the wall from the top edge p0–p1 down to b0 and b1 in bands of at most 64, and answers
// how many polygons it added. With both tops at -256 and bottoms at -128 and -192, the first band
// is a quad down to -192 and the second a triangle on the p0 side. Neither bottom may lie above
// its top, which add_side_cliff ensures.
std::uint32_t add_cliff_wall(TerrainBuilder& b, const Vertex& p0, const Vertex& p1, int b0, int b1, bool grassy_top,
                             int side) {
  if (p0.y >= b0 && p1.y >= b1) return 0;
  static constexpr std::array<Rgb, 4> greys{Rgb{70, 70, 70}, Rgb{84, 84, 84}, Rgb{112, 112, 112},
                                            Rgb{100, 100, 100}};
  const Rgb grey = greys[static_cast<std::size_t>(side & 3)];
  int t0 = p0.y, t1 = p1.y;
  std::uint32_t added = 0;
  bool first = true;
  for (;;) {
    const int d0 = std::min(b0, t0 + 64), d1 = std::min(b1, t1 + 64);
    // One texture row covers 4 units of height, so a short band shows part of the strip instead of
    // squeezing it: 32 units end at row 8, while 64 give 16, capped at 15.
    const int k0 = std::clamp((d0 - t0) / 4, 0, 15), k1 = std::clamp((d1 - t1) / 4, 0, 15);
    const bool grass_band = first && grassy_top;
    const int uL = grass_band ? 64 : 32, uR = grass_band ? 95 : 63, vB = grass_band ? 0 : 80;
    auto uv = [](int u, int v) { return static_cast<std::uint16_t>(u | (v << 8)); };
    const auto tl = uv(uL, vB), tr = uv(uR, vB), bl = uv(uL, vB + k0), br = uv(uR, vB + k1);
    // Interning makes the bottom points of one band the top points of the next.
    const auto top0 = intern_vertex(b, Vertex{p0.x, i16(t0), p0.z});
    const auto top1 = intern_vertex(b, Vertex{p1.x, i16(t1), p1.z});
    const auto bot0 = intern_vertex(b, Vertex{p0.x, i16(d0), p0.z});
    const auto bot1 = intern_vertex(b, Vertex{p1.x, i16(d1), p1.z});
    ChunkPolygon p;
    // An end that has reached its bottom has no height left in this band, so the quad shrinks to a
    // triangle. Both ends cannot be finished at once: the first test and the loop condition leave
    // at least one to go.
    if (d0 == t0) {
      p.kind = 5, p.code = 0x34, p.corners = 3;
      p.indices = {top0, top1, bot1, 0};
      p.uv = {tl, tr, br, 0};
    } else if (d1 == t1) {
      p.kind = 5, p.code = 0x34, p.corners = 3;
      p.indices = {top0, top1, bot0, 0};
      p.uv = {tl, tr, bl, 0};
    } else {
      p.kind = 7, p.code = 0x3C, p.corners = 4;
      p.indices = {top0, top1, bot0, bot1};
      p.uv = {tl, tr, bl, br};
    }
    p.clut = kClutLand;
    p.tpage = kTerrainTpage;
    p.colours.fill(grey);
    b.polygons.push_back(p);
    ++added;
    // Must be worked out before t0 and t1 move on, as it asks whether this band stopped short of
    // either bottom.
    const bool more = t0 + 64 < b0 || t1 + 64 < b1;
    t0 = d0;
    t1 = d1;
    first = false;
    if (!more) break;
  }
  return added;
}

std::uint32_t add_side_cliff(TerrainBuilder& b, const TileEdges& e, const TileCorners& own,
                             const TileCorners& nb, bool grassy_top, int side) {
  Vertex p0, p1;
  int q0 = 0, q1 = 0;
  // p0 and p1 run anticlockwise around the tile with north up, so each wall faces outwards in the
  // same way. q0 and q1 are the neighbour's corners at the same two points: own NE meets the north
  // neighbour's SE.
  switch (side & 3) {
    case 0: p0 = {e.east, own.ne, e.north}, p1 = {e.west, own.nw, e.north}, q0 = nb.se, q1 = nb.sw; break;
    case 1: p0 = {e.east, own.se, e.south}, p1 = {e.east, own.ne, e.north}, q0 = nb.sw, q1 = nb.nw; break;
    case 2: p0 = {e.west, own.sw, e.south}, p1 = {e.east, own.se, e.south}, q0 = nb.nw, q1 = nb.ne; break;
    default: p0 = {e.west, own.nw, e.north}, p1 = {e.west, own.sw, e.south}, q0 = nb.ne, q1 = nb.se; break;
  }
  if (!(p0.y < q0 || p1.y < q1)) return 0;
  // Where the neighbour is higher at one end, its bottom is set to the tile's own height, so the
  // wall narrows to nothing there. With own heights -192 and -128 against -128 and -192, only a
  // triangle at the first end is built.
  return add_cliff_wall(b, p0, p1, std::max<int>(p0.y, q0), std::max<int>(p1.y, q1), grassy_top, side);
}

// The squares are looked up among this call's groups only, so existing groups keep their polygons
// and indices even where they cover the same ground.
std::vector<std::size_t> append_new_groups(ChunkModel& model, const std::vector<ChunkPolygon>& polygons) {
  std::map<std::pair<int, int>, std::size_t> by_key;
  std::vector<std::size_t> added;
  for (const auto& p : polygons) {
    // At least one corner, so that a polygon with none does not divide by zero below.
    const int n = std::clamp<int>(p.corners, 1, 4);
    int sx = 0, sz = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t at = p.indices[static_cast<std::size_t>(i)];
      if (at < model.vertices.size()) sx += model.vertices[at].x, sz += model.vertices[at].z;
    }
    // Sorted by the mean of the corners, shifted so that -2048 starts square 0: a mean x of -1984
    // falls in square 0 and -1472 in square 1.
    const std::pair<int, int> key{floor_div_tiles(sx / n + 2048, 512), floor_div_tiles(sz / n + 2048, 512)};
    auto [it, fresh] = by_key.try_emplace(key, model.groups.size());
    if (fresh) {
      model.groups.emplace_back();
      added.push_back(it->second);
    }
    model.groups[it->second].polygons.push_back(p);
  }
  // Bounds come last, when each new group has all its polygons.
  for (auto g : added) refresh_group_bounds(model, g);
  return added;
}

// Blends the corner heights at the centre of one of the tile's 4 × 4 cells, then goes one unit
// higher. On a level 0 tile with ramp 1, a cell in the southernmost row has fz = 0.125, giving
// -136 and so -137.
std::int16_t tile_cell_walk_height(std::uint8_t material, const TileCorners& c, std::uint32_t cell_col,
                                   std::uint32_t cell_row) {
  // Material 5 takes -1 whatever its corners, a value apply_sculpt_map leaves alone.
  if (material == 5) return -1;
  const float fx = (static_cast<float>(cell_col & 3) + 0.5f) * 0.25f;
  const float fz = (static_cast<float>(cell_row & 3) + 0.5f) * 0.25f;
  const float south = static_cast<float>(c.se) * fx + static_cast<float>(c.sw) * (1.0f - fx);
  const float north = static_cast<float>(c.ne) * fx + static_cast<float>(c.nw) * (1.0f - fx);
  const float value = north * fz + (1.0f - fz) * south;
  const float r = std::clamp(std::round(value), -32768.0f, 32767.0f);
  // The subtraction is done as int, so that -32768 stays put instead of wrapping to a positive
  // height.
  return static_cast<std::int16_t>(static_cast<int>(r) - 1 < -32768 ? -32768 : static_cast<int>(r) - 1);
}

}  // namespace tw::core::edit
