#include "editor/mcp/tool_bodies.hpp"

#include "editor/mcp/project_tools.hpp"
#include "editor/mcp/reference.hpp"
#include "editor/mcp/status_tools.hpp"

namespace tw::editor::mcp {

ToolHandler tool_body(std::string_view name) {
  if (name == "get_reference") return &get_reference_tool;
  if (name == "get_status") return &get_status_tool;
  if (name == "list_changes") return &list_changes_tool;
  if (name == "snapshot_project") return &snapshot_project_tool;
  if (name == "revert_file") return &revert_file_tool;
  if (name == "list_files") return &list_files_tool;
  return nullptr;
}

}  // namespace tw::editor::mcp
