/*
 * Carries a pack edit from reading to staging. A caller reads both copies of a pack with their
 * layers, changes the layers, rebuilds the pack from all three and stages the result. Each step
 * hands its first error back to the caller, and nothing is written before the staging.
 */
#include "editor/commands/scripts/pack_road.hpp"

#include "editor/commands/common/errors.hpp"
#include "editor/project/file_steps.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/digest/digest.hpp"

namespace tw::editor::commands {

std::string npc_pack_id(std::uint32_t index) { return "npc/" + std::to_string(index); }

core::CommandResult<PackPair> read_pack_pair(state::AppState& app, const core::fs::OpenDisc& disc,
                                             std::uint32_t index) {
  PackPair p{npc_pack_id(index), {}, {}};
  auto retail = state::read_file_via_base(app, disc, p.id);
  if (!retail) return std::unexpected(std::move(retail.error()));
  auto project = app.read_file_overlay_first(disc, p.id);
  if (!project) return std::unexpected(std::move(project.error()));
  p.retail = std::move(*retail);
  p.project = std::move(*project);
  return p;
}

// The disc is checked before the project, so with neither open the error is NO_DISC. The handle is
// taken once and passed on, so both copies come from the same disc.
core::CommandResult<std::pair<PackPair, core::edit::text::PackEdits>> read_pack_layers(state::AppState& app,
                                                                                     std::uint32_t index) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto packs = read_pack_pair(app, *disc, index);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The reference copy goes first and the project's second, here and in the rebuild; swapped, the
  // layers would describe the edit backwards.
  auto layers = core::edit::text::diff_pack_edits(packs->retail, packs->project);
  if (!layers) return std::unexpected(core::to_command_error(std::move(layers.error())));
  return std::pair{std::move(*packs), std::move(*layers)};
}

core::CommandResult<core::edit::text::PackRebuild> rebuild_pack(const PackPair& packs,
                                                              const core::edit::text::PackEdits& layers) {
  auto rebuilt = core::edit::text::rebuild_pack_text_section(packs.retail, packs.project, layers);
  if (!rebuilt) return std::unexpected(core::to_command_error(std::move(rebuilt.error())));
  return std::move(*rebuilt);
}

std::optional<std::string> staged_pack_digest(state::AppState& app, std::string_view id) {
  return project::staged_digest(app, id);
}

// Of `packs` only the id is used. The pair keeps the bytes read earlier, so a further edit has to
// read the pack again to see what was staged here.
core::CommandResult<std::optional<core::project::ProjectSummary>> stage_pack(state::AppState& app,
                                                                           const state::EditLock& edit,
                                                                           const PackPair& packs, core::Bytes bytes) {
  std::vector<project::FileBytes> files;
  files.push_back({packs.id, std::move(bytes)});
  return project::stage_project_files(app, edit, std::move(files), "editor");
}

}  // namespace tw::editor::commands
