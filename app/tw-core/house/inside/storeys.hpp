#pragma once
// The storeys of a house's inside and how much floor each piece of furniture
// covers: the storey list every part of the interiors walks (the cellar, -1,
// first when there is one, then the ground floor 0 and the floors above),
// the map from storey to the area it is built into, the footprints of the
// stock's Interiors pieces and the songs a house may play inside.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "tw-core/house/design.hpp"

namespace tw::core::house {

// -1 (only when the inside has a cellar), then 0 up to storeys - 1.
std::vector<std::int8_t> inside_storey_list(const HouseDesign& design);

// Storey -> the area id it is built into.
using StoreyAreas = std::map<std::int8_t, std::uint32_t>;

// The first id previews and checks give storeys: storey i of the list gets
// 1328 + i.
inline constexpr std::uint32_t kPlaceholderStoreyArea = 1328;
StoreyAreas placeholder_storey_areas(const HouseDesign& design);

// Columns by rows of inside cells (32 units each) at rot 0.
struct FurnitureFootprint {
  std::uint8_t cols = 0;
  std::uint8_t rows = 0;
  friend bool operator==(const FurnitureFootprint&, const FurnitureFootprint&) = default;
};

// The cells a piece covers along x and z: its columns and rows, swapped
// when `rot` is odd.
struct PieceExtent {
  int x = 0;
  int z = 0;
  friend bool operator==(const PieceExtent&, const PieceExtent&) = default;
};
inline PieceExtent piece_extent(FurnitureFootprint size, std::uint8_t rot) {
  return (rot & 1) ? PieceExtent{size.rows, size.cols} : PieceExtent{size.cols, size.rows};
}

// The footprint of a stock piece of the group "Interiors"; none for any
// other id, a stock item of another group included.
std::optional<FurnitureFootprint> furniture_footprint(std::string_view item);

// Whether bgm/n is a song a house plays inside: 1 to 60 but not 57.
bool is_inside_music(std::uint8_t n);

}  // namespace tw::core::house
