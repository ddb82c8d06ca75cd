/*
 * Answers get_status with a single record of what is open and what the agent may do next. The tool
 * gathers the disc, the project, the emulator and the edit switch from the app's registered
 * states, and helpers turn each into JSON. A part that is absent becomes null or false instead of
 * failing the call, which lets an agent ask at any time. The advice sentence is worked out from
 * the same facts that the record reports.
 */
#include "editor/mcp/status_tools.hpp"

#include "editor/redux/records.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/state.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/base/base_manifest.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/project/base_choice.hpp"
#include "tw-core/project/summary.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::mcp {

// The checks run in the order the user has to act, and the first thing lacking decides the
// sentence. With no disc and edits off, the agent hears only about the disc. The views point at
// string literals, so they stay valid after the return.
std::string_view status_next(bool disc, bool project, bool agent_edits) {
  if (!disc) return "No disc is open. Ask the user to open their Guardian's Crusade disc image in Tarnwick.";
  if (!project) {
    return "A disc is open but no project. You can read everything; ask the user to open or create a project before "
           "editing.";
  }
  if (!agent_edits) return "Read-only: the user turned off agent edits in Settings → AI agents.";
  return "Ready. Edits are staged into the open project, show up in the app at once, and can be reverted.";
}

// Puts the serial inside the title's closing parenthesis: "Game (USA)" with "X-1" becomes "Game
// (USA, X-1)". The title needs an open parenthesis, because a closing one is added whatever it
// holds. All trailing ones are stripped, so a title ending in "))" gets just one back.
std::string release_game_text(std::string_view title, std::string_view serial) {
  while (!title.empty() && title.back() == ')') title.remove_suffix(1);
  return std::string(title) + ", " + std::string(serial) + ")";
}

namespace {

json::Value string_list(const std::vector<std::string>& items) {
  json::Array a;
  for (const std::string& s : items) a.emplace_back(s);
  return a;
}

json::Value base_json(const state::MountedBase& base) {
  const core::base::BaseManifest& m = base.manifest;
  json::Object reserved;
  reserved.insert_or_assign("flags", string_list(m.reserved.flags));
  reserved.insert_or_assign("battles", string_list(m.reserved.battles));
  reserved.insert_or_assign("chunks", string_list(m.reserved.chunks));
  // Packs appear only when some are reserved, while the three lists above are written even when
  // empty. A reader must accept a record without this key.
  if (!m.reserved.packs.empty()) reserved.insert_or_assign("packs", string_list(m.reserved.packs));
  json::Object o;
  o.insert_or_assign("tag", base.image.tag);
  o.insert_or_assign("name", m.name ? json::Value(*m.name) : json::Value(nullptr));
  o.insert_or_assign("newAreaFirst", core::project::base_new_area_first(m));
  o.insert_or_assign("reserved", std::move(reserved));
  return o;
}

json::Value disc_json(const core::fs::OpenDisc& disc, state::AppState& files) {
  const std::filesystem::path& path = disc.image.path();
  const core::release::ReleaseView release = core::release::release_view(disc.exe.release);
  const auto identity = files.opened_disc_identity(disc);
  json::Value base = nullptr;
  if (const state::BaseHandle mounted = files.current_base();
      mounted && std::filesystem::path(mounted->image.image) == path) {
    base = base_json(*mounted);
  }
  json::Object o;
  o.insert_or_assign("fileName", path.filename().string());
  o.insert_or_assign("path", path.string());
  o.insert_or_assign("game", release_game_text(release.title, release.serial));
  o.insert_or_assign("release", release.id);
  o.insert_or_assign("readOnly", !release.editable);
  // A disc without a known identity counts as unverified, the same as one that doesn't match.
  o.insert_or_assign("verified", identity.has_value() && identity->matches_redump);
  o.insert_or_assign("files", disc.table->unique_files);
  o.insert_or_assign("base", std::move(base));
  return o;
}

// The attached emulator's port, and whether the editor launched the one
// serving there (a launched emulator that has ended is forgotten first);
// null when none is attached. The two records are read one after the other,
// never under both locks.
json::Value emulator_json(dispatch::App& app) {
  redux::EmuConnection* connection = app.states.find<redux::EmuConnection>();
  // Null covers both an app without this state and, below, a connection with no port.
  if (connection == nullptr) return nullptr;
  const std::optional<redux::Port> port = *connection->port.lock();
  if (!port) return nullptr;
  bool launched = false;
  if (redux::Launcher* launcher = app.states.find<redux::Launcher>()) {
    const auto running = redux::reap_launched_redux(*launcher);
    // The ports must agree: if the editor launched an emulator on 8080 but is attached to one on
    // 9000, launched is false.
    launched = running && running->port == *port;
  }
  json::Object o;
  o.insert_or_assign("port", *port);
  o.insert_or_assign("launched", launched);
  return o;
}

}  // namespace

core::CommandResult<ToolOutput> get_status_tool(dispatch::App& app, const json::Value&) {
  state::AppState* files = app.states.find<state::AppState>();
  json::Value disc = nullptr;
  std::optional<core::project::ProjectSummary> summary;
  if (files != nullptr) {
    if (state::DiscHandle open = files->current_disc()) disc = disc_json(*open, *files);
    // The project lock is held while the summary is made, since that reads the project in place.
    // It is released at the end of this block, before the emulator's locks are taken.
    auto slot = files->project().lock();
    if (*slot) {
      auto made = core::project::project_summary(**slot, core::project::kSummaryHistory);
      // An open project that can't be summarised fails the whole call with its own error, so it
      // isn't mistaken for having no project.
      if (!made) return std::unexpected(core::to_command_error(std::move(made.error())));
      summary = std::move(*made);
    }
  }
  const McpState* mcp = app.states.find<McpState>();
  // Without an MCP state, edits are reported as off.
  const bool edits = mcp != nullptr && mcp->allow_edits.load();
  json::Object about;
  about.insert_or_assign("name", "Tarnwick");
  about.insert_or_assign("version", kVersion);
  json::Object o;
  o.insert_or_assign("app", std::move(about));
  // This must stay ahead of the next line, which moves the disc value away; the null test needs it
  // intact.
  o.insert_or_assign("next", status_next(!disc.is_null(), summary.has_value(), edits));
  o.insert_or_assign("disc", std::move(disc));
  o.insert_or_assign("project", project_summary_json(summary));
  o.insert_or_assign("emulator", emulator_json(app));
  o.insert_or_assign("agentEdits", edits);
  return ToolOutput(json::Value(std::move(o)));
}

}  // namespace tw::editor::mcp
