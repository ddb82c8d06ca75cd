#pragma once
// The agents' house tools over the House workbench's command bodies:
//   list_designs  the saved designs, the presets and the styles
//   get_design    a saved design or a preset, with its check report
//   check_design  the check report of a design given as JSON
//   save_design   the design saved to the project's library
//   place_design  a saved design stood in a chunk through the kit's run
// Handed to the agent server by register_house_tools at startup.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/catalogue.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::editor::commands {

// {problems, cost, inside} of the house check run on a copy of the design:
// every problem (build failures among them), the built house's cost or null,
// one preview per inside storey.
core::CommandResult<core::json::Value> design_report_json(dispatch::App& app, const core::house::HouseDesign& design);

// The yaw check_design's camera test turns the field camera to, as the town
// camera is: an eighth of a turn.
inline constexpr std::int16_t kTownCameraYaw = -512;

// Where place_design stands a library item: `rot` modulo 4 (0 when none),
// and each of `col` and `row` that is none centred on walk cell 64 along the
// footprint's extent on that axis once turned (an odd turn swaps them).
struct PlaceCorner {
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  std::uint8_t rot = 0;
  friend bool operator==(const PlaceCorner&, const PlaceCorner&) = default;
};
PlaceCorner place_design_corner(const core::kit::CellRect& footprint, std::optional<std::uint8_t> col,
                                std::optional<std::uint8_t> row, std::optional<std::uint8_t> rot);

// "p-agent-{ms}" (0 for a clock before 1970), or with "-2", "-3", ... added
// when a placement of the list already has that id.
std::string fresh_placement_id(const std::vector<core::edit::ScenePlacement>& placements, std::int64_t ms);

core::CommandResult<mcp::ToolOutput> list_designs_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_design_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> check_design_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> save_design_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> place_design_tool(dispatch::App& app, const core::json::Value& arguments);

void register_house_tools();

}  // namespace tw::editor::commands
