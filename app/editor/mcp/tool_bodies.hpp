#pragma once
// The tool bodies this build has, by tool name.

#include <string_view>

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::mcp {

// The body of the named tool, or null when it is not built here.
ToolHandler tool_body(std::string_view name);

}  // namespace tw::editor::mcp
