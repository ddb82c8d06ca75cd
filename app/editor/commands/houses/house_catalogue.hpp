#pragma once
// What the House workbench builds its menus from: the four styles with the
// palettes of their retail pages, the built-in presets, the stock props a
// yard can hold with a top-down picture of each, and furnishing one room of
// a design's inside from a room template.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/room_templates.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

// Every style of the table in order with its palettes read from its page on
// the reading disc; the first error fails the whole list.
core::CommandResult<std::vector<core::house::HouseStyle>> house_styles(state::AppState& app);
// The yard props of the catalogue in the yard's order, through the props cache.
core::CommandResult<std::vector<core::house::PropEntry>> house_yard_props(state::AppState& app,
                                                                          world::WorldCache& cache);
// A stock item's top-down picture, 8 pixels per walk cell (PREFAB_PREVIEW
// "The preview couldn't be drawn." when nothing comes back).
core::CommandResult<core::Bytes> house_prop_preview(state::AppState& app, world::WorldCache& cache,
                                                    const std::string& id);
// ROOM_TEMPLATE "No template {id}." before the room is looked for, then
// ROOM_UNKNOWN "That room isn't in the design any more.".
core::CommandResult<core::house::RoomTemplateResult> house_room_template(const core::house::HouseDesign& design,
                                                                         std::int8_t storey,
                                                                         std::array<std::uint16_t, 2> key,
                                                                         const std::string& template_id,
                                                                         const std::vector<std::uint16_t>& flags);

void register_house_catalogue_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
