#pragma once
// Where the Knight can stand in a chunk: floor regions of the 128 x 128 walk
// cells, wall tops, and stand regions of the 256 x 256 fine points (16 units
// apart) that have room around them. Built from the walk-height layer alone.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::world {

enum class WalkCellKind : std::uint8_t { Floor = 0, WallTop = 1, NoFloor = 2 };

inline constexpr std::uint32_t kNoRegion = 0xFFFFFFFF;

struct WalkMap {
  std::vector<std::uint16_t> heights;  // 16384 cells; 0xFFFF pads a short layer
  std::vector<std::uint8_t> kinds;     // WalkCellKind per cell
  std::vector<std::uint32_t> regions;  // floor region per cell, kNoRegion without floor
  std::vector<std::uint32_t> stand;    // stand region per fine point (fz * 256 + fx), kNoRegion
  std::vector<std::uint8_t> stand_bits;  // per cell, which of its four fine points are standable
                                         // (1 low x low z, 2 high x, 4 high z, 8 both)
  bool overworld = false;
};

struct WalkPoint {
  std::int16_t x = 0;
  std::int16_t z = 0;
  friend bool operator==(const WalkPoint&, const WalkPoint&) = default;
};

namespace probe {
struct Outside {
  friend bool operator==(const Outside&, const Outside&) = default;
};
struct Floor {
  std::int16_t height = 0;
  friend bool operator==(const Floor&, const Floor&) = default;
};
struct NoFloor {
  std::int16_t height = 0;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  friend bool operator==(const NoFloor&, const NoFloor&) = default;
};
struct WallTop {
  std::int16_t height = 0;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  bool found = false;
  std::int32_t climb = 0;
  friend bool operator==(const WallTop&, const WallTop&) = default;
};
}  // namespace probe
using WalkProbe = std::variant<probe::Outside, probe::Floor, probe::NoFloor, probe::WallTop>;

struct NoFloorNear {
  std::optional<WalkPoint> nearest;
  std::optional<WalkPoint> toward;
  std::optional<std::uint32_t> distance;
  friend bool operator==(const NoFloorNear&, const NoFloorNear&) = default;
};
// Sorted stand regions, or Outside / NoFloorNear.
using RegionsNear = std::variant<std::vector<std::uint32_t>, probe::Outside, NoFloorNear>;

struct StandPoint {
  WalkPoint at;
  std::uint32_t region = 0;
  friend bool operator==(const StandPoint&, const StandPoint&) = default;
};

// Anchors are chunk-local (x, z) points; an anchored raised region stays floor.
WalkMap build_walk_map(std::uint32_t chunk_id, ByteSpan chunk_bytes, const std::vector<WalkPoint>& anchors);
// The same from a height layer already decoded (padded with 0xFFFF to 16384).
WalkMap build_walk_map_from_heights(std::uint32_t chunk_id, std::vector<std::uint16_t> heights,
                                    const std::vector<WalkPoint>& anchors);

// A door's box at one point and its arrival at another. `box`:
// floor_regions_near's answer, its region list holding only 0 when stand
// points were found. `arrival`: snap_to_standable's point. `joined`: the
// arrival's stand region holds a stand point near the box, found by searching
// outward from the arrival until one is met.
struct DoorReach {
  RegionsNear box;
  std::optional<WalkPoint> arrival;
  bool joined = false;
};
DoorReach door_reach(const WalkMap& map, std::int32_t box_x, std::int32_t box_z, std::int32_t arrival_x,
                     std::int32_t arrival_z);

// A chunk's floor worked out only where a question looks, answering as the
// whole map would: a cell's kind comes from a flood of its floor region that
// stops as soon as the region is known to be floor (an anchor in it, the
// overworld's rim, or a cell whose kind is already known), and a cell's stand
// points from its neighbours. A door check near two points of a chunk, its
// arrival anchored, usually looks at a few hundred cells instead of all 16384.
class WalkFloorWindow {
 public:
  // Anchors are chunk-local (x, z) points, as for build_walk_map; `heights`
  // is padded with 0xFFFF to 16384.
  WalkFloorWindow(std::uint32_t chunk_id, std::vector<std::uint16_t> heights, std::span<const WalkPoint> anchors);
  // From a chunk file, whose height rows are decoded as the questions reach them.
  WalkFloorWindow(std::uint32_t chunk_id, Bytes chunk_bytes, std::span<const WalkPoint> anchors);

  WalkCellKind kind(std::uint32_t cell);
  // Which of the cell's four fine points are standable (WalkMap::stand_bits).
  std::uint8_t stand_bits(std::uint32_t cell);
  std::int16_t height(std::uint32_t cell) {
    const std::uint32_t row = cell / 128;
    if (!rows_ready_[row]) decode_row(row);
    return static_cast<std::int16_t>(heights_[cell]);
  }
  bool overworld() const { return overworld_; }
  // How many cells have had their kind worked out so far.
  std::uint32_t cells_worked() const { return worked_; }

 private:
  void mark_anchors(std::span<const WalkPoint> anchors);
  void decode_row(std::uint32_t row);

  bool overworld_ = false;
  Bytes chunk_;                          // the file the rows come from, when given one
  std::vector<std::uint8_t> rows_ready_;  // per row of cells, whether heights_ holds it
  std::vector<std::uint16_t> heights_;
  std::vector<std::uint8_t> kinds_;    // WalkCellKind, or not known yet (with or without an anchor)
  std::vector<std::uint8_t> bits_;     // stand bits, or not known yet
  std::vector<std::uint8_t> flooded_;  // met by the flood under way
  std::uint32_t worked_ = 0;
  std::vector<std::uint32_t> queue_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> steps_;  // (cell, neighbour) more than 32 apart
};


// The same answers on a window as on the whole map.
DoorReach door_reach(WalkFloorWindow& floor, std::int32_t box_x, std::int32_t box_z, std::int32_t arrival_x,
                     std::int32_t arrival_z);
WalkProbe probe_walk_cell(WalkFloorWindow& floor, std::int32_t x, std::int32_t z);
// snap_to_standable's point, without its region's number.
std::optional<WalkPoint> snap_to_standable_point(WalkFloorWindow& floor, std::int32_t x, std::int32_t z);

std::optional<std::uint32_t> can_stand_at(const WalkMap& map, std::int32_t x, std::int32_t z);
bool walk_cell_is_floor(const WalkMap& map, std::int32_t x, std::int32_t z);
std::optional<WalkPoint> nearest_floor_cell(const WalkMap& map, std::int32_t x, std::int32_t z, std::int32_t radius);
// (x, z) itself when the Knight can stand there, else the nearest stand point
// within 32 units where he can; with its stand region.
std::optional<StandPoint> snap_to_standable(const WalkMap& map, std::int32_t x, std::int32_t z);
WalkProbe probe_walk_cell(const WalkMap& map, std::int32_t x, std::int32_t z);
RegionsNear floor_regions_near(const WalkMap& map, std::int32_t x, std::int32_t z);

}  // namespace tw::core::world
