#pragma once
// Furnishing one room of a house's inside from a built-in template: the
// room takes the template's finishes and tint, loses the furniture whose
// centre stands in it, and gets each of the template's pieces against a wall
// where it keeps every free cell of the room reachable and the ways through
// clear, with the pieces' actions given their defaults.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::core::house {

struct RoomTemplateResult {
  Inside inside;
  std::vector<std::string> left;  // the pieces that found no place, in template order

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RoomTemplateResult>("RoomTemplateResult", field("inside", &RoomTemplateResult::inside),
                                      field("left", &RoomTemplateResult::left));
  }
  friend bool operator==(const RoomTemplateResult&, const RoomTemplateResult&) = default;
};

// The room of `storey` whose seed half-module is `key` furnished from
// `room`; none without an inside or such a room. A chest takes the first of
// `free_flags` that no chest of the inside uses, or 0.
std::optional<RoomTemplateResult> apply_room_template(
    const HouseDesign& design, const ModuleMap& map, std::int8_t storey, std::array<std::uint16_t, 2> key,
    const RoomTemplate& room, std::optional<FurnitureFootprint> (*footprint)(std::string_view),
    std::span<const std::uint16_t> free_flags);

// "It's a pot.": the stock name of the piece (or its id) lower-cased, after
// "an" when it starts with a vowel, "a" otherwise.
std::string examine_line_for(std::string_view item);

}  // namespace tw::core::house
