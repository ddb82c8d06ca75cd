#include "tw-core/world/walk_map.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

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

// A cell's standable fine points, as bits: x then z.
constexpr std::uint8_t kLowLow = 1, kHighLow = 2, kLowHigh = 4, kHighHigh = 8;

// A whole map's cells as the searches below read them.
struct WalkMapCells {
  const WalkMap& map;
  std::uint8_t stand_bits(std::uint32_t cell) const { return map.stand_bits[cell]; }
  std::int32_t height(std::uint32_t cell) const { return h16(map.heights[cell]); }
  WalkCellKind kind(std::uint32_t cell) const { return static_cast<WalkCellKind>(map.kinds[cell]); }
  bool overworld() const { return map.overworld; }
};

// Whether two neighbouring cells (b right of or below a) are in one stand
// region through a standable point of each that touch across a step of at
// most 32. The step is looked at first: a window then works out only the
// stand points of cells in the floor region of `a`.
template <class Cells>
bool stand_cells_joined(Cells& cells, std::uint32_t a, std::uint32_t b) {
  if (std::abs(cells.height(a) - cells.height(b)) > 32) return false;
  const std::uint8_t pa = cells.stand_bits(a);
  if (pa == 0) return false;
  const std::uint8_t pb = cells.stand_bits(b);
  if (pb == 0) return false;
  if (b == a + 1) return ((pa & kHighLow) && (pb & kLowLow)) || ((pa & kHighHigh) && (pb & kLowHigh));
  return ((pa & kLowHigh) && (pb & kLowLow)) || ((pa & kHighHigh) && (pb & kHighLow));
}

template <class Cells>
bool fine_point_stands(Cells& cells, std::uint32_t fx, std::uint32_t fz) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << ((fx & 1u) + 2 * (fz & 1u)));
  return (cells.stand_bits((fz / 2) * kGridSide + fx / 2) & bit) != 0;
}

// A floor cell's stand points from its neighbours: the point at its low
// corner stands when the cells left of and above it have floor within 48
// of its own (outside the chunk counts only on the overworld), and the
// others also look right and below.
template <class Close>
std::uint8_t stand_bits_of(std::uint32_t cell, bool rim, Close close) {
  const std::uint32_t col = cell % kGridSide, row = cell / kGridSide;
  const bool left = col > 0 ? close(cell - 1, cell) : rim;
  const bool up = row > 0 ? close(cell - kGridSide, cell) : rim;
  if (!(left && up)) return 0;
  const bool right = col < kGridSide - 1 ? close(cell, cell + 1) : rim;
  const bool down = row < kGridSide - 1 ? close(cell, cell + kGridSide) : rim;
  return static_cast<std::uint8_t>(kLowLow | (right ? kHighLow : 0) | (down ? kLowHigh : 0) |
                                   (right && down ? kHighHigh : 0));
}

// Numbers the connected sets of a side x side grid row by row: runs of
// joined members along each row, runs of neighbouring rows merged where a
// point and the one above it are joined. A set's number is the order in
// which a scan of the grid row after row first meets it, as a flood from
// each unnumbered member in that order would number it. `member(i)`, and
// `joined(a, b)` for two neighbouring members, decide the sets.
template <class Member, class Joined>
std::uint32_t number_sets_by_rows(std::uint32_t side, std::vector<std::uint32_t>& labels, Member member,
                                  Joined joined) {
  struct Run {
    std::uint32_t first, end;  // grid indices, end one past the last
  };
  std::vector<Run> runs;
  std::vector<std::uint32_t> parent;
  auto root = [&](std::uint32_t r) {
    while (parent[r] != r) {
      parent[r] = parent[parent[r]];
      r = parent[r];
    }
    return r;
  };
  auto merge = [&](std::uint32_t a, std::uint32_t b) {
    a = root(a);
    b = root(b);
    if (a < b) parent[b] = a;
    if (b < a) parent[a] = b;
  };
  std::size_t above_begin = 0, above_end = 0;  // the runs of the row above
  for (std::uint32_t row = 0; row < side; ++row) {
    const std::size_t row_begin = runs.size();
    const std::uint32_t base = row * side;
    for (std::uint32_t col = 0; col < side;) {
      if (!member(base + col)) {
        ++col;
        continue;
      }
      const std::uint32_t first = base + col;
      ++col;
      while (col < side && member(base + col) && joined(base + col - 1, base + col)) ++col;
      const auto id = static_cast<std::uint32_t>(runs.size());
      runs.push_back({first, base + col});
      parent.push_back(id);
    }
    // Merge each run with the runs above it that it touches through a joined pair.
    std::size_t up = above_begin;
    for (std::size_t r = row_begin; r < runs.size(); ++r) {
      const std::uint32_t lo = runs[r].first - base, hi = runs[r].end - base;
      while (up < above_end && runs[up].end - (base - side) <= lo) ++up;
      for (std::size_t u = up; u < above_end && runs[u].first - (base - side) < hi; ++u) {
        const std::uint32_t from = std::max(lo, runs[u].first - (base - side));
        const std::uint32_t to = std::min(hi, runs[u].end - (base - side));
        for (std::uint32_t col = from; col < to; ++col) {
          if (joined(base - side + col, base + col)) {
            merge(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(r));
            break;
          }
        }
      }
    }
    above_begin = row_begin;
    above_end = runs.size();
  }
  // Runs lie in scan order, so a set's first run holds the point a scan meets first.
  std::vector<std::uint32_t> number(runs.size(), kNoRegion);
  std::uint32_t next = 0;
  for (std::uint32_t r = 0; r < runs.size(); ++r) {
    std::uint32_t& n = number[root(r)];
    if (n == kNoRegion) n = next++;
    std::fill(labels.begin() + runs[r].first, labels.begin() + runs[r].end, n);
  }
  return next;
}

}  // namespace

WalkMap build_walk_map(std::uint32_t chunk_id, ByteSpan chunk_bytes, const std::vector<WalkPoint>& anchors) {
  return build_walk_map_from_heights(chunk_id, decode_walk_heights(chunk_bytes), anchors);
}

namespace {

// The floor regions, wall tops and standable fine points of the whole chunk,
// without numbering the stand regions.
WalkMap whole_walk_floor(std::uint32_t chunk_id, std::vector<std::uint16_t> heights,
                         const std::vector<WalkPoint>& anchors) {
  WalkMap map;
  map.overworld = is_overworld_chunk(chunk_id);
  heights.resize(kCells, kNoHeight);
  map.heights = std::move(heights);
  // Signed heights, and whether each cell has floor, read once.
  std::vector<std::int16_t> signed_heights(kCells);
  std::vector<std::uint8_t> floors(kCells);
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    signed_heights[cell] = static_cast<std::int16_t>(map.heights[cell]);
    floors[cell] = has_floor(map.heights[cell]) ? 1 : 0;
  }
  const std::int16_t* const h = signed_heights.data();
  const std::uint8_t* const floor = floors.data();
  map.regions.assign(kCells, kNoRegion);
  const std::uint32_t* const regions = map.regions.data();

  // Floor regions: floor cells joined across steps of at most 32.
  const std::uint32_t next = number_sets_by_rows(
      kGridSide, map.regions, [&](std::uint32_t cell) { return floor[cell] != 0; },
      [&](std::uint32_t a, std::uint32_t b) { return std::abs(h[a] - h[b]) <= 32; });

  // Region facts, one byte per region: each pair of neighbours in two regions
  // tells both which way the other lies.
  std::vector<std::uint8_t> region_facts(next, 0);
  std::uint8_t* const facts = region_facts.data();
  auto pair = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = regions[a], rb = regions[b];
    if (ra == rb || ra == kNoRegion || rb == kNoRegion) return;
    facts[ra] |= h[b] < h[a] ? kBelow : kAbove;
    facts[rb] |= h[a] < h[b] ? kBelow : kAbove;
  };
  for (std::uint32_t row = 0; row < kGridSide; ++row) {
    const std::uint32_t base = row * kGridSide;
    for (std::uint32_t col = 0; col < kGridSide; ++col) {
      const std::uint32_t cell = base + col;
      if (col < kGridSide - 1) pair(cell, cell + 1);
      if (row < kGridSide - 1) pair(cell, cell + kGridSide);
    }
  }
  for (std::uint32_t i = 0; i < kGridSide; ++i) {
    for (std::uint32_t cell : {i, (kGridSide - 1) * kGridSide + i, i * kGridSide, i * kGridSide + kGridSide - 1}) {
      if (regions[cell] != kNoRegion) facts[regions[cell]] |= kEdge;
    }
  }
  std::vector<std::uint8_t> anchored(next, 0);
  for (const WalkPoint& a : anchors) {
    const std::int32_t x = a.x + 2048, z = a.z + 2048;
    if (x < 0 || x > 4095 || z < 0 || z > 4095) continue;
    const std::uint32_t region = regions[static_cast<std::uint32_t>(z / 32) * kGridSide + static_cast<std::uint32_t>(x / 32)];
    if (region != kNoRegion) anchored[region] = 1;
  }
  map.kinds.assign(kCells, static_cast<std::uint8_t>(WalkCellKind::NoFloor));
  std::vector<std::uint8_t> wall_region(next, 0);
  for (std::uint32_t region = 0; region < next; ++region) {
    const std::uint8_t f = facts[region];
    wall_region[region] = (f & kAbove) && !(f & kBelow) && !(map.overworld && (f & kEdge)) && !anchored[region];
  }
  std::uint8_t* const kinds = map.kinds.data();
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    const std::uint32_t region = regions[cell];
    if (region == kNoRegion) continue;
    kinds[cell] = static_cast<std::uint8_t>(wall_region[region] ? WalkCellKind::WallTop : WalkCellKind::Floor);
  }

  // Standable fine points: floor cell with floor within 32 units on each side.
  // Of a floor cell's four fine points, the one at the cell's low corner looks
  // at the cells left of and above it, and one step on also at the cells right
  // of and below it; so four looks per cell decide all four points, kept as
  // the cell's bits (kLowLow and so on: x then z).
  // Each pair of neighbours with floor within 48 of each other, looked at
  // once: across[cell] pairs it with the cell to its right, along[cell] with
  // the one below.
  std::vector<std::uint8_t> across_pairs(kCells, 0), along_pairs(kCells, 0);
  std::uint8_t* const across = across_pairs.data();
  std::uint8_t* const along = along_pairs.data();
  for (std::uint32_t cell = 0; cell + 1 < kCells; ++cell) {
    across[cell] = static_cast<std::uint8_t>(floor[cell] & floor[cell + 1] & (std::abs(h[cell] - h[cell + 1]) <= 48));
  }
  for (std::uint32_t cell = 0; cell + kGridSide < kCells; ++cell) {
    along[cell] =
        static_cast<std::uint8_t>(floor[cell] & floor[cell + kGridSide] & (std::abs(h[cell] - h[cell + kGridSide]) <= 48));
  }
  map.stand_bits.assign(kCells, 0);
  std::uint8_t* const points = map.stand_bits.data();
  auto close = [&](std::uint32_t a, std::uint32_t b) { return (b == a + 1 ? across[a] : along[a]) != 0; };
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    if (kinds[cell] == static_cast<std::uint8_t>(WalkCellKind::Floor)) points[cell] = stand_bits_of(cell, map.overworld, close);
  }
  return map;
}

}  // namespace

WalkMap build_walk_map_from_heights(std::uint32_t chunk_id, std::vector<std::uint16_t> heights,
                                    const std::vector<WalkPoint>& anchors) {
  WalkMap map = whole_walk_floor(chunk_id, std::move(heights), anchors);
  const std::uint8_t* const points = map.stand_bits.data();
  // Stand regions: fine points joined across steps of at most 32. A cell's
  // standable points always hold its low corner and touch one another, so the
  // regions are those of the cells, joined where a standable point of one
  // touches one of the next; and a scan of the cells meets each region in the
  // order a scan of the fine points would.
  std::vector<std::uint32_t> cell_stand(kCells, kNoRegion);
  number_sets_by_rows(
      kGridSide, cell_stand, [&](std::uint32_t cell) { return points[cell] != 0; },
      [cells = WalkMapCells{map}](std::uint32_t a, std::uint32_t b) mutable { return stand_cells_joined(cells, a, b); });
  // Every fine point written once, two rows of them per row of cells: its
  // cell's region, or none.
  map.stand.reserve(kFine * kFine);
  std::uint32_t low[kFine], high[kFine];
  for (std::uint32_t row = 0; row < kGridSide; ++row) {
    for (std::uint32_t col = 0; col < kGridSide; ++col) {
      const std::uint32_t cell = row * kGridSide + col;
      const std::uint8_t bits = points[cell];
      const std::uint32_t region = cell_stand[cell];
      low[2 * col] = region;
      low[2 * col + 1] = (bits & kHighLow) ? region : kNoRegion;
      high[2 * col] = (bits & kLowHigh) ? region : kNoRegion;
      high[2 * col + 1] = (bits & kHighHigh) ? region : kNoRegion;
    }
    map.stand.insert(map.stand.end(), std::begin(low), std::end(low));
    map.stand.insert(map.stand.end(), std::begin(high), std::end(high));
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

namespace {

template <class Cells>
std::optional<WalkPoint> nearest_stand_point(Cells& cells, std::int32_t x, std::int32_t z, std::int32_t radius) {
  const std::int32_t x0 = up16(std::max(x - radius, -2048)), x1 = down16(std::min(x + radius, 2032));
  const std::int32_t z0 = up16(std::max(z - radius, -2048)), z1 = down16(std::min(z + radius, 2032));
  std::optional<WalkPoint> best;
  std::int32_t best_cheb = 0, best_man = 0;
  for (std::int32_t pz = z0; pz <= z1; pz += 16) {
    for (std::int32_t px = x0; px <= x1; px += 16) {
      const std::int32_t dx = std::abs(px - x), dz = std::abs(pz - z);
      const std::int32_t cheb = std::max(dx, dz), man = dx + dz;
      // A point no nearer than the best so far is not looked at.
      if (best && (cheb > best_cheb || (cheb == best_cheb && man >= best_man))) continue;
      if (!fine_point_stands(cells, static_cast<std::uint32_t>(px + 2048) / 16, static_cast<std::uint32_t>(pz + 2048) / 16)) {
        continue;
      }
      best = WalkPoint{static_cast<std::int16_t>(px), static_cast<std::int16_t>(pz)};
      best_cheb = cheb;
      best_man = man;
    }
  }
  return best;
}

template <class Cells>
NoFloorNear no_floor_near(Cells& cells, std::int32_t x, std::int32_t z) {
  NoFloorNear near;
  if (auto p = nearest_stand_point(cells, x, z, 1024)) {
    near.nearest = *p;
    near.toward = WalkPoint{static_cast<std::int16_t>(std::clamp(x, p->x - 32, p->x + 32)),
                            static_cast<std::int16_t>(std::clamp(z, p->z - 32, p->z + 32))};
    near.distance = static_cast<std::uint32_t>(std::max(std::abs(x - p->x), std::abs(z - p->z)));
  }
  return near;
}

template <class Cells>
WalkProbe probe_cells(Cells& cells, std::int32_t x, std::int32_t z) {
  if (x < -2048 || x > 2047 || z < -2048 || z > 2047) return probe::Outside{};
  const std::uint32_t col = static_cast<std::uint32_t>(x + 2048) / 32, row = static_cast<std::uint32_t>(z + 2048) / 32;
  const std::uint32_t cell = row * kGridSide + col;
  const std::int16_t height = static_cast<std::int16_t>(cells.height(cell));
  const WalkCellKind kind = cells.kind(cell);
  if (kind == WalkCellKind::Floor) return probe::Floor{height};
  if (kind == WalkCellKind::NoFloor) return probe::NoFloor{height, col, row};
  // The floor around a wall top: every floor cell lies in another region
  // than the wall top's.
  probe::WallTop top{height, col, row, false, 0};
  for (std::int32_t d = 1; d <= 8 && !top.found; ++d) {
    for (std::int32_t dr = -d; dr <= d; ++dr) {
      for (std::int32_t dc = -d; dc <= d; ++dc) {
        if (std::max(std::abs(dr), std::abs(dc)) != d) continue;
        const std::int32_t r = static_cast<std::int32_t>(row) + dr, c = static_cast<std::int32_t>(col) + dc;
        if (r < 0 || c < 0 || r >= 128 || c >= 128) continue;
        const std::uint32_t n = static_cast<std::uint32_t>(r) * kGridSide + static_cast<std::uint32_t>(c);
        if (cells.kind(n) != WalkCellKind::Floor) continue;
        const std::int32_t offer = cells.height(n) - height;
        if (!top.found || offer < top.climb) top.climb = offer;
        top.found = true;
      }
    }
  }
  return top;
}

// Searches the stand region of a cell outward, cell by cell.
template <class Cells>
class StandSearch {
 public:
  explicit StandSearch(Cells& cells) : cells_(cells), seen_(kCells, 0) {}

  // From `from` until `done(cell)` says stop; whether it stopped before
  // running out. Cells met by an earlier search count as unseen again.
  template <class Done>
  bool run(std::uint32_t from, Done&& done) {
    for (std::uint32_t cell : queue_) seen_[cell] = 0;
    queue_.assign(1, from);
    seen_[from] = 1;
    for (std::size_t next = 0; next < queue_.size(); ++next) {
      const std::uint32_t cell = queue_[next];
      if (done(cell)) return true;
      const std::uint32_t col = cell % kGridSide, row = cell / kGridSide;
      if (col > 0) visit(cell - 1, cell - 1, cell);
      if (col + 1 < kGridSide) visit(cell + 1, cell, cell + 1);
      if (row > 0) visit(cell - kGridSide, cell - kGridSide, cell);
      if (row + 1 < kGridSide) visit(cell + kGridSide, cell, cell + kGridSide);
    }
    return false;
  }
  bool seen(std::uint32_t cell) const { return seen_[cell] != 0; }

 private:
  void visit(std::uint32_t n, std::uint32_t a, std::uint32_t b) {
    if (!seen_[n] && stand_cells_joined(cells_, a, b)) {
      seen_[n] = 1;
      queue_.push_back(n);
    }
  }
  Cells& cells_;
  std::vector<std::uint8_t> seen_;
  std::vector<std::uint32_t> queue_;
};

// Where snap_to_standable puts an arrival, and the cell to search its stand
// region from.
struct SnappedArrival {
  std::optional<WalkPoint> at;
  std::uint32_t cell = 0;
};

template <class Cells>
SnappedArrival snap_arrival(Cells& cells, StandSearch<Cells>& search, std::int32_t x, std::int32_t z) {
  // Every corner stands and the corners' cells share a stand region.
  std::vector<std::uint32_t> corners;
  if (x >= -2048 && x <= 2032 && z >= -2048 && z <= 2032) {
    const std::int32_t ox = x + 2048, oz = z + 2048;
    const auto fx0 = static_cast<std::uint32_t>(ox / 16), fx1 = static_cast<std::uint32_t>((ox + 15) / 16);
    const auto fz0 = static_cast<std::uint32_t>(oz / 16), fz1 = static_cast<std::uint32_t>((oz + 15) / 16);
    bool all = true;
    for (std::uint32_t fz : {fz0, fz1}) {
      for (std::uint32_t fx : {fx0, fx1}) {
        all = all && fine_point_stands(cells, fx, fz);
        corners.push_back((fz / 2) * kGridSide + fx / 2);
      }
    }
    if (!all) corners.clear();
  }
  if (!corners.empty()) {
    auto all_met = [&](std::uint32_t) { return std::ranges::all_of(corners, [&](std::uint32_t c) { return search.seen(c); }); };
    const bool one = std::ranges::all_of(corners, [&](std::uint32_t c) { return c == corners.front(); }) ||
                     search.run(corners.front(), all_met);
    if (one) return {WalkPoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(z)}, corners.front()};
  }
  // A point on the 16-unit grid stands alone in its region's check.
  if (auto p = nearest_stand_point(cells, x, z, 32)) {
    return {*p, static_cast<std::uint32_t>((p->z + 2048) / 32) * kGridSide + static_cast<std::uint32_t>((p->x + 2048) / 32)};
  }
  return {};
}

template <class Cells>
DoorReach door_reach_on(Cells& cells, std::int32_t box_x, std::int32_t box_z, std::int32_t arrival_x,
                        std::int32_t arrival_z) {
  DoorReach out;
  StandSearch<Cells> search(cells);
  const SnappedArrival arrival = snap_arrival(cells, search, arrival_x, arrival_z);
  out.arrival = arrival.at;
  // The box: the cells of the stand points within its reach.
  if (box_x < -2048 || box_x > 2047 || box_z < -2048 || box_z > 2047) {
    out.box = probe::Outside{};
    return out;
  }
  const std::int32_t x0 = up16(std::max(box_x, -2016) - 32), x1 = down16(std::min(box_x, 2000) + 32);
  const std::int32_t z0 = up16(std::max(box_z, -2016) - 32), z1 = down16(std::min(box_z, 2000) + 32);
  std::vector<std::uint32_t> near_box;
  for (std::int32_t pz = z0; pz <= z1; pz += 16) {
    for (std::int32_t px = x0; px <= x1; px += 16) {
      const auto fx = static_cast<std::uint32_t>(px + 2048) / 16, fz = static_cast<std::uint32_t>(pz + 2048) / 16;
      if (fine_point_stands(cells, fx, fz)) near_box.push_back((fz / 2) * kGridSide + fx / 2);
    }
  }
  if (near_box.empty()) {
    out.box = no_floor_near(cells, box_x, box_z);
    return out;
  }
  out.box = std::vector<std::uint32_t>{0};
  if (arrival.at) {
    out.joined = search.run(arrival.cell, [&](std::uint32_t cell) { return std::ranges::find(near_box, cell) != near_box.end(); });
  }
  return out;
}

// A window's cells as the searches read them.
struct WalkWindowCells {
  WalkFloorWindow& window;
  std::uint8_t stand_bits(std::uint32_t cell) const { return window.stand_bits(cell); }
  std::int32_t height(std::uint32_t cell) const { return window.height(cell); }
  WalkCellKind kind(std::uint32_t cell) const { return window.kind(cell); }
};

}  // namespace

std::optional<WalkPoint> nearest_floor_cell(const WalkMap& map, std::int32_t x, std::int32_t z, std::int32_t radius) {
  WalkMapCells cells{map};
  return nearest_stand_point(cells, x, z, radius);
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
  WalkMapCells cells{map};
  return probe_cells(cells, x, z);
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
  WalkMapCells cells{map};
  return no_floor_near(cells, x, z);
}

DoorReach door_reach(const WalkMap& map, std::int32_t box_x, std::int32_t box_z, std::int32_t arrival_x,
                     std::int32_t arrival_z) {
  WalkMapCells cells{map};
  return door_reach_on(cells, box_x, box_z, arrival_x, arrival_z);
}

// ---- The window.

namespace {
constexpr std::uint8_t kKindUnknown = 0xFF;
constexpr std::uint8_t kKindUnknownAnchored = 0xFE;
constexpr std::uint8_t kBitsUnknown = 0xFF;
}  // namespace

WalkFloorWindow::WalkFloorWindow(std::uint32_t chunk_id, std::vector<std::uint16_t> heights,
                                 std::span<const WalkPoint> anchors)
    : overworld_(is_overworld_chunk(chunk_id)),
      rows_ready_(kGridSide, 1),
      heights_(std::move(heights)),
      kinds_(kCells, kKindUnknown),
      bits_(kCells, kBitsUnknown),
      flooded_(kCells, 0) {
  heights_.resize(kCells, kNoHeight);
  mark_anchors(anchors);
}

WalkFloorWindow::WalkFloorWindow(std::uint32_t chunk_id, Bytes chunk_bytes, std::span<const WalkPoint> anchors)
    : overworld_(is_overworld_chunk(chunk_id)),
      chunk_(std::move(chunk_bytes)),
      rows_ready_(kGridSide, 0),
      heights_(kCells),
      kinds_(kCells, kKindUnknown),
      bits_(kCells, kBitsUnknown),
      flooded_(kCells, 0) {
  mark_anchors(anchors);
}

void WalkFloorWindow::mark_anchors(std::span<const WalkPoint> anchors) {
  for (const WalkPoint& a : anchors) {
    const std::int32_t x = a.x + 2048, z = a.z + 2048;
    if (x < 0 || x > 4095 || z < 0 || z > 4095) continue;
    kinds_[static_cast<std::uint32_t>(z / 32) * kGridSide + static_cast<std::uint32_t>(x / 32)] = kKindUnknownAnchored;
  }
}

void WalkFloorWindow::decode_row(std::uint32_t row) {
  decode_walk_height_row(chunk_, row, heights_.data() + row * kGridSide);
  rows_ready_[row] = 1;
}

WalkCellKind WalkFloorWindow::kind(std::uint32_t cell) {
  const std::uint8_t known = kinds_[cell];
  if (known != kKindUnknown && known != kKindUnknownAnchored) return static_cast<WalkCellKind>(known);
  auto floor = [this](std::uint32_t c) { return height(c) <= -2; };
  auto step = [this](std::uint32_t a, std::uint32_t b) { return std::abs(height(a) - height(b)); };
  if (!floor(cell)) {
    kinds_[cell] = static_cast<std::uint8_t>(WalkCellKind::NoFloor);
    ++worked_;
    return WalkCellKind::NoFloor;
  }
  // Flood the cell's floor region until it is known to be floor: an anchor in
  // it, the overworld's rim, or a cell of it known from an earlier flood that
  // stopped early. Else the whole region is met, and it is a wall top when
  // all floor beside it (in other regions) is higher.
  queue_.assign(1, cell);
  steps_.clear();
  flooded_[cell] = 1;
  std::optional<WalkCellKind> found;
  for (std::size_t next = 0; next < queue_.size() && !found; ++next) {
    const std::uint32_t c = queue_[next];
    const std::uint32_t col = c % kGridSide, row = c / kGridSide;
    const bool rim = col == 0 || row == 0 || col == kGridSide - 1 || row == kGridSide - 1;
    if (kinds_[c] == kKindUnknownAnchored || (overworld_ && rim)) {
      found = WalkCellKind::Floor;
      break;
    }
    const std::uint32_t around[4] = {col > 0 ? c - 1 : c, col + 1 < kGridSide ? c + 1 : c, row > 0 ? c - kGridSide : c,
                                     row + 1 < kGridSide ? c + kGridSide : c};
    for (std::uint32_t n : around) {
      if (n == c || !floor(n)) continue;
      if (step(c, n) > 32) {
        steps_.emplace_back(c, n);
      } else if (kinds_[n] != kKindUnknown && kinds_[n] != kKindUnknownAnchored) {
        found = static_cast<WalkCellKind>(kinds_[n]);
        break;
      } else if (!flooded_[n]) {
        flooded_[n] = 1;
        queue_.push_back(n);
      }
    }
  }
  if (!found) {
    bool above = false, below = false;
    for (const auto& [c, n] : steps_) {
      if (flooded_[n]) continue;  // the same region, reached another way
      (height(n) < height(c) ? below : above) = true;
    }
    found = above && !below ? WalkCellKind::WallTop : WalkCellKind::Floor;
  }
  for (std::uint32_t c : queue_) {
    kinds_[c] = static_cast<std::uint8_t>(*found);
    flooded_[c] = 0;
  }
  worked_ += static_cast<std::uint32_t>(queue_.size());
  return *found;
}

std::uint8_t WalkFloorWindow::stand_bits(std::uint32_t cell) {
  if (bits_[cell] != kBitsUnknown) return bits_[cell];
  std::uint8_t bits = 0;
  if (kind(cell) == WalkCellKind::Floor) {
    bits = stand_bits_of(cell, overworld_, [this](std::uint32_t a, std::uint32_t b) {
      const std::int32_t ha = height(a), hb = height(b);
      return ha <= -2 && hb <= -2 && std::abs(ha - hb) <= 48;
    });
  }
  bits_[cell] = bits;
  return bits;
}

DoorReach door_reach(WalkFloorWindow& floor, std::int32_t box_x, std::int32_t box_z, std::int32_t arrival_x,
                     std::int32_t arrival_z) {
  WalkWindowCells cells{floor};
  return door_reach_on(cells, box_x, box_z, arrival_x, arrival_z);
}

WalkProbe probe_walk_cell(WalkFloorWindow& floor, std::int32_t x, std::int32_t z) {
  WalkWindowCells cells{floor};
  return probe_cells(cells, x, z);
}

std::optional<WalkPoint> snap_to_standable_point(WalkFloorWindow& floor, std::int32_t x, std::int32_t z) {
  WalkWindowCells cells{floor};
  StandSearch<WalkWindowCells> search(cells);
  return snap_arrival(cells, search, x, z).at;
}

}  // namespace tw::core::world
