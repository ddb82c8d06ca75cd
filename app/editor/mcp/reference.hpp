#pragma once
// get_reference: the built-in reference texts for agents.

#include <string>
#include <string_view>

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::mcp {

extern const std::string_view kReference_ids;
extern const std::string_view kReference_text_markup;
extern const std::string_view kReference_dsl_intro;
extern const std::string_view kReference_dsl_closing;
extern const std::string_view kReference_house_design;

// The script language text: the introduction, one line per statement of the
// instruction table (if cards and block markers left out), the closing notes.
std::string script_dsl_reference();

// {"text", "topic"}, or BAD_ARGUMENTS.
core::CommandResult<ToolOutput> get_reference_tool(dispatch::App& app, const json::Value& arguments);

}  // namespace tw::editor::mcp
