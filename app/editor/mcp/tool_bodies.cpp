/*
 * Finds the function that runs a tool from the tool's name. Bodies handed in at run time sit in
 * one map behind a mutex and are searched first, so they win over a built-in of the same name.
 * Otherwise a fixed chain of comparisons decides, and an unknown name gives null.
 */
#include "editor/mcp/tool_bodies.hpp"

#include <map>
#include <mutex>
#include <string>

#include "editor/mcp/project_tools.hpp"
#include "editor/mcp/reference.hpp"
#include "editor/mcp/show_tool.hpp"
#include "editor/mcp/status_tools.hpp"

namespace tw::editor::mcp {

namespace {

struct HandedIn {
  std::mutex lock;
  std::map<std::string, ToolHandler, std::less<>> bodies;
};

HandedIn& handed_in() {
  // Built on first use, so a call made during another file's static initialisation still finds it
  // constructed.
  static HandedIn bodies;
  return bodies;
}

}  // namespace

void set_tool_body(std::string_view name, ToolHandler handler) {
  HandedIn& h = handed_in();
  const std::lock_guard hold(h.lock);
  h.bodies.insert_or_assign(std::string(name), handler);
}

ToolHandler tool_body(std::string_view name) {
  {
    HandedIn& h = handed_in();
    const std::lock_guard hold(h.lock);
    if (auto it = h.bodies.find(name); it != h.bodies.end()) return it->second;
  }
  if (name == "get_reference") return &get_reference_tool;
  if (name == "get_status") return &get_status_tool;
  if (name == "list_changes") return &list_changes_tool;
  if (name == "snapshot_project") return &snapshot_project_tool;
  if (name == "revert_file") return &revert_file_tool;
  if (name == "list_files") return &list_files_tool;
  if (name == "show_in_app") return &show_in_app_tool;
  return nullptr;
}

}  // namespace tw::editor::mcp
