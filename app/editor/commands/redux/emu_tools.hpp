#pragma once
// The agents' emulator tools over the emulator commands' bodies:
//
//   emulator_connect          attaches the emulator on a port
//   emulator_launch           launches it on the base's image, a given build,
//                             or the newest build whose image is still there;
//                             the base's boot state loaded unless the agent
//                             says no or the base ships none
//   emulator_load_base_state  loads the base's boot state
//   emulator_stop             quits the emulator the editor launched
//   emulator_push             pushes the given files, or every changed file
//   emulator_warp             warps the game, onto x/z when both are given
//   emulator_screenshot       the emulator's frame as a picture
//
// Each answers its body's record, and its body's errors unchanged.
// Handed to the agent server by register_emu_tools at startup.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/redux/launch.hpp"

namespace tw::editor::state {
class AppState;
}

namespace tw::editor::commands {

// What emulator_launch starts: the given build; else the mounted base's
// image; else the newest build of the open project whose image file is still
// there; else BUILD_NO_IMAGE "This project isn't on a base and has no built
// image yet: run build_image first.".
core::CommandResult<redux::LaunchImage> emulator_launch_image(state::AppState& app, std::optional<std::uint32_t> build);
// Whether the launch loads the base's boot state: only with a mounted base
// that ships one, and then unless `asked` is false.
bool emulator_launch_boot_state(state::AppState& app, std::optional<bool> asked);
// The files emulator_push sends: `given` as it is, else every entry of the
// open project's manifest in its order; NOTHING_TO_PUSH "The project has no
// changed files." when that is none.
core::CommandResult<std::vector<std::string>> emulator_push_ids(state::AppState& app,
                                                               std::optional<std::vector<std::string>> given);

core::CommandResult<mcp::ToolOutput> emulator_connect_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> emulator_launch_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> emulator_load_base_state_tool(dispatch::App& app,
                                                                   const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> emulator_stop_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> emulator_push_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> emulator_warp_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> emulator_screenshot_tool(dispatch::App& app, const core::json::Value& arguments);

void register_emu_tools();

}  // namespace tw::editor::commands
