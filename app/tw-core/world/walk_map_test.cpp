#include "tw-core/world/walk_map.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::world {
namespace {

namespace tt = tw::core::testing;

constexpr std::uint32_t kInterior = 400;
constexpr std::uint32_t kOverworld = 10;

WalkMap map_of(std::uint32_t id, const std::vector<std::uint16_t>& heights, std::vector<WalkPoint> anchors = {}) {
  return build_walk_map(id, tt::walk_layer_chunk(heights), anchors);
}

std::int32_t cx(std::uint32_t col) { return static_cast<std::int32_t>(col) * 32 - 2048 + 16; }

TEST(WalkMap, NoFloorAnywhere) {
  for (std::int16_t v : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{300}}) {
    const WalkMap m = map_of(kInterior, tt::height_layer(v));
    EXPECT_EQ(std::count(m.regions.begin(), m.regions.end(), kNoRegion), 16384);
    EXPECT_EQ(std::count(m.stand.begin(), m.stand.end(), kNoRegion), 65536);
    EXPECT_TRUE(std::holds_alternative<probe::NoFloor>(probe_walk_cell(m, 0, 0)));
  }
  // A short staged copy builds the same way: no floor.
  const WalkMap m = build_walk_map(kInterior, Bytes(100, 0), {});
  EXPECT_EQ(m.heights, std::vector<std::uint16_t>(kCells, kNoHeight));
}

TEST(WalkMap, WallTopsAndAnchors) {
  const auto h = tt::height_layer(-100, 60, 60, 63, 63, -300);
  const WalkMap m = map_of(kInterior, h);
  EXPECT_EQ(probe_walk_cell(m, cx(61), cx(61)), (WalkProbe{probe::WallTop{-300, 61, 61, true, 200}}));
  EXPECT_EQ(probe_walk_cell(m, cx(10), cx(10)), (WalkProbe{probe::Floor{-100}}));
  EXPECT_EQ(probe_walk_cell(m, 2048, 0), (WalkProbe{probe::Outside{}}));
  EXPECT_EQ(m.kinds[61 * 128 + 61], static_cast<std::uint8_t>(WalkCellKind::WallTop));
  // In the overworld the same block is still a wall top; at the border it is open.
  EXPECT_EQ(map_of(kOverworld, h).kinds[61 * 128 + 61], static_cast<std::uint8_t>(WalkCellKind::WallTop));
  const auto border = tt::height_layer(-100, 0, 60, 3, 63, -300);
  EXPECT_EQ(map_of(kOverworld, border).kinds[61 * 128 + 1], static_cast<std::uint8_t>(WalkCellKind::Floor));
  EXPECT_EQ(map_of(kInterior, border).kinds[61 * 128 + 1], static_cast<std::uint8_t>(WalkCellKind::WallTop));
  // An anchor on it makes it floor.
  const WalkMap anchored = map_of(kInterior, h, {{static_cast<std::int16_t>(cx(62)), static_cast<std::int16_t>(cx(60))}});
  EXPECT_EQ(anchored.kinds[61 * 128 + 61], static_cast<std::uint8_t>(WalkCellKind::Floor));
}

TEST(WalkMap, RegionStepLimit) {
  auto h = tt::height_layer(-100, 64, 0, 128, 128, -133);
  EXPECT_NE(map_of(kInterior, h).regions[63], map_of(kInterior, h).regions[64]);
  h = tt::height_layer(-100, 64, 0, 128, 128, -132);
  const WalkMap m = map_of(kInterior, h);
  EXPECT_EQ(m.regions[63], m.regions[64]);
  EXPECT_EQ(m.regions[0], 0u);
}

TEST(WalkMap, BordersAreWallsInsideAreas) {
  const auto h = tt::height_layer(-100);
  const WalkMap inside = map_of(kInterior, h);
  const WalkMap over = map_of(kOverworld, h);
  for (std::uint32_t f : {0u, 1u, 255u}) {
    EXPECT_EQ(inside.stand[100 * 256 + f], kNoRegion) << f;
    EXPECT_EQ(inside.stand[f * 256 + 100], kNoRegion) << f;
    EXPECT_NE(over.stand[100 * 256 + f], kNoRegion) << f;
    EXPECT_NE(over.stand[f * 256 + 100], kNoRegion) << f;
  }
  EXPECT_NE(inside.stand[2 * 256 + 254], kNoRegion);
}

TEST(WalkMap, PointQueries) {
  // Floor only at the cells around fine point (fx 130, fz 130) and beyond.
  auto h = tt::height_layer(-1, 60, 60, 70, 70, -100);
  const WalkMap m = map_of(kInterior, h);
  EXPECT_FALSE(can_stand_at(m, 2040, 0).has_value());
  const std::int32_t x = 16 * 130 - 2048, z = 16 * 130 - 2048;
  ASSERT_TRUE(can_stand_at(m, x, z).has_value());
  EXPECT_TRUE(walk_cell_is_floor(m, x + 3, z + 5));
  // Fine points 122..137 of each axis are standable (cells 61..68).
  EXPECT_EQ(nearest_floor_cell(m, 16 * 119 - 2048, 16 * 119 - 2048, 64),
            (std::optional<WalkPoint>{{static_cast<std::int16_t>(16 * 122 - 2048), static_cast<std::int16_t>(16 * 122 - 2048)}}));
  // Chebyshev first, then Manhattan: from (121, 122) the point (122, 122) wins.
  EXPECT_EQ(nearest_floor_cell(m, 16 * 121 - 2048, 16 * 122 - 2048, 64)->x, 16 * 122 - 2048);
  EXPECT_EQ(nearest_floor_cell(m, 16 * 121 - 2048, 16 * 122 - 2048, 64)->z, 16 * 122 - 2048);
  EXPECT_FALSE(nearest_floor_cell(m, -2000, -2000, 64).has_value());

  auto snapped = snap_to_standable(m, 16 * 120 - 2048, 16 * 126 - 2048);
  ASSERT_TRUE(snapped.has_value());
  EXPECT_EQ(snapped->at, (WalkPoint{static_cast<std::int16_t>(16 * 122 - 2048), static_cast<std::int16_t>(16 * 126 - 2048)}));
  EXPECT_FALSE(snap_to_standable(m, 16 * 110 - 2048, 16 * 126 - 2048).has_value());

  const auto near = floor_regions_near(m, x, z);
  EXPECT_EQ(std::get<std::vector<std::uint32_t>>(near), (std::vector<std::uint32_t>{0}));
  const auto far = std::get<NoFloorNear>(floor_regions_near(m, -1000, 16 * 125 - 2048));
  EXPECT_EQ(far.nearest, (std::optional<WalkPoint>{{static_cast<std::int16_t>(16 * 122 - 2048), static_cast<std::int16_t>(16 * 125 - 2048)}}));
  EXPECT_EQ(far.toward->x, 16 * 122 - 2048 - 32);
  EXPECT_EQ(far.distance, std::optional<std::uint32_t>(16 * 122 - 2048 + 1000));
  EXPECT_TRUE(std::holds_alternative<probe::Outside>(floor_regions_near(m, -2049, 0)));
  EXPECT_EQ(std::get<NoFloorNear>(floor_regions_near(map_of(kInterior, tt::height_layer(0)), 0, 0)), NoFloorNear{});
}

TEST(WalkMap, WallTopClimbUsesTheNearestRingOnly) {
  // Wall top block at cols/rows 60..62; floor at -100 three cells away on
  // the left, a much lower floor (-50) farther right.
  auto h = tt::height_layer(-1, 57, 55, 58, 68, -100);
  for (std::uint32_t r = 55; r < 68; ++r)
    for (std::uint32_t c = 58; c < 66; ++c) h[r * 128 + c] = static_cast<std::uint16_t>(-50);
  for (std::uint32_t r = 60; r < 63; ++r)
    for (std::uint32_t c = 60; c < 63; ++c) h[r * 128 + c] = static_cast<std::uint16_t>(-300);
  const WalkMap m = map_of(kInterior, h);
  const auto p = std::get<probe::WallTop>(probe_walk_cell(m, cx(60), cx(61)));
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.climb, 250);  // ring 1 holds the -50 floor
  const auto q = std::get<probe::WallTop>(probe_walk_cell(m, cx(62), cx(61)));
  EXPECT_EQ(q.climb, 250);
}

// Each fine point taken on its own: a floor cell with floor within 48 height
// units at 32 units to each side (outside the chunk counts on the overworld).
bool stands_on_its_own(const WalkMap& m, std::uint32_t fx, std::uint32_t fz) {
  const std::uint32_t cell = (fz / 2) * 128 + fx / 2;
  if (m.kinds[cell] != static_cast<std::uint8_t>(WalkCellKind::Floor)) return false;
  const std::int32_t hc = static_cast<std::int16_t>(m.heights[cell]);
  auto pass = [&](std::int32_t px, std::int32_t pz) {
    if (px < 0 || px > 4095 || pz < 0 || pz > 4095) return m.overworld;
    const std::int32_t v = static_cast<std::int16_t>(m.heights[static_cast<std::uint32_t>(pz / 32) * 128 + static_cast<std::uint32_t>(px / 32)]);
    return v <= -2 && std::abs(v - hc) <= 48;
  };
  const std::int32_t X = 16 * static_cast<std::int32_t>(fx), Z = 16 * static_cast<std::int32_t>(fz);
  const std::int32_t cxs = static_cast<std::int32_t>(fx / 2) * 32, czs = static_cast<std::int32_t>(fz / 2) * 32;
  return pass(X - 32, czs) && pass(X + 31, czs) && pass(cxs, Z - 32) && pass(cxs, Z + 31);
}

struct WalkTerrain {
  const char* name;
  std::uint32_t chunk;
  std::vector<std::uint16_t> heights;
};

std::uint16_t walk_height(std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); }

std::vector<WalkTerrain> walk_terrains() {
  // Rough ground: steps of 0, 40, 48, 49 and 80 between neighbours, holes
  // without floor and a raised block, on an interior and an overworld chunk.
  std::vector<std::uint16_t> rough(kCells);
  std::uint32_t seed = 12345;
  for (std::uint32_t i = 0; i < kCells; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::int32_t steps[] = {0, 40, 48, 49, 80};
    rough[i] = walk_height((seed >> 16) % 23 == 0 ? 5 : -100 - steps[(seed >> 8) % 5]);
  }
  // Combs: teeth that only meet along one row, so parts apart on the rows
  // above it are one region; one comb opens downwards, one upwards.
  std::vector<std::uint16_t> comb_down(kCells), comb_up(kCells);
  // A spiral corridor that turns back on itself many times.
  std::vector<std::uint16_t> spiral(kCells, walk_height(5));
  for (std::uint32_t row = 0; row < kGridSide; ++row) {
    for (std::uint32_t col = 0; col < kGridSide; ++col) {
      const bool wall = col % 6 >= 4;
      comb_down[row * kGridSide + col] = walk_height(wall && row < 110 ? 5 : -100 - static_cast<std::int32_t>(col % 3) * 8);
      comb_up[row * kGridSide + col] = walk_height(wall && row > 17 ? 5 : -100);
      const std::uint32_t ring = std::min(std::min(row, col), std::min(127 - row, 127 - col));
      const bool gap = ring % 8 == 2 && (ring / 8 % 2 == 0 ? row == ring + 3 : col == 127 - ring - 3);
      if (ring % 8 < 4 || gap) spiral[row * kGridSide + col] = walk_height(-100 - static_cast<std::int32_t>(ring) * 6);
    }
  }
  // Blocks standing 200 above the floor (heights grow downwards), one of them
  // at the rim, one with a ramp down that makes it floor, and a ring of wall
  // around a pit of floor.
  std::vector<std::uint16_t> wall_tops = tt::height_layer(-100);
  auto fill = [&](std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1, std::int32_t v) {
    for (std::uint32_t r = r0; r < r1; ++r)
      for (std::uint32_t c = c0; c < c1; ++c) wall_tops[r * kGridSide + c] = walk_height(v);
  };
  fill(60, 60, 64, 64, -300);
  fill(0, 20, 6, 26, -300);
  fill(90, 30, 96, 40, -300);
  for (std::uint32_t c = 40; c < 48; ++c) fill(92, c, 93, c + 1, -300 + static_cast<std::int32_t>(c - 39) * 25);
  fill(20, 90, 30, 100, -300);
  fill(22, 92, 28, 98, -100);
  return {
      {"flat interior", kInterior, tt::height_layer(-100)},
      {"flat overworld", kOverworld, tt::height_layer(-100)},
      {"raised block", kInterior, tt::height_layer(-100, 60, 60, 68, 68, 0)},
      {"a step of 48", kInterior, tt::height_layer(-100, 0, 0, 127, 40, -148)},
      {"a step of 49", kOverworld, tt::height_layer(-100, 0, 0, 127, 40, -149)},
      {"rough interior", kInterior, rough},
      {"rough overworld", kOverworld, rough},
      {"short layer", kInterior, std::vector<std::uint16_t>(5000, walk_height(-100))},
      {"comb open downwards", kInterior, comb_down},
      {"comb open upwards", kOverworld, comb_up},
      {"spiral", kInterior, spiral},
      {"wall tops", kInterior, wall_tops},
      {"wall tops at the rim", kOverworld, wall_tops},
  };
}

// The numbers a flood gives the sets of a side x side grid: from each point
// not yet numbered, in scan order, every point reachable through neighbours
// with steps of at most 32 gets the next number. Members are the points the
// map numbered.
template <class HeightOf>
std::vector<std::uint32_t> flood_numbers(std::uint32_t side, const std::vector<std::uint32_t>& numbered,
                                         HeightOf height_of) {
  std::vector<std::uint32_t> out(numbered.size(), kNoRegion);
  std::vector<std::uint32_t> stack;
  std::uint32_t next = 0;
  for (std::uint32_t start = 0; start < numbered.size(); ++start) {
    if (numbered[start] == kNoRegion || out[start] != kNoRegion) continue;
    out[start] = next;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      auto visit = [&](std::uint32_t n) {
        if (numbered[n] != kNoRegion && out[n] == kNoRegion && std::abs(height_of(n) - height_of(p)) <= 32) {
          out[n] = next;
          stack.push_back(n);
        }
      };
      if (p % side > 0) visit(p - 1);
      if (p % side < side - 1) visit(p + 1);
      if (p >= side) visit(p - side);
      if (p + side < numbered.size()) visit(p + side);
    }
    ++next;
  }
  return out;
}

// The first index where two numberings differ, or -1.
std::int64_t first_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return x == a.end() && y == b.end() ? -1 : x - a.begin();
}

TEST(WalkMap, RegionsAreNumberedAsAFloodInScanOrderWould) {
  for (const WalkTerrain& t : walk_terrains()) {
    SCOPED_TRACE(t.name);
    const WalkMap m = build_walk_map_from_heights(t.chunk, t.heights, {});
    auto cell_height = [&](std::uint32_t cell) { return static_cast<std::int32_t>(static_cast<std::int16_t>(m.heights[cell])); };
    EXPECT_EQ(first_difference(m.regions, flood_numbers(kGridSide, m.regions, cell_height)), -1) << "floor regions";
    auto point_height = [&](std::uint32_t p) { return cell_height((p / 256 / 2) * kGridSide + (p % 256) / 2); };
    EXPECT_EQ(first_difference(m.stand, flood_numbers(256, m.stand, point_height)), -1) << "stand regions";
  }
}

TEST(WalkMap, StandPointsMatchEachPointTakenOnItsOwn) {
  for (const WalkTerrain& c : walk_terrains()) {
    SCOPED_TRACE(c.name);
    const WalkMap m = build_walk_map_from_heights(c.chunk, c.heights, {});
    std::uint32_t mismatches = 0, standing = 0;
    for (std::uint32_t fz = 0; fz < 256; ++fz) {
      for (std::uint32_t fx = 0; fx < 256; ++fx) {
        const bool own = stands_on_its_own(m, fx, fz);
        standing += own;
        if (own != (m.stand[fz * 256 + fx] != kNoRegion) && ++mismatches <= 5) {
          ADD_FAILURE() << "fine point (" << fx << ", " << fz << ") stands on its own: " << own;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(standing, 0u);
  }
}

// A door check on a window, working out only the cells it looks at, answers
// as the whole map's stand regions do: the box's reach, where the arrival
// snaps to, and whether the two share a stand region; the arrival's probe
// too. Boxes and arrivals off the 16-unit grid, near the rim and outside,
// over every terrain, without anchors and with anchors at many spots (wall
// tops become floor), on fresh windows and on one window that keeps what
// earlier checks worked out.
TEST(WalkMap, DoorReachOnAWindowMatchesTheWholeMap) {
  std::vector<WalkPoint> spots;
  for (std::int32_t z = -2050; z <= 2047; z += 517) {
    for (std::int32_t x = -2047; x <= 2049; x += 541) {
      spots.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(z)});
    }
  }
  spots.push_back({2040, 2040});
  spots.push_back({-2048, -2048});
  spots.push_back({static_cast<std::int16_t>(cx(61)), static_cast<std::int16_t>(cx(61))});
  spots.push_back({static_cast<std::int16_t>(cx(22)), static_cast<std::int16_t>(cx(2))});
  std::vector<WalkPoint> anchor_spots;
  for (std::size_t i = 0; i < spots.size(); i += 2) anchor_spots.push_back(spots[i]);
  std::uint32_t joined = 0, cut_off = 0, no_room = 0, no_floor = 0, wall_top = 0;
  for (const WalkTerrain& t : walk_terrains()) {
    for (const std::vector<WalkPoint>& anchors : {std::vector<WalkPoint>{}, anchor_spots}) {
      SCOPED_TRACE(::testing::Message() << t.name << ", " << anchors.size() << " anchors");
      const WalkMap whole = build_walk_map_from_heights(t.chunk, t.heights, anchors);
      WalkFloorWindow kept(t.chunk, t.heights, anchors);
      // With anchors, the boxes of every third spot.
      for (std::size_t i = 0; i < spots.size(); i += anchors.empty() ? 1 : 3) {
        const WalkPoint box = spots[i];
        // Arrivals 96 units away along eight facings, off the grid, and a far one.
        std::vector<WalkPoint> arrivals;
        for (auto [dx, dz] : {std::pair{0, 96}, {68, 68}, {96, 0}, {68, -68}, {0, -96}, {-68, -68}, {-96, 0},
                              {-68, 68}, {5, 9}}) {
          arrivals.push_back({static_cast<std::int16_t>(box.x + dx), static_cast<std::int16_t>(box.z + dz)});
        }
        arrivals.push_back(spots[(i * 7 + 3) % spots.size()]);
        for (const WalkPoint a : arrivals) {
          SCOPED_TRACE(::testing::Message() << "box (" << box.x << ", " << box.z << "), arrival (" << a.x << ", "
                                          << a.z << ")");
          const RegionsNear near = floor_regions_near(whole, box.x, box.z);
          const auto snapped = snap_to_standable(whole, a.x, a.z);
          const auto* regions = std::get_if<std::vector<std::uint32_t>>(&near);
          const bool whole_joined =
              regions && snapped && std::ranges::find(*regions, snapped->region) != regions->end();
          // A fresh window for the boxes of every fourth spot, as a door link makes one.
          std::optional<WalkFloorWindow> fresh;
          if (i % 4 == 2) fresh.emplace(t.chunk, t.heights, anchors);
          std::vector<WalkFloorWindow*> windows = {&kept};
          if (fresh) windows.push_back(&*fresh);
          for (WalkFloorWindow* window : windows) {
            const DoorReach reach = door_reach(*window, box.x, box.z, a.x, a.z);
            ASSERT_EQ(reach.box.index(), near.index());
            if (!regions) {
              EXPECT_EQ(reach.box, near);
            }
            ASSERT_EQ(reach.arrival.has_value(), snapped.has_value());
            if (snapped) {
              EXPECT_EQ(*reach.arrival, snapped->at);
            }
            EXPECT_EQ(reach.joined, whole_joined);
            EXPECT_EQ(probe_walk_cell(*window, a.x, a.z), probe_walk_cell(whole, a.x, a.z));
            EXPECT_EQ(snap_to_standable_point(*window, a.x, a.z),
                      snapped ? std::optional<WalkPoint>(snapped->at) : std::nullopt);
          }
          // The whole map answers the same through the same search.
          EXPECT_EQ(door_reach(whole, box.x, box.z, a.x, a.z).joined, whole_joined);
          wall_top += std::holds_alternative<probe::WallTop>(probe_walk_cell(whole, a.x, a.z));
          ++(!regions ? no_floor : !snapped ? no_room : whole_joined ? joined : cut_off);
        }
      }
      // What the checks left worked out, and every other cell in an order
      // that starts floods in the middle of regions, agree with the whole map.
      std::uint32_t kind_mismatches = 0, bit_mismatches = 0;
      for (std::uint32_t i = 0; i < kCells; ++i) {
        const std::uint32_t cell = (i * 7919) % kCells;
        kind_mismatches += static_cast<std::uint8_t>(kept.kind(cell)) != whole.kinds[cell];
        bit_mismatches += kept.stand_bits(cell) != whole.stand_bits[cell];
      }
      EXPECT_EQ(kind_mismatches, 0u);
      EXPECT_EQ(bit_mismatches, 0u);
      EXPECT_EQ(kept.cells_worked(), kCells);
    }
  }
  // Every answer came up.
  EXPECT_GT(joined, 0u);
  EXPECT_GT(cut_off, 0u);
  EXPECT_GT(no_room, 0u);
  EXPECT_GT(no_floor, 0u);
  EXPECT_GT(wall_top, 0u);
}

// A window over a chunk file decodes its height rows as questions reach them,
// with the heights, kinds and stand points of the whole map of that file.
TEST(WalkMap, AWindowOverAChunkFileMatchesTheWholeMap) {
  std::vector<std::pair<WalkTerrain, Bytes>> files;
  for (WalkTerrain& t : walk_terrains()) {
    if (t.heights.size() != kCells) continue;
    Bytes bytes = tt::walk_layer_chunk(t.heights);
    files.emplace_back(std::move(t), std::move(bytes));
  }
  files.push_back({{"short file", kInterior, {}}, Bytes(100, 0)});
  const std::vector<WalkPoint> anchors = {{-2000, -2000}, {static_cast<std::int16_t>(cx(61)), static_cast<std::int16_t>(cx(61))}};
  for (const auto& [t, bytes] : files) {
    SCOPED_TRACE(t.name);
    const WalkMap whole = build_walk_map(t.chunk, bytes, anchors);
    WalkFloorWindow window(t.chunk, bytes, anchors);
    std::uint32_t mismatches = 0;
    for (std::uint32_t i = 0; i < kCells; ++i) {
      const std::uint32_t cell = (i * 7919) % kCells;
      mismatches += static_cast<std::uint8_t>(window.kind(cell)) != whole.kinds[cell];
      mismatches += window.stand_bits(cell) != whole.stand_bits[cell];
      mismatches += static_cast<std::uint16_t>(window.height(cell)) != whole.heights[cell];
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// A door check near the middle of a large open floor anchored at its arrival
// (as a door link anchors it) looks at a small part of the chunk.
TEST(WalkMap, DoorReachOnAWindowLooksNearItsPoints) {
  for (std::uint32_t chunk : {kInterior, kOverworld}) {
    const WalkPoint arrival{96, 0};
    WalkFloorWindow window(chunk, tt::walk_layer_chunk(tt::height_layer(-100)), std::vector<WalkPoint>{arrival});
    const DoorReach reach = door_reach(window, 0, 0, arrival.x, arrival.z);
    EXPECT_TRUE(reach.joined);
    EXPECT_EQ(probe_walk_cell(window, arrival.x, arrival.z), (WalkProbe{probe::Floor{-100}}));
    EXPECT_LT(window.cells_worked(), 200u) << chunk;
  }
}

}  // namespace
}  // namespace tw::core::world
