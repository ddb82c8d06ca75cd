#pragma once
// The agents' house tools over the House workbench's command bodies:
//   list_designs  the saved designs, the presets and the styles
//   get_design    a saved design or a preset, with its check report
//   check_design  the check report of a design given as JSON
//   save_design   the design saved to the project's library
// Handed to the agent server by register_house_tools at startup.

#include "editor/dispatch/app.hpp"
#include "editor/mcp/catalogue.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::commands {

// {problems, cost, inside} of the house check run on a copy of the design:
// every problem (build failures among them), the built house's cost or null,
// one preview per inside storey.
core::CommandResult<core::json::Value> design_report_json(dispatch::App& app, const core::house::HouseDesign& design);

core::CommandResult<mcp::ToolOutput> list_designs_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_design_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> check_design_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> save_design_tool(dispatch::App& app, const core::json::Value& arguments);

void register_house_tools();

}  // namespace tw::editor::commands
