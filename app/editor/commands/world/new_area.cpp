/*
 * Finds a free id for a new area and stages one chunk file under it in the open project.
 * edits_new_area_run does the work: it takes the edit lock, checks disc, project and source, asks
 * pick_new_area_id for an id, makes the bytes and hands them to the project store. The lock, held
 * from the id search through staging, keeps the chosen id free. The registered command only
 * forwards to it.
 */
#include "editor/commands/world/new_area.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/failures/edit_failures.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

core::CommandResult<core::edit::NewAreaReply> edits_new_area(dispatch::CallContext&, state::AppState& app,
                                                             std::optional<std::uint32_t> from) {
  return edits_new_area_run(app, from);
}

}  // namespace

std::optional<std::uint32_t> pick_new_area_id(std::uint32_t first, std::optional<std::uint32_t> source,
                                              const std::vector<std::uint32_t>& used) {
  // A first id past the range has no room at all; otherwise the slot search.
  if (first > core::edit::kLastNewAreaId) return std::nullopt;
  // With a source, only ids in its slot count: from 1328, source 39 (39 % 4 = 3) starts at 1331,
  // and at 1335 once 1331 is used.
  if (source) {
    auto search = state::AreaSlotSearch::from(first);
    return state::first_free_area_in_slot(search, *source, used);
  }
  for (std::uint32_t id = first; id <= core::edit::kLastNewAreaId; ++id) {
    // The binary search needs `used` in ascending order. With 1328, 1329 and 1331 used, the loop
    // returns 1330.
    if (!std::ranges::binary_search(used, id)) return id;
  }
  return std::nullopt;
}

core::CommandResult<core::edit::NewAreaReply> edits_new_area_run(state::AppState& app,
                                                                 std::optional<std::uint32_t> from) {
  // The id found is the id staged: no other edit runs in between.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // An out-of-range source is refused here, before any id search or read.
  if (from) {
    if (auto range = core::world::check_chunk_id(*from); !range) return std::unexpected(range.error());
  }
  const std::uint32_t first = app.first_new_area_id();
  const std::vector<std::uint32_t> used = state::list_new_areas(app);
  const auto id = pick_new_area_id(first, from, used);
  if (!id) {
    return std::unexpected(core::CommandError{
        "AREA_FULL",
        fmt::format("Every new-area id ({}–{}) in that slot is taken.", first, core::edit::kLastNewAreaId)});
  }
  core::Bytes bytes;
  if (from) {
    // Reading the overlay first lets a new area that exists only in the project serve as a source.
    auto source = app.read_file_overlay_first(*disc, fmt::format("chunk/{}", *from));
    if (!source) return std::unexpected(std::move(source.error()));
    bytes = std::move(*source);
  } else {
    // The flat chunk is built for its id, so the id must be chosen first.
    auto flat = core::edit::encode_chunk(core::edit::new_flat_ground_chunk(*id));
    if (!flat) return std::unexpected(core::to_command_error(std::move(flat.error())));
    bytes = std::move(*flat);
  }
  std::vector<project::FileBytes> files;
  files.push_back({fmt::format("chunk/{}", *id), std::move(bytes)});
  // Staging comes last, so every earlier return leaves the project as it was.
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return core::edit::NewAreaReply{*id, std::move(*summary)};
}

void register_new_area_commands(dispatch::CommandTable& table) {
  table.add_inline("edits_new_area", &edits_new_area, dispatch::state<state::AppState>("state"),
                   dispatch::arg<std::optional<std::uint32_t>>("from"));
}

}  // namespace tw::editor::commands
