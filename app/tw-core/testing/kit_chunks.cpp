/*
 * Builds chunk models and one picture in memory for tests, with the same bytes on each run. The
 * box chunks come from a ChunkMeshBuilder: tiles are painted into its model's page and palettes
 * written first, because the boxes need the CLUT words that the palette writes return. The sea
 * chunk is instead filled in by hand on a blank model, with a vertex lattice, then polygons, then
 * group bounds. Coordinates run from -2048, so adding 2048 and dividing by 32 gives a walk height
 * cell, 128 cells to a row.
 */
#include "tw-core/testing/kit_chunks.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::testing {

using edit::Vertex;

// Two texels share a byte, the even column in the low four bits, so each write keeps the
// neighbour's half. Values run from 1 to 15, never 0. Column 5, row 2, seed 1 gives 35 % 15 + 1 =
// 6, stored in the high half of byte 2 of that row.
void paint_page_rect(edit::ChunkModel& model, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                     std::uint32_t seed) {
  auto& page = model.page;
  const std::uint32_t row_bytes = std::uint32_t{page.image_rect.w} * 2;
  for (std::uint32_t r = y; r < y + h; ++r) {
    for (std::uint32_t c = x; c < x + w; ++c) {
      const std::size_t at = std::size_t{r} * row_bytes + c / 2;
      // Without the column test, a rectangle wider than the page would run on into the start of
      // the next row; texels outside the page are skipped instead.
      if (c >= row_bytes * 2 || at >= page.image.size()) continue;
      const auto v = static_cast<std::uint8_t>((c * 3 + r * 5 + seed * 7 + (c * r) / 3) % 15 + 1);
      const unsigned shift = 4 * (c % 2);
      page.image[at] = static_cast<std::uint8_t>((page.image[at] & ~(0xF << shift)) | (v << shift));
    }
  }
}

// The chunk must have a CLUT block with room for the slot. In a block 256 wide at (0, 480) there
// are 16 slots to a row, so slot 17 is row 1, entries 16 to 31, and its word is 1 | 481 << 6 =
// 0x7841.
std::uint16_t fill_palette_slot(edit::ChunkModel& model, std::uint32_t slot, std::uint32_t seed) {
  auto& clut = *model.page.clut;
  const std::uint32_t per_row = clut.rect.w / 16;
  const std::uint32_t row = slot / per_row, first = (slot % per_row) * 16;
  for (std::uint32_t k = 0; k < 16; ++k)
    clut.entries[std::size_t{row} * clut.rect.w + first + k] = static_cast<std::uint16_t>(0x0421 * (k + 1) + seed * 97 + 1);
  return static_cast<std::uint16_t>(((clut.rect.x / 16 + slot % per_row) & 0x3F) | ((clut.rect.y + row) << 6));
}

edit::ChunkModel kit_source_chunk(std::uint32_t boxes, std::uint32_t tiles) {
  ChunkMeshBuilder b(7);
  b.ground(b.group());
  std::vector<std::uint16_t> words;
  for (std::uint32_t t = 0; t < tiles; ++t) {
    paint_page_rect(b.model(), 32 * (t % 8), 32 * (t / 8), 32, 32, t);
    words.push_back(fill_palette_slot(b.model(), t, t));
  }
  std::size_t g = 0;
  for (std::uint32_t k = 0; k < boxes; ++k) {
    if (k % 8 == 0) g = b.group();
    // With no tiles the remainder would divide by zero, so tile 0 is used and the box gets CLUT
    // word 0.
    const std::uint32_t t = tiles ? k % tiles : 0;
    const std::uint32_t spot = k % 25;  // 5 × 5 spots of 64 units
    const auto x = static_cast<std::int16_t>(40 * 32 - 2048 + 64 * (spot % 5) + 8);
    const auto z = static_cast<std::int16_t>(40 * 32 - 2048 + 64 * (spot / 5) + 8);
    // Every 25 boxes the spots repeat, and the next layer stands on the same spots 8 units taller:
    // -40 for boxes 0 to 24, -48 for 25 to 49.
    const auto top = static_cast<std::int16_t>(-40 - 8 * static_cast<std::int16_t>(k / 25));
    // The group may already hold up to seven boxes, so the tile coordinates below are set only
    // from this box's first polygon on.
    const std::size_t first = b.model().groups[g].polygons.size();
    b.box(g, Vertex{x, top, z}, Vertex{static_cast<std::int16_t>(x + 40), 0, static_cast<std::int16_t>(z + 40)},
          MeshStyle{true, tiles ? words[t] : std::uint16_t{0}, b.own_tpage()});
    auto& polys = b.model().groups[g].polygons;
    for (std::size_t i = first; i < polys.size(); ++i) {
      for (std::size_t c = 0; c < 4; ++c) {
        // Bit 0 of the corner picks the right edge and bit 1 the bottom edge. Tile 9 spans 32 to
        // 63 both ways, so corner 3 becomes 0x3F3F.
        const std::uint32_t u = 32 * (t % 8) + ((c & 1) ? 31 : 0);
        const std::uint32_t v = 32 * (t / 8) + ((c & 2) ? 31 : 0);
        polys[i].uv[c] = static_cast<std::uint16_t>((u & 0xFF) | (v << 8));
      }
    }
    // The far edge is exclusive, hence the -1. A box at x -760 covers units 1288 to 1327 from the
    // chunk's edge, which are cells 40 and 41. Taller layers come later and overwrite the lower
    // heights.
    for (std::int32_t cz = (z + 2048) / 32; cz <= (z + 40 + 2048 - 1) / 32; ++cz)
      for (std::int32_t cx = (x + 2048) / 32; cx <= (x + 40 + 2048 - 1) / 32; ++cx)
        b.model().heights[static_cast<std::size_t>(cz) * 128 + cx] = static_cast<std::uint16_t>(top - 1);
  }
  return b.take();
}

edit::ChunkModel prop_heavy_chunk() {
  ChunkMeshBuilder b;
  const std::size_t ground = b.group();
  const MeshStyle tile{true, 0x7800, 0x0008};
  for (std::int16_t j = 0; j < 32; ++j) {
    for (std::int16_t i = 0; i < 32; ++i) {
      const auto x = static_cast<std::int16_t>(i * 128 - 2048), z = static_cast<std::int16_t>(j * 128 - 2048);
      const auto x1 = static_cast<std::int16_t>(x + 128), z1 = static_cast<std::int16_t>(z + 128);
      b.quad(ground, {Vertex{x, 0, z}, Vertex{x, 0, z1}, Vertex{x1, 0, z}, Vertex{x1, 0, z1}}, tile);
    }
  }
  // The fixed seed makes the sizes repeat from run to run. Each box draws width, depth, then
  // height, so adding or reordering a draw changes every box after it.
  std::mt19937 rng(5);
  std::vector<std::size_t> groups;
  for (int g = 0; g < 16; ++g) groups.push_back(b.group());
  paint_page_rect(b.model(), 0, 0, 16, 16, 9);
  const MeshStyle prop{true, fill_palette_slot(b.model(), 1, 9), b.own_tpage()};
  for (int k = 0; k < 160; ++k) {
    // Steps of 230 and 370 exceed the largest width (159) and depth (239), so no two props
    // overlap. Column and draw group are both k % 16, so each group is a strip of ten boxes along
    // z.
    const auto x = static_cast<std::int16_t>(-1900 + (k % 16) * 230 + 3);
    const auto z = static_cast<std::int16_t>(-1900 + (k / 16) * 370 + 5);
    const auto w = static_cast<std::int16_t>(40 + rng() % 120), d = static_cast<std::int16_t>(40 + rng() % 200);
    const auto h = static_cast<std::int16_t>(30 + rng() % 200);
    b.box(groups[static_cast<std::size_t>(k) % groups.size()], Vertex{x, static_cast<std::int16_t>(-h), z},
          Vertex{static_cast<std::int16_t>(x + w), 0, static_cast<std::int16_t>(z + d)}, prop);
  }
  return b.take();
}

edit::ChunkModel sea_chunk(const std::vector<std::pair<int, int>>& land) {
  edit::ChunkModel m = edit::new_blank_chunk(0);
  edit::normalise_texture_page(m);
  // Must match the push order below: level, then z, then x, with 33 × 33 = 1089 vertices to a
  // level. It also relies on the blank chunk starting with no vertices.
  auto vid = [](int gx, int gz, int level) { return static_cast<std::uint16_t>(level * 1089 + gz * 33 + gx); };
  for (int level = 0; level < 2; ++level)
    for (int gz = 0; gz <= 32; ++gz)
      for (int gx = 0; gx <= 32; ++gx)
        m.vertices.push_back({static_cast<std::int16_t>(gx * 128 - 2048), static_cast<std::int16_t>(-128 * level),
                              static_cast<std::int16_t>(gz * 128 - 2048)});
  m.groups.resize(64);
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const bool is_land = std::find(land.begin(), land.end(), std::pair{col, row}) != land.end();
      const int lv = is_land ? 1 : 0;
      edit::ChunkPolygon p;
      p.kind = is_land ? 2 : 3;
      p.code = is_land ? 0x28 : 0x2C;
      p.corners = 4;
      p.clut = is_land ? 0 : edit::kSeaClut;
      p.tpage = is_land ? 0 : 0x0008;
      p.colours.fill({128, 128, 128});
      p.indices = {vid(col, row + 1, lv), vid(col + 1, row + 1, lv), vid(col, row, lv), vid(col + 1, row, lv)};
      // Eight groups to a row: tile column 5, row 9 goes to group 2 * 8 + 1 = 17.
      m.groups[static_cast<std::size_t>((row / 4) * 8 + col / 4)].polygons.push_back(p);
    }
  }
  // Bounds are worked out from the polygons, so this has to follow the loop that adds them.
  for (std::size_t g = 0; g < m.groups.size(); ++g) edit::refresh_group_bounds(m, g);
  std::fill(m.heights.begin(), m.heights.end(), static_cast<std::uint16_t>(0xFFFF));
  return m;
}

Bytes world_map_picture(std::uint32_t stride, std::uint32_t offset, std::uint8_t fill) {
  constexpr std::uint32_t kClutLen = 44;
  // 8 bytes of file header, the palette block, then 12 bytes of image header put the pixels at 64.
  // The stride must be at least 128, or the last row would not fit the buffer.
  constexpr std::size_t kData = 20 + kClutLen;
  Bytes b(kData + offset + 256 * stride, 0);
  b[0] = 0x10;
  b[4] = 0x08;
  b[8] = kClutLen;
  // Multiplying by 0x11 puts the pixel value in both halves of the byte, 3 becoming 0x33, so
  // `fill` should be at most 15.
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) b[kData + offset + y * stride + x] = static_cast<std::uint8_t>(fill * 0x11);
  return b;
}

}  // namespace tw::core::testing
