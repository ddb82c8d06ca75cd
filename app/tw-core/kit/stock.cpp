/*
 * Builds the whole stock table in memory and answers every lookup from it. Small helper functions
 * turn the rows of the table into entries, one helper for each way of locating geometry, and a
 * double loop then adds the house parts for each roof colour. The catalogue, the search by id and
 * the footprint query each build the table afresh and walk it in order, so they share no mutable
 * state and can be called in any order. The chunk query needs only the item it is given.
 */
#include "tw-core/kit/stock.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace tw::core::kit {
namespace {

// Keeps the footprint beside the item because StockItem has no field for it. The catalogue hands
// out the item alone, so a caller gets the footprint by asking again with the id.
struct Entry {
  StockItem item;
  std::optional<Footprint> footprint;
};

constexpr std::string_view kTrees = kStockTrees;
constexpr std::string_view kRocks = kStockRocks;
constexpr std::string_view kVillage = kStockVillage;
constexpr std::string_view kBuildings = kStockBuildings;
// The village chunk holding the log houses.
constexpr std::uint32_t kVillageChunk = 78;

// The two empty braces after the category are the part and roof, which only house parts fill in.
// The last one is the footprint, left empty even for props that cover several cells.
Entry prop(const char* id, const char* name, std::string_view category, std::uint32_t chunk, std::uint8_t col,
           std::uint8_t row) {
  return {{id, name, category, {}, {}, {StockSource::Prop{chunk, col, row}}}, {}};
}

// Takes no category or chunk: each area is filed under Buildings and cut from the village chunk.
// An area from another chunk would need a further parameter here.
Entry area(const char* id, const char* name, std::uint8_t c0, std::uint8_t r0, std::uint8_t c1, std::uint8_t r1) {
  return {{id, name, kStockBuildings, {}, {}, {StockSource::Area{kVillageChunk, {c0, r0, c1, r1}}}}, {}};
}

// Both corner cells belong to the rectangle, hence the + 1: columns 36 to 39 and rows 83 to 87
// give a footprint of 4 by 5. The first corner must not exceed the second, or the cast to 8 bits
// wraps the result. The casts are needed because the arithmetic is done in int, which braces won't
// narrow.
Entry room(const char* id, const char* name, std::uint32_t chunk, std::uint8_t c0, std::uint8_t r0, std::uint8_t c1,
           std::uint8_t r1) {
  return {{id, name, kStockInteriors, {}, {}, {StockSource::Room{chunk, {c0, r0, c1, r1}}}},
          Footprint{static_cast<std::uint8_t>(c1 - c0 + 1), static_cast<std::uint8_t>(r1 - r0 + 1)}};
}

// A prop is located by one cell, which says nothing about its extent, so width and depth are given
// by hand, in that order.
Entry furniture(const char* id, const char* name, std::uint32_t chunk, std::uint8_t col, std::uint8_t row,
                std::uint8_t width, std::uint8_t depth) {
  return {{id, name, kStockInteriors, {}, {}, {StockSource::Prop{chunk, col, row}}}, Footprint{width, depth}};
}

// The key goes into the entry's id and its part field, while the name is only the label. Changing
// a key therefore changes the ids that lookups match.
struct PartName {
  std::string_view key;
  std::string_view name;
};

// By part index.
constexpr std::array<PartName, 13> kParts = {{
    {"wall", "Log wall"},
    {"wall-window", "Log wall · window"},
    {"wall-door", "Log wall · door"},
    {"wall-end-left", "Log wall · corner left"},
    {"wall-end-right", "Log wall · corner right"},
    {"roof", "Roof slope"},
    {"gable-a", "Gable · rising north"},
    {"gable-b", "Gable · rising south"},
    {"chimney", "Chimney"},
    {"corner-west", "House corner · west"},
    {"corner-east", "House corner · east"},
    {"side", "House side · window"},
    {"side-door", "House side · door"},
}};
// By roof index.
constexpr std::array<std::string_view, 3> kRoofs = {"orange", "blue", "red"};
// The order the parts are listed in under each roof.
constexpr std::array<std::uint8_t, 13> kPartOrder = {9, 11, 12, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Ids have to stay unique, since lookups stop at the first match. Names may repeat: "Barrel"
// labels both a village prop and an interior piece.
std::vector<Entry> build() {
  std::vector<Entry> out = {
      prop("pine", "Pine", kTrees, 78, 102, 78),
      prop("pine-pair", "Pine pair", kTrees, 78, 110, 76),
      prop("pine-tall", "Tall pine", kTrees, 7, 32, 52),
      prop("pine-large", "Large pine", kTrees, 43, 90, 6),
      prop("snow-pine", "Snowy pine", kTrees, 61, 26, 66),
      prop("snow-pine-large", "Large snowy pine", kTrees, 61, 34, 102),
      prop("star-pine", "Pine with a star", kTrees, 61, 54, 82),
      prop("fern-large", "Large fern", kRocks, 258, 6, 38),
      prop("dead-tree", "Dead tree", kTrees, 173, 50, 54),
      prop("burning-tree", "Burning tree", kTrees, 173, 6, 22),
      prop("old-trunk", "Old trunk", kTrees, 113, 98, 94),
      prop("fern", "Small fern", kRocks, 258, 2, 42),
      prop("rock", "Rock", kRocks, 111, 54, 62),
      prop("rock-sand", "Rock on sand", kRocks, 5, 118, 82),
      prop("boulder", "Boulder", kRocks, 43, 102, 78),
      prop("boulder-large", "Large boulder", kRocks, 5, 98, 66),
      prop("standing-stone", "Standing stone", kRocks, 129, 50, 102),
      prop("swamp-stump", "Swamp stump", kRocks, 113, 62, 82),
      prop("stumps", "Tree stumps", kRocks, 47, 18, 110),
      prop("flower", "Flower", kRocks, 78, 101, 58),
      prop("grass", "Grass tufts", kRocks, 77, 46, 82),
      prop("well", "Well", kVillage, 78, 72, 46),
      prop("barrel", "Barrel", kVillage, 78, 92, 47),
      prop("barrels", "Two barrels", kVillage, 78, 93, 50),
      prop("tub", "Tub", kVillage, 78, 74, 44),
      prop("birdhouse", "Birdhouse", kVillage, 78, 30, 33),
      prop("stone-bridge", "Stone bridge", kVillage, 78, 24, 38),
      prop("log-bridge", "Log bridge", kVillage, 78, 52, 16),
      prop("signpost", "Signpost", kVillage, 280, 10, 106),
      prop("stone-well", "Stone well", kVillage, 280, 84, 48),
      prop("hay-cart", "Hay cart", kVillage, 280, 124, 79),
      prop("planter", "Brick planter", kVillage, 48, 16, 46),
      prop("snow-hut", "Snow hut", kBuildings, 61, 92, 82),
      prop("round-hut", "Round hut", kBuildings, 280, 104, 26),
      prop("totem", "Stone totem", kBuildings, 41, 18, 20),
      prop("stone-gate", "Stone gate", kBuildings, 41, 30, 20),
      area("house-blue", "Log house, L-shaped (blue)", 52, 24, 67, 35),
      area("house-red", "Log house (red)", 84, 56, 103, 71),
      area("house-orange", "Log house (orange)", 50, 60, 63, 71),
      area("house-orange-l", "Log house, L-shaped (orange)", 40, 46, 51, 59),
      area("house-orange-long", "Long log house (orange)", 72, 16, 90, 27),
      room("bed-quilt", "Double bed, patchwork quilt", 324, 36, 83, 39, 87),
      room("bed-red", "Bed, red check quilt", 325, 27, 57, 31, 59),
      room("bed-yellow", "Bed, yellow quilt", 325, 96, 53, 100, 55),
      room("day-bed", "Day bed with bolster", 326, 60, 65, 65, 67),
      room("fireplace", "Brick fireplace and stove", 324, 84, 68, 91, 71),
      room("hearth", "Stone hearth", 325, 76, 61, 79, 63),
      room("hearth-arched", "Stone hearth, arched", 326, 60, 58, 61, 61),
      room("shelf", "Open shelf", 324, 44, 86, 47, 87),
      room("cupboard", "Cupboard", 324, 46, 36, 47, 39),
      room("cupboard-wide", "Cupboard, wide", 326, 73, 66, 76, 67),
      room("dresser", "Dresser", 325, 89, 60, 90, 63),
      room("table-long", "Long table", 324, 41, 76, 47, 78),
      room("table-red", "Table, red cloth", 324, 32, 76, 35, 77),
      room("table-rustic", "Table, rustic", 325, 44, 52, 45, 55),
      room("table-green", "Table, green cloth", 326, 79, 56, 80, 59),
      room("bench", "Bench", 325, 76, 52, 78, 58),
      room("bench-small", "Bench, small", 326, 77, 56, 78, 59),
      room("stool", "Stool", 326, 60, 69, 61, 70),
      room("chest", "Chest", 324, 90, 64, 91, 65),
      room("cask", "Barrel", 324, 36, 32, 37, 33),
      room("sack", "Sack", 324, 36, 45, 37, 46),
      furniture("pot", "Pot", 324, 33, 85, 2, 2),
      furniture("screen", "Folding screen", 324, 41, 84, 2, 4),
      furniture("wood-pile", "Wood pile", 324, 91, 70, 2, 3),
      furniture("books", "Books", 324, 33, 77, 3, 3),
      furniture("plant", "Plant pot", 324, 91, 64, 2, 2),
      furniture("hay-bale", "Hay bale", 327, 45, 78, 3, 2),
      furniture("crate", "Open crate", 327, 55, 95, 2, 4),
  };
  // Adds 3 × 13 = 39 entries after the 69 listed above, grouped by roof. The first has roof 0 and
  // part 9, which gives the id "log-corner-west-orange".
  for (std::uint8_t roof = 0; roof < kRoofs.size(); ++roof) {
    for (const std::uint8_t part : kPartOrder) {
      const PartName& p = kParts[part];
      std::string id = "log-";
      id.append(p.key).append("-").append(kRoofs[roof]);
      // The part and roof fields are views of string literals, so they stay valid after this table
      // is gone; the id and name are owned strings. The source keeps the part's index in kParts,
      // not its position in kPartOrder, so the listing can be reordered without changing what an
      // entry refers to.
      out.push_back({{std::move(id), std::string(p.name), kStockHouseParts, p.key, kRoofs[roof],
                      {StockSource::HousePart{part, roof}}},
                     {}});
    }
  }
  return out;
}

}  // namespace

std::vector<StockItem> stock_catalogue() {
  std::vector<StockItem> out;
  for (auto& e : build()) out.push_back(std::move(e.item));
  return out;
}

// Nothing comes back for an unknown id, the empty one included.
std::optional<StockItem> find_stock_item(std::string_view id) {
  for (auto& e : build()) {
    // Moving out of the entry is harmless because the table is a temporary that belongs to this
    // call.
    if (e.item.id == id) return std::move(e.item);
  }
  return std::nullopt;
}

// An empty answer has two meanings: the id is unknown, or the entry carries no footprint, as with
// "pine". find_stock_item tells the two apart.
std::optional<Footprint> stock_item_footprint(std::string_view id) {
  for (const auto& e : build()) {
    if (e.item.id == id) return e.footprint;
  }
  return std::nullopt;
}

std::uint32_t stock_item_chunk(const StockItem& item) {
  return std::visit(
      [](const auto& s) -> std::uint32_t {
        // The choice has to be made at compile time, because HousePart has no chunk member and the
        // other branch would not compile for it. A new kind of source must either have a chunk
        // member or get a branch of its own.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, StockSource::HousePart>) {
          return kHousePartChunk;
        } else {
          return s.chunk;
        }
      },
      item.source.value);
}

}  // namespace tw::core::kit
