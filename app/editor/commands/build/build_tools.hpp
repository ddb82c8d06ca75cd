#pragma once
// The agents' build tools over the Build page's bodies:
//
//   build_image  builds the open project into a patched image (and a .bps
//                when asked, or when the disc is the verified dump), named
//                after the project unless given a name; no progress goes out
//   list_builds  the project's builds, newest first, as the Build page lists them
//
// Both answer build records without their plan, inputs and test; a build
// that failed is build_image's error, with the number it is listed under.
// Handed to the agent server by register_build_tools at startup.

#include <optional>
#include <string>
#include <string_view>

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::commands {

// A build record (or a list row) as its JSON object without "plan",
// "inputs" and "test".
core::CommandResult<core::json::Value> cut_build_record(std::string_view record_json);

// The failure of a build record that holds one ({"error": {code, message}}):
// its code, and its message followed by "Build N is listed as failed.";
// none for a record without an error.
std::optional<core::CommandError> failed_build_error(const core::json::Value& record);

// The sentence refusing a build name that can't be a file stem ("/", "\",
// a control character, "." or ".."); none for a good name.
std::optional<std::string> build_name_refusal(std::string_view name);

core::CommandResult<mcp::ToolOutput> build_image_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> list_builds_tool(dispatch::App& app, const core::json::Value& arguments);

void register_build_tools();

}  // namespace tw::editor::commands
