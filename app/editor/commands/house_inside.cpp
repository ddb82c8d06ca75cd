#include "editor/commands/house_inside.hpp"

#include <fmt/format.h>

#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::editor::commands {

namespace house = core::house;

dispatch::JsonText house_inside_catalogue(dispatch::CallContext&) {
  return dispatch::JsonText{house::write_inside_catalogue_json()};
}

core::CommandResult<house::RoomTemplateResult> house_room_template(dispatch::CallContext&, house::HouseDesign design,
                                                                   std::int8_t storey, std::array<std::uint16_t, 2> key,
                                                                   std::string template_id,
                                                                   std::vector<std::uint16_t> flags) {
  const house::RoomTemplate* room = house::find_room_template(template_id);
  if (!room) return std::unexpected(core::CommandError{"ROOM_TEMPLATE", fmt::format("No template {}.", template_id)});
  auto result = house::apply_room_template(design, house::map_wing_modules(design), storey, key, *room,
                                           house::furniture_footprint, flags);
  if (!result) {
    return std::unexpected(core::CommandError{"ROOM_UNKNOWN", "That room isn't in the design any more."});
  }
  return std::move(*result);
}

void register_house_inside_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  table.add_inline("house_inside_catalogue", &house_inside_catalogue);
  table.add_inline("house_room_template", &house_room_template, arg<house::HouseDesign>("design"),
                   arg<std::int8_t>("storey"), arg<std::array<std::uint16_t, 2>>("key"),
                   arg<std::string>("template"), arg<std::vector<std::uint16_t>>("flags"));
}

}  // namespace tw::editor::commands
