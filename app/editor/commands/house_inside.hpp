#pragma once
// The interiors' commands of the House workbench that need no disc: the
// catalogue of finishes and room templates (a room is furnished from one by
// `house_room_template`, with the designer's catalogue commands).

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

void register_house_inside_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
