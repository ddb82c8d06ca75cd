#pragma once
// The stock catalogue: the kit's built-in list of ready-made things a user
// can add to a project's prefab library — trees, rocks and plants, village
// props and buildings of the retail overworld, the village's log houses,
// furniture of the retail interiors, and log-house parts in three roof
// colours. Built anew on every call, 108 entries in a fixed order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

inline constexpr std::string_view kStockTrees = "Trees";
inline constexpr std::string_view kStockRocks = "Rocks & plants";
inline constexpr std::string_view kStockVillage = "Village";
inline constexpr std::string_view kStockBuildings = "Buildings";
inline constexpr std::string_view kStockInteriors = "Interiors";
inline constexpr std::string_view kStockHouseParts = "House parts";
// The village chunk the house parts are built from.
inline constexpr std::uint32_t kHousePartChunk = 78;

struct StockSource {
  // The baked prop (or props) centred in one cell of a retail chunk.
  struct Prop {
    std::uint32_t chunk = 0;
    std::uint8_t col = 0;
    std::uint8_t row = 0;
    friend bool operator==(const Prop&, const Prop&) = default;
  };
  // The polygons of a retail chunk in a rectangle of cells.
  struct Area {
    std::uint32_t chunk = 0;
    CellRect area;
    friend bool operator==(const Area&, const Area&) = default;
  };
  // The room piece of an interior chunk that best covers a rectangle of cells.
  struct Room {
    std::uint32_t chunk = 0;
    CellRect area;
    friend bool operator==(const Room&, const Room&) = default;
  };
  // A log-house part the house designer builds (part 0-12, roof 0-2).
  struct HousePart {
    std::uint8_t part = 0;
    std::uint8_t roof = 0;
    friend bool operator==(const HousePart&, const HousePart&) = default;
  };
  std::variant<Prop, Area, Room, HousePart> value;
  friend bool operator==(const StockSource&, const StockSource&) = default;
};

struct StockItem {
  std::string id;    // lower-case words joined by "-"; its prefab is "stock-" + id
  std::string name;  // the label the user sees
  std::string_view category;
  std::optional<std::string_view> part;  // house parts only: the part key
  std::optional<std::string_view> roof;  // house parts only: "orange", "blue" or "red"
  StockSource source;
  friend bool operator==(const StockItem&, const StockItem&) = default;
};

// Cells wide (columns) by cells deep (rows).
struct Footprint {
  std::uint8_t width = 0;
  std::uint8_t depth = 0;
  friend bool operator==(const Footprint&, const Footprint&) = default;
};

std::vector<StockItem> stock_catalogue();
// The entry whose id equals `id` byte for byte.
std::optional<StockItem> find_stock_item(std::string_view id);
// Interiors entries only: a room's rectangle counted inclusively, a
// furniture prop's stored footprint.
std::optional<Footprint> stock_item_footprint(std::string_view id);
// The chunk an entry's geometry comes from (78 for every house part).
std::uint32_t stock_item_chunk(const StockItem& item);

}  // namespace tw::core::kit
