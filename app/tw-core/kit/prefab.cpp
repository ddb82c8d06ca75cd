/*
 * Converts walk heights to ground-relative cell values, and reads and writes prefabs through their
 * JSON field list.
 */
#include "tw-core/kit/prefab.hpp"

#include "tw-core/json/record.hpp"

namespace tw::core::kit {

CellHeight cell_height_of(std::uint16_t h, std::int16_t ground_y) {
  if (h == 0xFFFF) return CellHeight::blocked();
  // A floor level with the ground gives 1, since 0 would leave the cell alone.
  const auto v = static_cast<std::uint16_t>(h + 1u - static_cast<std::uint16_t>(ground_y));
  return CellHeight::rel(static_cast<std::int16_t>(v));
}

std::expected<Prefab, json::Error> parse_prefab_json(std::string_view text) {
  return json::from_text<Prefab>(text);
}

std::string write_prefab_json(const Prefab& prefab) { return json::to_text(prefab); }

}  // namespace tw::core::kit
