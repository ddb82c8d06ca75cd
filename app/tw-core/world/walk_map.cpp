#include "tw-core/world/walk_map.hpp"

#include <algorithm>
#include <cstdlib>

#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::core::world {

namespace {

constexpr std::uint32_t kFine = 256;
constexpr std::uint8_t kEdge = 1, kBelow = 2, kAbove = 4;

std::int32_t h16(std::uint16_t v) { return static_cast<std::int16_t>(v); }
bool has_floor(std::uint16_t v) { return h16(v) <= -2; }

// Multiples of 16 (floor division for negative values).
std::int32_t down16(std::int32_t v) { return v >= 0 ? v / 16 * 16 : -((-v + 15) / 16 * 16); }
std::int32_t up16(std::int32_t v) { return -down16(-v); }

}  // namespace

WalkMap build_walk_map(std::uint32_t chunk_id, ByteSpan chunk_bytes, const std::vector<WalkPoint>& anchors) {
  return build_walk_map_from_heights(chunk_id, decode_walk_heights(chunk_bytes), anchors);
}

WalkMap build_walk_map_from_heights(std::uint32_t chunk_id, std::vector<std::uint16_t> heights,
                                    const std::vector<WalkPoint>& anchors) {
  WalkMap map;
  map.overworld = is_overworld_chunk(chunk_id);
  heights.resize(kCells, kNoHeight);
  map.heights = std::move(heights);
  const auto& h = map.heights;
  map.regions.assign(kCells, kNoRegion);

  // Floor regions, flooded with an explicit stack.
  std::uint32_t next = 0;
  std::vector<std::uint32_t> stack;
  for (std::uint32_t start = 0; start < kCells; ++start) {
    if (!has_floor(h[start]) || map.regions[start] != kNoRegion) continue;
    const std::uint32_t id = next++;
    map.regions[start] = id;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t cell = stack.back();
      stack.pop_back();
      const std::uint32_t col = cell % kGridSide, row = cell / kGridSide;
      auto visit = [&](std::uint32_t n) {
        if (has_floor(h[n]) && map.regions[n] == kNoRegion && std::abs(h16(h[n]) - h16(h[cell])) <= 32) {
          map.regions[n] = id;
          stack.push_back(n);
        }
      };
      if (col > 0) visit(cell - 1);
      if (col < kGridSide - 1) visit(cell + 1);
      if (row > 0) visit(cell - kGridSide);
      if (row < kGridSide - 1) visit(cell + kGridSide);
    }
  }

  // Region facts, one byte per region.
  std::vector<std::uint8_t> facts(next, 0);
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    const std::uint32_t region = map.regions[cell];
    if (region == kNoRegion) continue;
    const std::uint32_t col = cell % kGridSide, row = cell / kGridSide;
    if (col == 0 || row == 0 || col == kGridSide - 1 || row == kGridSide - 1) facts[region] |= kEdge;
    auto look = [&](std::uint32_t n) {
      if (map.regions[n] == kNoRegion || map.regions[n] == region) return;
      facts[region] |= h16(h[n]) < h16(h[cell]) ? kBelow : kAbove;
    };
    if (col > 0) look(cell - 1);
    if (col < kGridSide - 1) look(cell + 1);
    if (row > 0) look(cell - kGridSide);
    if (row < kGridSide - 1) look(cell + kGridSide);
  }
  std::vector<std::uint8_t> anchored(next, 0);
  for (const WalkPoint& a : anchors) {
    const std::int32_t x = a.x + 2048, z = a.z + 2048;
    if (x < 0 || x > 4095 || z < 0 || z > 4095) continue;
    const std::uint32_t region = map.regions[static_cast<std::uint32_t>(z / 32) * kGridSide + static_cast<std::uint32_t>(x / 32)];
    if (region != kNoRegion) anchored[region] = 1;
  }
  map.kinds.assign(kCells, static_cast<std::uint8_t>(WalkCellKind::NoFloor));
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    const std::uint32_t region = map.regions[cell];
    if (region == kNoRegion) continue;
    const std::uint8_t f = facts[region];
    const bool wall = (f & kAbove) && !(f & kBelow) && !(map.overworld && (f & kEdge)) && !anchored[region];
    map.kinds[cell] = static_cast<std::uint8_t>(wall ? WalkCellKind::WallTop : WalkCellKind::Floor);
  }

  // Standable fine points: floor cell with floor within 32 units on each side.
  // Of a floor cell's four fine points, the one at the cell's low corner looks
  // at the cells left of and above it, and one step on also at the cells right
  // of and below it; so four looks per cell decide all four points.
  std::vector<std::uint8_t> standable(kFine * kFine, 0);
  for (std::uint32_t row = 0; row < kGridSide; ++row) {
    for (std::uint32_t col = 0; col < kGridSide; ++col) {
      const std::uint32_t cell = row * kGridSide + col;
      if (map.kinds[cell] != static_cast<std::uint8_t>(WalkCellKind::Floor)) continue;
      const std::int32_t hc = h16(h[cell]);
      auto near = [&](std::uint32_t n) { return has_floor(h[n]) && std::abs(h16(h[n]) - hc) <= 48; };
      const bool left = col > 0 ? near(cell - 1) : map.overworld;
      const bool right = col < kGridSide - 1 ? near(cell + 1) : map.overworld;
      const bool up = row > 0 ? near(cell - kGridSide) : map.overworld;
      const bool down = row < kGridSide - 1 ? near(cell + kGridSide) : map.overworld;
      const std::uint32_t p = 2 * row * kFine + 2 * col;
      standable[p] = left && up;
      standable[p + 1] = left && right && up;
      standable[p + kFine] = left && up && down;
      standable[p + kFine + 1] = left && right && up && down;
    }
  }
  map.stand.assign(kFine * kFine, kNoRegion);
  auto cell_height = [&](std::uint32_t p) { return h16(h[(p / kFine / 2) * kGridSide + (p % kFine) / 2]); };
  next = 0;
  for (std::uint32_t start = 0; start < kFine * kFine; ++start) {
    if (!standable[start] || map.stand[start] != kNoRegion) continue;
    const std::uint32_t id = next++;
    map.stand[start] = id;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      const std::uint32_t fx = p % kFine, fz = p / kFine;
      auto visit = [&](std::uint32_t n) {
        if (standable[n] && map.stand[n] == kNoRegion && std::abs(cell_height(n) - cell_height(p)) <= 32) {
          map.stand[n] = id;
          stack.push_back(n);
        }
      };
      if (fx > 0) visit(p - 1);
      if (fx < kFine - 1) visit(p + 1);
      if (fz > 0) visit(p - kFine);
      if (fz < kFine - 1) visit(p + kFine);
    }
  }
  return map;
}

std::optional<std::uint32_t> can_stand_at(const WalkMap& map, std::int32_t x, std::int32_t z) {
  if (x < -2048 || x > 2032 || z < -2048 || z > 2032) return std::nullopt;
  const std::int32_t ox = x + 2048, oz = z + 2048;
  const std::uint32_t fx0 = static_cast<std::uint32_t>(ox / 16), fx1 = static_cast<std::uint32_t>((ox + 15) / 16);
  const std::uint32_t fz0 = static_cast<std::uint32_t>(oz / 16), fz1 = static_cast<std::uint32_t>((oz + 15) / 16);
  const std::uint32_t first = map.stand[fz0 * kFine + fx0];
  if (first == kNoRegion) return std::nullopt;
  for (std::uint32_t fz : {fz0, fz1})
    for (std::uint32_t fx : {fx0, fx1})
      if (map.stand[fz * kFine + fx] != first) return std::nullopt;
  return first;
}

bool walk_cell_is_floor(const WalkMap& map, std::int32_t x, std::int32_t z) { return can_stand_at(map, x, z).has_value(); }

std::optional<WalkPoint> nearest_floor_cell(const WalkMap& map, std::int32_t x, std::int32_t z, std::int32_t radius) {
  const std::int32_t x0 = up16(std::max(x - radius, -2048)), x1 = down16(std::min(x + radius, 2032));
  const std::int32_t z0 = up16(std::max(z - radius, -2048)), z1 = down16(std::min(z + radius, 2032));
  std::optional<WalkPoint> best;
  std::int32_t best_cheb = 0, best_man = 0;
  for (std::int32_t pz = z0; pz <= z1; pz += 16) {
    for (std::int32_t px = x0; px <= x1; px += 16) {
      const std::uint32_t p = static_cast<std::uint32_t>((pz + 2048) / 16) * kFine + static_cast<std::uint32_t>((px + 2048) / 16);
      if (map.stand[p] == kNoRegion) continue;
      const std::int32_t dx = std::abs(px - x), dz = std::abs(pz - z);
      const std::int32_t cheb = std::max(dx, dz), man = dx + dz;
      if (!best || cheb < best_cheb || (cheb == best_cheb && man < best_man)) {
        best = WalkPoint{static_cast<std::int16_t>(px), static_cast<std::int16_t>(pz)};
        best_cheb = cheb;
        best_man = man;
      }
    }
  }
  return best;
}

std::optional<StandPoint> snap_to_standable(const WalkMap& map, std::int32_t x, std::int32_t z) {
  if (auto r = can_stand_at(map, x, z))
    return StandPoint{{static_cast<std::int16_t>(x), static_cast<std::int16_t>(z)}, *r};
  auto p = nearest_floor_cell(map, x, z, 32);
  if (!p) return std::nullopt;
  if (auto r = can_stand_at(map, p->x, p->z)) return StandPoint{*p, *r};
  return std::nullopt;
}

WalkProbe probe_walk_cell(const WalkMap& map, std::int32_t x, std::int32_t z) {
  if (x < -2048 || x > 2047 || z < -2048 || z > 2047) return probe::Outside{};
  const std::uint32_t col = static_cast<std::uint32_t>(x + 2048) / 32, row = static_cast<std::uint32_t>(z + 2048) / 32;
  const std::uint32_t cell = row * kGridSide + col;
  const std::int16_t height = static_cast<std::int16_t>(map.heights[cell]);
  const auto kind = static_cast<WalkCellKind>(map.kinds[cell]);
  if (kind == WalkCellKind::Floor) return probe::Floor{height};
  if (kind == WalkCellKind::NoFloor) return probe::NoFloor{height, col, row};
  probe::WallTop top{height, col, row, false, 0};
  const std::uint32_t region = map.regions[cell];
  for (std::int32_t d = 1; d <= 8 && !top.found; ++d) {
    for (std::int32_t dr = -d; dr <= d; ++dr) {
      for (std::int32_t dc = -d; dc <= d; ++dc) {
        if (std::max(std::abs(dr), std::abs(dc)) != d) continue;
        const std::int32_t r = static_cast<std::int32_t>(row) + dr, c = static_cast<std::int32_t>(col) + dc;
        if (r < 0 || c < 0 || r >= 128 || c >= 128) continue;
        const std::uint32_t n = static_cast<std::uint32_t>(r) * kGridSide + static_cast<std::uint32_t>(c);
        if (map.kinds[n] != static_cast<std::uint8_t>(WalkCellKind::Floor) || map.regions[n] == region) continue;
        const std::int32_t offer = h16(map.heights[n]) - height;
        if (!top.found || offer < top.climb) top.climb = offer;
        top.found = true;
      }
    }
  }
  return top;
}

RegionsNear floor_regions_near(const WalkMap& map, std::int32_t x, std::int32_t z) {
  if (x < -2048 || x > 2047 || z < -2048 || z > 2047) return probe::Outside{};
  const std::int32_t x0 = up16(std::max(x, -2016) - 32), x1 = down16(std::min(x, 2000) + 32);
  const std::int32_t z0 = up16(std::max(z, -2016) - 32), z1 = down16(std::min(z, 2000) + 32);
  std::vector<std::uint32_t> found;
  for (std::int32_t pz = z0; pz <= z1; pz += 16) {
    for (std::int32_t px = x0; px <= x1; px += 16) {
      const std::uint32_t r =
          map.stand[static_cast<std::uint32_t>((pz + 2048) / 16) * kFine + static_cast<std::uint32_t>((px + 2048) / 16)];
      if (r != kNoRegion) found.push_back(r);
    }
  }
  if (!found.empty()) {
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }
  NoFloorNear near;
  if (auto p = nearest_floor_cell(map, x, z, 1024)) {
    near.nearest = *p;
    near.toward = WalkPoint{static_cast<std::int16_t>(std::clamp(x, p->x - 32, p->x + 32)),
                            static_cast<std::int16_t>(std::clamp(z, p->z - 32, p->z + 32))};
    near.distance = static_cast<std::uint32_t>(std::max(std::abs(x - p->x), std::abs(z - p->z)));
  }
  return near;
}

}  // namespace tw::core::world
