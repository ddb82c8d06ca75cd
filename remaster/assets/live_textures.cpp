/*
 * Finds the atlas tiles whose source texels or palette lie in VRAM areas that change at run time,
 * and samples them again from the current VRAM. Each refreshed tile is written into the atlas's
 * own pixels and also returned as an update, so both hold the same image. The list of live tiles
 * is kept on the atlas and is reused until the asset set's generation moves on.
 */
#include "assets/live_textures.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "assets/lookups.hpp"

namespace tw::remaster::assets {

namespace {

// Ranges are half-open, so an area that ends at column 576 does not touch a window that starts
// there.
bool overlaps(const VramRect& a, std::uint16_t x0, std::uint16_t x1, std::uint16_t y0, std::uint16_t y1) {
  const auto end = [](std::uint16_t at, std::uint16_t size) { return static_cast<std::uint16_t>(at + size); };
  return a.x < x1 && x0 < end(a.x, a.width) && a.y < y1 && y0 < end(a.y, a.height);
}

// The size check on the pixel store matters too: the row copies in the refresh rely on it to stay
// within the vector.
bool inside(const Atlas& atlas, const core::model::AtlasTile& t) {
  return std::uint64_t{t.x} + t.w <= atlas.width && std::uint64_t{t.y} + t.h <= atlas.height &&
         atlas.pixels.size() >= std::uint64_t{atlas.width} * atlas.height * 4;
}

}  // namespace

bool texture_window_touches(std::span<const VramRect> areas, const core::model::AtlasTile& tile) {
  const unsigned depth = (tile.tpage >> 7) & 3;
  // A VRAM word holds 4 texels at 4 bits, 2 at 8 bits and 1 otherwise, so the shift turns texel
  // columns into word columns.
  const unsigned shift = depth == 0 ? 2 : depth == 1 ? 1 : 0;
  const auto u16 = [](unsigned v) { return static_cast<std::uint16_t>(v); };
  const std::uint16_t px = u16((tile.tpage & 0xF) * 64);
  const std::uint16_t py = (tile.tpage & 0x10) != 0 ? 256 : 0;
  const std::uint16_t w = std::max<std::uint16_t>(tile.w, 1);
  const std::uint16_t h = std::max<std::uint16_t>(tile.h, 1);
  const std::uint16_t x0 = u16(px + (tile.u0 >> shift));
  // Shifts the last texel, then adds one, so a partly used word counts. With 4-bit texels, u0 3
  // and width 2 use texels 3 and 4, which lie in words 0 and 1, and x1 is px + 2.
  const std::uint16_t x1 = u16(px + (u16(tile.u0 + w - 1) >> shift) + 1);
  const std::uint16_t y0 = u16(py + tile.v0);
  const std::uint16_t y1 = u16(y0 + h);
  const bool clut = depth < 2;
  // The CLUT word holds x in units of 16 in its low 6 bits and the row above them: 0x7800 gives x
  // 0, row 480.
  const std::uint16_t cx = u16((tile.clut & 0x3F) * 16);
  const std::uint16_t cy = u16((tile.clut >> 6) & 0x1FF);
  const std::uint16_t cw = depth == 0 ? 16 : 256;
  return std::ranges::any_of(areas, [&](const VramRect& a) {
    return overlaps(a, x0, x1, y0, y1) || (clut && overlaps(a, cx, u16(cx + cw), cy, u16(cy + 1)));
  });
}

std::vector<std::uint8_t> rebake_tile(const core::model::AtlasTile& tile, const VramImage& source) {
  std::vector<std::uint8_t> out(std::size_t{tile.w} * tile.h * 4);
  std::uint8_t* at = out.data();
  for (std::uint32_t j = 0; j < tile.h; ++j) {
    for (std::uint32_t c = 0; c < tile.w; ++c) {
      // The casts to 8 bits make the coordinates wrap: from u0 250, column 6 reads u 0.
      const std::uint32_t px = core::vram::vram_sample_texel(source, tile.tpage, tile.clut,
                                                             static_cast<std::uint8_t>(tile.u0 + c),
                                                             static_cast<std::uint8_t>(tile.v0 + j));
      // Writes the lowest byte first, so 0x11223344 is stored as 44 33 22 11.
      for (int b = 0; b < 4; ++b) *at++ = static_cast<std::uint8_t>(px >> (8 * b));
    }
  }
  return out;
}

std::vector<AtlasUpdate> refresh_live_textures(AssetSet& set, std::span<const SceneDraw> scene_draws,
                                               std::span<const CharacterDraw> character_draws,
                                               CaptureTextureSource& source) {
  std::vector<AtlasUpdate> updates;
  for (const std::uint64_t key : atlas_keys_of_frame(scene_draws, character_draws)) {
    const auto it = set.atlases.find(key);
    if (it == set.atlases.end()) continue;
    Atlas& atlas = it->second;
    // Whoever adds a dynamic area must also raise the generation, or atlases already stamped keep
    // their old list.
    if (atlas.stamp != set.generation) {
      atlas.live_tiles.clear();
      for (std::size_t t = 0; t < atlas.tiles.size(); ++t) {
        if (texture_window_touches(set.dynamic_areas, atlas.tiles[t])) atlas.live_tiles.push_back(t);
      }
      atlas.stamp = set.generation;
    }
    for (const std::uint64_t t : atlas.live_tiles) {
      const core::model::AtlasTile& tile = atlas.tiles[t];
      if (!inside(atlas, tile)) {
        assert(false && "an atlas tile lies inside its atlas");
        continue;
      }
      std::vector<std::uint8_t> pixels = rebake_tile(tile, source.get());
      const std::size_t row = std::size_t{tile.w} * 4;
      for (std::uint32_t j = 0; j < tile.h; ++j) {
        // In an 8-wide atlas, row 1 of a tile at x 4, y 0 starts at byte (1 * 8 + 4) * 4 = 48.
        std::memcpy(atlas.pixels.data() + ((std::size_t{tile.y} + j) * atlas.width + tile.x) * 4,
                    pixels.data() + j * row, row);
      }
      // Moves the pixels away, so this must follow the row copies. A live tile of zero size still
      // adds an update, with no pixels.
      updates.push_back({std::move(pixels), key, t, tile.x, tile.y, tile.w, tile.h});
    }
  }
  return updates;
}

}  // namespace tw::remaster::assets
