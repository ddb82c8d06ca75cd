#pragma once
// The interiors' commands of the House workbench that need no disc: the
// catalogue of finishes and room templates, and furnishing one room from a
// template.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/room_templates.hpp"

namespace tw::editor::commands {

// {"finishes": [...], "templates": [...]}.
dispatch::JsonText house_inside_catalogue(dispatch::CallContext& ctx);

// The room of `storey` whose seed half-module is `key` furnished from
// template `template_id`, chests taking the first free one of `flags`:
// ROOM_TEMPLATE for an unknown template, ROOM_UNKNOWN when the room is gone.
core::CommandResult<core::house::RoomTemplateResult> house_room_template(dispatch::CallContext& ctx,
                                                                         core::house::HouseDesign design,
                                                                         std::int8_t storey,
                                                                         std::array<std::uint16_t, 2> key,
                                                                         std::string template_id,
                                                                         std::vector<std::uint16_t> flags);

void register_house_inside_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
