/*
 * Turns a house design into its ordered storey list and numbers areas from that list, looks up
 * which stock pieces count as furniture, and tells which songs play inside.
 */
#include "tw-core/house/inside/storeys.hpp"

#include "tw-core/kit/stock.hpp"

namespace tw::core::house {

std::vector<std::int8_t> inside_storey_list(const HouseDesign& design) {
  std::vector<std::int8_t> out;
  if (design.inside && design.inside->cellar) out.push_back(-1);
  // Storeys are a byte; the list never holds more than the signed range.
  for (int s = 0; s < design.storeys && s <= 127; ++s) out.push_back(static_cast<std::int8_t>(s));
  return out;
}

StoreyAreas placeholder_storey_areas(const HouseDesign& design) {
  StoreyAreas out;
  // Ids follow the position in the list, not the storey number: with a cellar, -1 gets 1328 and
  // the ground floor 1329.
  std::uint32_t next = kPlaceholderStoreyArea;
  for (const std::int8_t storey : inside_storey_list(design)) out.emplace(storey, next++);
  return out;
}

std::optional<FurnitureFootprint> furniture_footprint(std::string_view item) {
  const auto found = kit::find_stock_item(item);
  if (!found || found->category != kit::kStockInteriors) return std::nullopt;
  const auto size = kit::stock_item_footprint(item);
  if (!size) return std::nullopt;
  return FurnitureFootprint{size->width, size->depth};
}

bool is_inside_music(std::uint8_t n) { return n >= 1 && n <= 60 && n != 57; }

}  // namespace tw::core::house
