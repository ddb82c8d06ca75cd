#pragma once
// The construction kit's own argument records: the quick log house's `spec`,
// a harvest's `rect` (a CellRect) and the `cuts` boxes of the piece commands.
// Read from the command's JSON value by the command glue; `cuts` absent or
// null means no list was given, an empty array an empty list.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

enum class Roof : std::uint8_t { Orange, Blue, Red };

constexpr auto json_enum_names(Roof) {
  return std::to_array<json::EnumName<Roof>>({{Roof::Orange, "orange"}, {Roof::Blue, "blue"}, {Roof::Red, "red"}});
}

inline constexpr std::uint8_t kMaxHouseModules = 8;

// A quick log house: `length` modules in a row, an optional door and chimney
// module (counted from 0). In the array form all five values are given,
// null for no door or chimney.
struct HouseSpec {
  Roof roof = Roof::Blue;
  std::uint8_t length = 0;
  std::optional<std::uint8_t> door;
  bool windows = false;
  std::optional<std::uint8_t> chimney;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseSpec>("HouseSpec", field("roof", &HouseSpec::roof), field("length", &HouseSpec::length),
                             field("door", &HouseSpec::door), field("windows", &HouseSpec::windows),
                             field("chimney", &HouseSpec::chimney));
  }
  friend bool operator==(const HouseSpec&, const HouseSpec&) = default;
};

// The `cuts` argument: none when absent or null.
using CutList = std::optional<std::vector<edit::Cut>>;

// The builder's limits on a spec the reader accepted: HOUSE_SIZE for a
// length of 0 or above 8, HOUSE_MODULE for a door or chimney at or past the
// last module.
EditResult<void> check_house_spec(const HouseSpec& spec);

}  // namespace tw::core::kit
