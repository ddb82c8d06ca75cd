#include "editor/mcp/replies.hpp"

namespace tw::editor::mcp {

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
  return {'%', kHex[byte >> 4], kHex[byte & 15]};
}

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += percent_encode_byte(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace tw::editor::mcp
