#pragma once
// The agents' event pack tools over the Event scripts page's bodies:
//
//   list_event_packs  every NPC pack in one row: its place, whether the
//                     project changed it, its alias or summary or read error
//   get_pack          one pack as the project has it, programs in short
//                     (entry, instruction count, decode error), no text pool
//                     or gaps, with its place
//
// Handed to the agent server by register_pack_tools at startup.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::commands {

// The place that pack npc/N serves, from the built-in places list; none when
// the list has no entry for it (nor for a number past 0xFFFF). A reply's
// `place` is json::to_value of it: the name or null.
std::optional<std::string> place_name_of_pack(std::uint32_t pack);

core::CommandResult<mcp::ToolOutput> list_event_packs_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_pack_tool(dispatch::App& app, const core::json::Value& arguments);

void register_pack_tools();

}  // namespace tw::editor::commands
