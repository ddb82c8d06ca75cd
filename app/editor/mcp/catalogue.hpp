#pragma once
// The fixed list of agent tools: what an agent reads of each (name, title,
// description, argument schema) and what the server does with it (its kind
// and its body). Built once, on first use, and shared read-only.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

namespace json = tw::core::json;

// Whether a call needs the user's permission to edit, and which annotations
// the tool carries.
enum class ToolKind : std::uint8_t { Read = 0, Change = 1, Discard = 2, Emulator = 3 };

// A picture answer: PNG bytes and a one-line caption.
struct ToolImage {
  std::vector<std::uint8_t> png;
  std::string caption;
};
using ToolOutput = std::variant<json::Value, ToolImage>;
// A tool's body: reads and checks its own arguments (an empty object when
// the call gave none).
using ToolHandler = core::CommandResult<ToolOutput> (*)(dispatch::App& app, const json::Value& arguments);

struct McpTool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  json::Value input_schema;
  ToolKind kind = ToolKind::Read;
  // Null while the tool's body is not part of this build: the call answers
  // NOT_BUILT.
  ToolHandler handler = nullptr;
};

inline constexpr std::size_t kToolCount = 58;

// {"type": "object", "properties": ..., "required": [...],
// "additionalProperties": false}.
json::Value tool_input_schema(json::Object properties, std::initializer_list<std::string_view> required);
// {"type": "object", "properties": {}, "additionalProperties": false}.
json::Value empty_input_schema();

// The records in catalogue order, built on the first call.
std::span<const McpTool> tool_catalogue();
std::vector<McpTool> build_tool_catalogue();

// The first record with exactly this name, or null.
const McpTool* find_tool(std::string_view name);

// One tool object of tools/list, and the whole array in catalogue order.
json::Value tool_object(const McpTool& tool);
json::Value list_tools();

}  // namespace tw::editor::mcp
