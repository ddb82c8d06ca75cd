// The kit's terrain maps read from arbitrary JSON text and applied: the first
// byte picks the land, ground or sculpt map, the rest is its text. A map that
// reads is applied to a fixture chunk (open sea for land, flat ground for the
// others); an error leaves the model as it was and carries its area's code,
// and every changed model still encodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/json/record.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::edit;

// Open sea: one sea quad per tile on the lattice at y 0, 64 groups.
const ChunkModel& sea_chunk() {
  static const ChunkModel m = [] {
    ChunkModel c = new_blank_chunk(0);
    normalise_texture_page(c);
    for (int gz = 0; gz <= 32; ++gz)
      for (int gx = 0; gx <= 32; ++gx)
        c.vertices.push_back({static_cast<std::int16_t>(gx * 128 - 2048), 0, static_cast<std::int16_t>(gz * 128 - 2048)});
    c.groups.resize(64);
    for (int row = 0; row < 32; ++row) {
      for (int col = 0; col < 32; ++col) {
        ChunkPolygon p;
        p.kind = 3;
        p.code = 0x2C;
        p.corners = 4;
        p.clut = kSeaClut;
        p.tpage = 0x0008;
        auto v = [](int gx, int gz) { return static_cast<std::uint16_t>(gz * 33 + gx); };
        p.indices = {v(col, row + 1), v(col + 1, row + 1), v(col, row), v(col + 1, row)};
        c.groups[static_cast<std::size_t>((row / 4) * 8 + col / 4)].polygons.push_back(p);
      }
    }
    for (std::size_t g = 0; g < c.groups.size(); ++g) refresh_group_bounds(c, g);
    std::fill(c.heights.begin(), c.heights.end(), static_cast<std::uint16_t>(0xFFFF));
    return c;
  }();
  return m;
}

template <class R>
void check(const R& r, const ChunkModel& before, const ChunkModel& after, std::string_view prefix) {
  if (r) {
    if (!encode_chunk_sections(after)) std::abort();
    return;
  }
  const bool own = r.error().code.starts_with(prefix) || r.error().code.starts_with("DOCK_");
  if (!(own || r.error().code.starts_with("CHUNK_")) || r.error().message.empty()) std::abort();
  if (!(after == before)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      const auto map = json::from_text<LandMap>(text);
      if (!map) return 0;
      ChunkModel m = sea_chunk();
      const auto r = apply_land_map(m, *map, [](int c, int) {
        return c > 40 ? NeighbourTile{1, pack_corners(tile_corners(0, 0, 0))} : NeighbourTile{};
      });
      check(r, sea_chunk(), m, "LAND_");
      break;
    }
    case 1: {
      const auto map = json::from_text<GroundMap>(text);
      if (!map) return 0;
      const ChunkModel before = new_flat_ground_chunk(2);
      ChunkModel m = before;
      check(apply_ground_map(m, *map), before, m, "GROUND_");
      break;
    }
    default: {
      const auto map = json::from_text<SculptMap>(text);
      if (!map) return 0;
      const ChunkModel before = new_flat_ground_chunk(2);
      ChunkModel m = before;
      check(apply_sculpt_map(m, *map, {}), before, m, "SCULPT_");
      break;
    }
  }
  return 0;
}
