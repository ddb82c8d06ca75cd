/*
 * Keeps track of which tool is running on the current thread, so that arguments_refusal can word a
 * bad argument after that tool's schema, and builds the project summary and percent-encoded text
 * for replies.
 */
#include "editor/mcp/replies.hpp"

#include "editor/mcp/schema_check.hpp"

namespace tw::editor::mcp {

namespace {

// One pointer per thread, so tools running on different threads do not see each other's scope.
thread_local const ToolCallScope* tool_call_scope_now = nullptr;

}  // namespace

// Scopes form a stack through outer_ and must end in reverse order. The name and schema are not
// copied, so both must outlive the scope.
ToolCallScope::ToolCallScope(std::string_view tool, const json::Value& schema)
    : tool_(tool), schema_(schema), outer_(tool_call_scope_now) {
  tool_call_scope_now = this;
}

ToolCallScope::~ToolCallScope() { tool_call_scope_now = outer_; }

const ToolCallScope* ToolCallScope::current() { return tool_call_scope_now; }

core::CommandError arguments_refusal(const json::Value& arguments, const json::Error& error, std::string_view within) {
  if (const ToolCallScope* scope = ToolCallScope::current()) {
    json::Error placed = error;
    if (!within.empty()) {
      // With within "edits", the path "[2].id" becomes "edits[2].id", "id" becomes "edits.id", and
      // an empty path becomes "edits".
      placed.path = placed.path.empty()              ? std::string(within)
                    : placed.path.front() == '['     ? std::string(within) + placed.path
                                                     : std::string(within) + "." + placed.path;
    }
    if (auto sentence = schema_reader_refusal(scope->tool(), scope->schema(), arguments, placed)) {
      return core::CommandError{"BAD_ARGUMENTS", std::move(*sentence)};
    }
  }
  return core::CommandError{"BAD_ARGUMENTS", error.to_string()};
}

json::Value project_summary_json(const std::optional<core::project::ProjectSummary>& summary) {
  if (!summary) return nullptr;
  json::Array snapshots;
  for (const auto& s : summary->snapshots) {
    json::Object o;
    o.insert_or_assign("name", s.name);
    o.insert_or_assign("created", s.created);
    snapshots.push_back(std::move(o));
  }
  json::Object o;
  o.insert_or_assign("name", summary->name);
  o.insert_or_assign("path", summary->path);
  o.insert_or_assign("changedFiles", summary->changed_files);
  o.insert_or_assign("snapshots", std::move(snapshots));
  return o;
}

std::string percent_encode_byte(std::uint8_t byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char c = static_cast<char>(byte);
  const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                    std::string_view("!'()*-._~").find(c) != std::string_view::npos;
  if (keep) return std::string(1, c);
  // The high and low four bits each pick a digit: 0xC3 gives 12 and 3, so "%C3".
  return {'%', kHex[byte >> 4], kHex[byte & 15]};
}

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += percent_encode_byte(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace tw::editor::mcp
