/*
 * Turns a 32 by 32 map of materials, levels and ramps into the ground of a chunk, and picks
 * textures for yard patches and a strip of material swatches. Applying a map checks it first,
 * carries the props over, builds tiles and cliffs into one vertex pool, and then fills the walk
 * heights. The work is done on a copy that replaces the model at the end, so a failure leaves the
 * model as it was. Chunks and yards share the same texture choice, made through a lookup of tile
 * materials.
 */
#include "tw-core/edit/area/ground_map.hpp"

#include <algorithm>
#include <array>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/area/pieces_props.hpp"

namespace tw::core::edit {

namespace {

// Column and row step to the neighbour on each side. The index is also passed to add_side_cliff as
// the side, so the order here has to agree with that function.
constexpr std::array<std::array<int, 2>, 4> kStep{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

bool inside(int col, int row) { return col >= 0 && col < 32 && row >= 0 && row < 32; }

}  // namespace

// apply_ground_map indexes tiles by row * 32 + col without further checks, and relies on the size
// test here.
EditResult<void> check_ground_map(const GroundMap& map) {
  if (map.tiles.size() != 1024) {
    return edit_error("GROUND_SIZE", "A ground map has {} tiles; this one has {}.", 1024, map.tiles.size());
  }
  for (const auto& t : map.tiles) {
    if (t.material > 7) return edit_error("GROUND_MATERIAL", "There is no ground material {}.", t.material);
    // A ramp also needs the level above it, so level 7 is allowed flat but not with a ramp.
    if (t.level < -1 || t.level > 7 || (t.ramp != 0 && t.level > 6) || t.ramp > 4) {
      return edit_error("GROUND_LEVEL", "Levels go from {} to {} (a ramp rises one more).", -1, 7);
    }
  }
  return {};
}

// A model without polygons counts as blank. One odd kind, or one corner that is not at -128, is
// enough to answer false.
bool is_blank_ground_chunk(const ChunkModel& model) {
  for (const auto& g : model.groups) {
    for (const auto& p : g.polygons) {
      if (p.kind & 1) return false;
      for (std::size_t k = 0; k < std::min<std::size_t>(p.corners, 4); ++k) {
        // The index is tested first, so a bad one answers false and is not used to read the pool.
        if (p.indices[k] >= model.vertices.size() || model.vertices[p.indices[k]].y != -128) return false;
      }
    }
  }
  return true;
}

// The lookup keeps a reference to map, so the map has to outlive it. Places off the map and
// unknown materials answer nullopt.
TileKindLookup ground_tile_kind(const GroundMap& map) {
  return [&map](int col, int row) -> std::optional<std::uint8_t> {
    if (!inside(col, row)) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(row * 32 + col);
    if (i >= map.tiles.size() || map.tiles[i].material > 7) return std::nullopt;
    return map.tiles[i].material;
  };
}

EditResult<GroundReport> apply_ground_map(ChunkModel& model, const GroundMap& map) {
  if (auto ok = check_ground_map(map); !ok) return std::unexpected(ok.error());
  ChunkModel work = model;
  TerrainBuilder b;
  std::vector<DrawGroup> kept;
  for (const auto& g : model.groups) {
    const auto props = prop_polygons_of(model, g.polygons);
    if (props.empty()) continue;
    DrawGroup k;
    k.centre = g.centre;
    // Props are entered again in the new pool because the old vertices are replaced below; the
    // polygons of the model still refer to the old pool.
    for (const auto& p : props) k.polygons.push_back(reintern_polygon(b, model.vertices, p));
    kept.push_back(std::move(k));
  }
  work.groups = std::move(kept);
  const TileKindLookup kind = ground_tile_kind(map);
  const auto textures = choose_tile_textures(kind, 0, 1024);
  auto corners_at = [&](int col, int row) {
    // Beyond the border the ground counts as flat at level 0, so border tiles are compared with
    // that when cliffs are added.
    if (!inside(col, row)) return tile_corners(0, 0, 0);
    const auto& t = map.tiles[static_cast<std::size_t>(row * 32 + col)];
    return tile_corners(t.level, t.ramp, 0);
  };
  GroundReport report;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const auto& t = map.tiles[static_cast<std::size_t>(row * 32 + col)];
      const TileCorners c = corners_at(col, row);
      // Column 0 spans -2048 to -1920 and column 31 spans 1920 to 2048.
      const TileEdges e{static_cast<std::int16_t>(col * 128 - 2048), static_cast<std::int16_t>(col * 128 - 1920),
                        static_cast<std::int16_t>(row * 128 - 2048), static_cast<std::int16_t>(row * 128 - 1920)};
      const auto& tex = textures[static_cast<std::size_t>(row * 32 + col)];
      // Material 0 still gets its quad, but without a texture, and is not counted in report.tiles.
      build_tile_quad(b, e, c, t.material == 0 ? std::nullopt : tex);
      if (t.material != 0) ++report.tiles;
      for (int side = 0; side < 4; ++side) {
        report.cliffs += add_side_cliff(b, e, c, corners_at(col + kStep[side][0], row + kStep[side][1]),
                                        t.material <= 2, side);
      }
    }
  }
  report.polygons = static_cast<std::uint32_t>(b.polygons.size());
  // The kept props and the new polygons both index this pool, so it has to replace the old one as
  // a whole.
  work.vertices = std::move(b.vertices);
  append_new_groups(work, b.polygons);
  work.heights.resize(16384, 0);
  for (std::uint32_t cell = 0; cell < 16384; ++cell) {
    const std::uint32_t cc = cell & 127, cr = cell >> 7;
    std::int16_t h = 0;
    // The outermost ring of walk cells stays at height 0 whatever the map says.
    if (cc != 0 && cc != 127 && cr != 0 && cr != 127) {
      // Four walk cells make one tile in each direction, so walk column 37 belongs to tile column
      // 9.
      const auto& t = map.tiles[(cr >> 2) * 32 + (cc >> 2)];
      h = tile_cell_walk_height(t.material, tile_corners(t.level, t.ramp, 0), cc, cr);
    }
    // The cast keeps the bits of a negative height: -128 is stored as 65408.
    work.heights[cell] = static_cast<std::uint16_t>(h);
  }
  // Encoding is only a test that the result fits the chunk format; its output is dropped, and
  // model changes only after it succeeds.
  if (auto s = encode_chunk_sections(work); !s) return std::unexpected(s.error());
  model = std::move(work);
  return report;
}

std::vector<PatchTexture> yard_patch_textures(const std::vector<YardPatch>& patches,
                                              const std::function<bool(int col, int row)>& in_plot) {
  GroundMap map;
  map.tiles.assign(1024, GroundTile{1, 0, 0});
  std::vector<bool> is_patch(1024, false);
  for (const auto& p : patches) {
    // Yard places run from -1 to 30 and shift by one into the map, so (-1, -1) becomes tile 0.
    // Others are skipped, and of two patches on one place the later sets the material.
    if (p.col < -1 || p.col > 30 || p.row < -1 || p.row > 30) continue;
    const std::size_t i = static_cast<std::size_t>((p.row + 1) * 32 + (p.col + 1));
    map.tiles[i].material = p.material;
    is_patch[i] = true;
  }
  const auto choices = choose_tile_textures(ground_tile_kind(map), 0, 1024);
  std::vector<PatchTexture> out;
  for (std::size_t i = 0; i < 1024; ++i) {
    const auto& c = choices[i];
    if (!c) continue;
    const int col = static_cast<int>(i & 31) - 1, row = static_cast<int>(i >> 5) - 1;
    // A tile without a patch is reported only if one of its edges is set and in_plot accepts it;
    // with no in_plot given, only patches are reported.
    if (!is_patch[i]) {
      const bool soft = c->edges[0] || c->edges[1] || c->edges[2] || c->edges[3];
      if (!soft || !in_plot || !in_plot(col, row)) continue;
    }
    out.push_back(PatchTexture{col, row, c->cell, c->clut, c->turn});
  }
  return out;
}

std::optional<Bytes> draw_ground_swatches(const vram::Vram& vram) {
  struct Swatch {
    std::uint16_t cell, clut;
  };
  static constexpr std::array<Swatch, 8> kSwatches{{{0, 0},
                                                    {0x000, kClutLand},
                                                    {0x200, kClutLand},
                                                    {0x100, kClutLand},
                                                    {0x100, kClutSand},
                                                    {0x100, kClutWater},
                                                    {0x302, kClutLand},
                                                    {0x307, kClutLand}}};
  constexpr std::uint32_t kWidth = 256, kHeight = 32;
  Bytes rgba(kWidth * kHeight * 4, 0);
  // Widens 5 bits to 8 by repeating the top bits, so 31 becomes 255 and 16 becomes 132.
  auto expand = [](std::uint16_t c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
  for (std::uint32_t m = 0; m < 8; ++m) {
    for (std::uint32_t py = 0; py < 32; ++py) {
      for (std::uint32_t px = 0; px < 32; ++px) {
        std::uint8_t* out = &rgba[((py * kWidth) + m * 32 + px) * 4];
        out[3] = 255;
        if (m == 0) {
          std::copy(kPlainTileColour.begin(), kPlainTileColour.end(), out);
          continue;
        }
        const Swatch s = kSwatches[m];
        // The low three bits of cell choose the column and the high byte the row: 0x302 starts at
        // u 64, v 96.
        const std::uint32_t u = (s.cell & 7u) * 32 + px, v = static_cast<std::uint32_t>(s.cell >> 8) * 32 + py;
        const std::uint16_t texels = vram.at(512 + u / 4, v);
        // One 16-bit word holds four texels, lowest bits first: u 66 reads word 512 + 16 and
        // shifts by 8.
        const std::uint32_t index = (texels >> (4 * (u % 4))) & 0xF;
        // The low six bits of clut give the column in steps of 16 colours, and the rest give the
        // row.
        const std::uint16_t colour = vram.at((s.clut & 63u) * 16 + index, static_cast<std::uint32_t>(s.clut >> 6));
        out[0] = expand(colour & 31);
        out[1] = expand((colour >> 5) & 31);
        out[2] = expand((colour >> 10) & 31);
      }
    }
  }
  return encode_png_rgba(kWidth, kHeight, rgba);
}

}  // namespace tw::core::edit
