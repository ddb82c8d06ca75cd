#pragma once
// The tool bodies this build has, by tool name.

#include <string_view>

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::mcp {

// The body of the named tool, or null when it is not built here: one the
// command layer handed in with set_tool_body, else one of this library's.
ToolHandler tool_body(std::string_view name);

// Bodies that run the editor's commands live beside those commands (the
// command layer depends on this library, not the other way round) and are
// handed in at startup; a call finds them by name when it runs.
void set_tool_body(std::string_view name, ToolHandler handler);

}  // namespace tw::editor::mcp
