/*
 * Repaints the sea of a 256 × 256 picture in two passes. The first samples nine world tiles for
 * each pixel, finds their chunk and tile through locate, and lets those with land vote on a
 * palette index. The second walks a copy and turns pixels 13 and 14 into that index, into coast,
 * or leaves them. The votes are complete before the second pass starts, because the coast test
 * looks at neighbours on all sides.
 */
#include "tw-core/edit/area/world_map_redraw.hpp"

#include <array>
#include <vector>

namespace tw::core::edit {

namespace {

constexpr std::uint32_t kWorldTiles = 576;

std::uint32_t u32le(ByteSpan b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct Sample {
  std::uint32_t chunk = 0;
  std::uint32_t tile = 0;
};

// The chunk and local tile under world tile (y, x), both already in 0..575.
Sample locate(std::uint32_t y, std::uint32_t x) {
  // Chunk rows are 32 tiles high and shifted by half a chunk, so y 560 to 575 belongs to row 0
  // again. Tile rows run against y: y 2 gives d 0 and row 15 - 2 = 13.
  std::uint32_t d = (y + 16) / 32;
  if (y >= 560) d -= 18;
  const std::uint32_t row = (32 * d + 15 + kWorldTiles - y) % kWorldTiles;
  std::uint32_t k = (x + 16) / 16;
  std::uint32_t col = 0;
  // Chunks lie like bricks, starting at even k in even rows and at odd k in odd ones. At y 2, x 1,
  // k is 1 and d is 0, so the tile is column 17 of chunk 0.
  if (k % 2 == d % 2) {
    col = x % 16;
  } else {
    col = x + 16 - 16 * (k - 1);
    k -= 1;
  }
  if (k == 36) k = 0;
  return Sample{36 * (d / 2) + k, row * 32 + col};
}

// Materials 2, 4 and 5 decide alone; for the others the level does, with limits at 2 and 4.
int vote_of(const LandTile& t) {
  switch (t.material) {
    case 2: return 6;
    case 4: return 5;
    case 5: return 13;
    default: return t.level >= 4 ? 3 : t.level >= 2 ? 4 : 8;
  }
}

}  // namespace

EditResult<Bytes> redraw_world_map_picture(ByteSpan file, std::uint32_t stride, std::uint32_t offset,
                                           const LandMapLookup& lands) {
  auto bad = [] { return edit_error("MAP_TIM", "The world map picture isn't the 256 × 256 4bpp TIM retail has."); };
  if (file.size() < 20 || u32le(file, 0) != 0x10) return bad();
  const std::uint64_t clut_len = u32le(file, 8);
  // Header, CLUT, offset, 255 strides and the last row's 128 bytes, summed in 64 bits so that a
  // huge CLUT length can't wrap.
  const std::uint64_t need = std::uint64_t{offset} + clut_len + 255ull * stride + 148ull;
  if (file.size() < need) return bad();
  const std::size_t base = static_cast<std::size_t>(20 + clut_len + offset);

  // Samples of each picture row and column (three each).
  auto samples = [](std::uint32_t p) {
    // Pixel 7 lies over world tile 0, and a pixel is 576 / 256 = 9/4 tiles wide: pixel 8 samples
    // tiles 2, 3 and 4.
    const std::uint32_t q = (p + 256 - 7) % 256;
    std::array<std::uint32_t, 3> out{};
    for (std::uint32_t i = 0; i < 3; ++i) out[i] = ((9 * q) / 4 + i) % kWorldTiles;
    return out;
  };
  std::vector<std::int8_t> land(256 * 256, -1);  // palette index, -1 not land
  for (std::uint32_t py = 0; py < 256; ++py) {
    const auto rows = samples(py);
    for (std::uint32_t px = 0; px < 256; ++px) {
      const auto cols = samples(px);
      std::array<int, 16> votes{};
      int total_votes = 0;
      for (auto y : rows) {
        for (auto x : cols) {
          const Sample s = locate(y, x);
          const LandMap* map = lands ? lands(s.chunk) : nullptr;
          if (!map || s.tile >= map->tiles.size()) continue;
          const LandTile& t = map->tiles[s.tile];
          if (t.material == 0) continue;
          ++votes[static_cast<std::size_t>(vote_of(t))];
          ++total_votes;
        }
      }
      // Land needs at least 5 of the 9 samples: 4 votes give 8 < 9.
      if (2 * total_votes < 9) continue;
      int best = 0;
      for (int i = 0; i < 16; ++i) {
        const auto v = votes[static_cast<std::size_t>(i)];
        if (v > 0 && v >= votes[static_cast<std::size_t>(best)]) best = i;  // ties: the higher index
      }
      land[py * 256 + px] = static_cast<std::int8_t>(best);
    }
  }

  Bytes out(file.begin(), file.end());
  auto at = [&](std::uint32_t px, std::uint32_t py) { return base + static_cast<std::size_t>(py) * stride + px / 2; };
  auto pixel = [&](std::uint32_t px, std::uint32_t py) {
    const std::uint8_t b = file[at(px, py)];
    return (px % 2 == 0) ? (b & 0xF) : (b >> 4);
  };
  for (std::uint32_t py = 0; py < 256; ++py) {
    for (std::uint32_t px = 0; px < 256; ++px) {
      const int v = pixel(px, py);
      if (v != 13 && v != 14) continue;
      int nv = 13;
      if (const int l = land[py * 256 + px]; l >= 0) {
        nv = l;
      } else if (v == 14) {
        bool coast = false;
        for (int dy = -1; dy <= 1 && !coast; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const auto ny = static_cast<std::uint32_t>((static_cast<int>(py) + 256 + dy) % 256);
            const auto nx = static_cast<std::uint32_t>((static_cast<int>(px) + 256 + dx) % 256);
            const int n = land[ny * 256 + nx];
            // Voted water (13) makes no coast. The test reads votes, not painted pixels, so coast
            // doesn't spread from coast.
            if (n >= 0 && n != 13) {
              coast = true;
              break;
            }
          }
        }
        nv = coast ? 13 : 14;
      }
      if (nv == v) continue;
      std::uint8_t& b = out[at(px, py)];
      // The other half comes from the copy, which keeps a neighbour painted just before.
      b = (px % 2 == 0) ? static_cast<std::uint8_t>((b & 0xF0) | nv)
                        : static_cast<std::uint8_t>((b & 0x0F) | (nv << 4));
    }
  }
  return out;
}

}  // namespace tw::core::edit
