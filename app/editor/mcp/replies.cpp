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

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      std::string_view("!'()*-._~").find(c) != std::string_view::npos;
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

}  // namespace tw::editor::mcp
