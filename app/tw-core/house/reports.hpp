#pragma once
// The small records that travel beside designs: the problems and the cost of
// a design check, the interiors' catalogue of finishes and room templates,
// and the trigger moves of a chunk's trigger report. All are written only;
// their JSON forms share the design's rules (declaration order in text,
// sorted keys in a value).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::house {

// One problem the design check finds: an error blocks saving, a warning
// doesn't. `at` is the plan module, written as null when there is none.
struct HouseProblem {
  bool error = false;
  std::string code;
  std::string message;
  std::optional<Cell> at;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseProblem>("HouseProblem", field("error", &HouseProblem::error),
                                field("code", &HouseProblem::code), field("message", &HouseProblem::message),
                                field("at", &HouseProblem::at));
  }
  friend bool operator==(const HouseProblem&, const HouseProblem&) = default;
};

// What a design costs to build. `yard` is polygons less house (never below
// 0); `w` and `h` are walk cells (the plot's with a yard); `height` is the
// highest vertex above the base level, 0 when none rises above it.
struct HouseBudget {
  std::uint32_t polygons = 0;
  std::uint32_t house = 0;
  std::uint32_t yard = 0;
  std::uint32_t vertices = 0;
  std::uint32_t tiles = 0;
  std::uint32_t palettes = 0;  // custom colours of the design, 0 to 3
  std::uint32_t cells = 0;     // walk cells closed, the fence's included
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::int16_t height = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseBudget>("HouseBudget", field("polygons", &HouseBudget::polygons),
                               field("house", &HouseBudget::house), field("yard", &HouseBudget::yard),
                               field("vertices", &HouseBudget::vertices), field("tiles", &HouseBudget::tiles),
                               field("palettes", &HouseBudget::palettes), field("cells", &HouseBudget::cells),
                               field("w", &HouseBudget::w), field("h", &HouseBudget::h),
                               field("height", &HouseBudget::height));
  }
  friend bool operator==(const HouseBudget&, const HouseBudget&) = default;
};

// How many of the design's three colours are palettes of its own.
std::uint32_t custom_palette_count(const Colours& colours);

// The check's reply parts: the problems, and the cost or null when there is
// none (an error, or a design that doesn't build).
std::string write_house_problems_json(std::span<const HouseProblem> problems);
json::Value house_problems_to_value(std::span<const HouseProblem> problems);
std::string write_house_cost_json(const std::optional<HouseBudget>& cost);
json::Value house_cost_to_value(const std::optional<HouseBudget>& cost);

enum class FinishSurface : std::uint8_t { Floor, Wall };
constexpr auto json_enum_names(FinishSurface) {
  return std::to_array<json::EnumName<FinishSurface>>({{FinishSurface::Floor, "floor"}, {FinishSurface::Wall, "wall"}});
}

// A floor or wall finish of the interiors: a texture of a retail interior
// chunk, `uv` its first column, first row, last column and last row.
struct InsideFinish {
  std::string id;
  std::string name;
  FinishSurface surface = FinishSurface::Floor;
  std::string style;  // "village" or "plaster"
  std::uint32_t chunk = 0;
  std::uint16_t tpage = 0;
  std::uint16_t clut = 0;
  std::array<std::uint8_t, 4> uv{};

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InsideFinish>("InsideFinish", field("id", &InsideFinish::id), field("name", &InsideFinish::name),
                                field("surface", &InsideFinish::surface), field("style", &InsideFinish::style),
                                field("chunk", &InsideFinish::chunk), field("tpage", &InsideFinish::tpage),
                                field("clut", &InsideFinish::clut), field("uv", &InsideFinish::uv));
  }
  friend bool operator==(const InsideFinish&, const InsideFinish&) = default;
};

// A room template: finishes, light and the pieces it puts in the room, each
// [item, action kind] with "" for no action.
struct RoomTemplate {
  std::string id;
  std::string name;
  std::string floor;
  std::string walls;
  Tint tint;
  std::vector<std::array<std::string, 2>> furniture;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RoomTemplate>("RoomTemplate", field("id", &RoomTemplate::id), field("name", &RoomTemplate::name),
                                field("floor", &RoomTemplate::floor), field("walls", &RoomTemplate::walls),
                                field("tint", &RoomTemplate::tint), field("furniture", &RoomTemplate::furniture));
  }
  friend bool operator==(const RoomTemplate&, const RoomTemplate&) = default;
};

// The catalogue: twelve finishes and seven templates, in their fixed order.
const std::vector<InsideFinish>& inside_finishes();
const std::vector<RoomTemplate>& room_templates();
const InsideFinish* find_inside_finish(std::string_view id);
const RoomTemplate* find_room_template(std::string_view id);
// The `house_inside_catalogue` reply: {"finishes": [...], "templates": [...]}.
std::string write_inside_catalogue_json();

// One trigger record of an event pack that the project moved: `at` is its
// offset into the pack's D section on the retail disc; x and z are chunk-local.
struct TriggerMove {
  std::uint32_t at = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::int16_t retail_x = 0;
  std::int16_t retail_z = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggerMove>("TriggerMove", field("at", &TriggerMove::at), field("x", &TriggerMove::x),
                               field("z", &TriggerMove::z), field("retailX", &TriggerMove::retail_x),
                               field("retailZ", &TriggerMove::retail_z));
  }
  friend bool operator==(const TriggerMove&, const TriggerMove&) = default;
};

}  // namespace tw::core::house
