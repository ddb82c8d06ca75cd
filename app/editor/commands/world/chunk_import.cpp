/*
 * Turns an edited map.obj, with an optional meta.json, into new chunk bytes and stages them in the
 * project. chunk_import_body holds the edit lock throughout: it checks the call, reads the files,
 * parses the chunk as served now, imports the geometry over it, encodes the result and stages it.
 * Every failure returns before anything is staged. The chunk's kit scene is removed only once the
 * staging has gone through, so a refused import still has it.
 */
#include "editor/commands/world/chunk_import.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "editor/commands/world/kit_seam.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/failures/edit_failures.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands::edits {

namespace {

core::CommandError exchange_read_error(const std::filesystem::path& path, const std::error_code& why) {
  return core::to_command_error(core::edit::read_error(path, why));
}

// The text of map.obj and, when it exists, of the meta.json beside it.
struct ExchangeFiles {
  std::string obj;
  std::optional<std::string> meta;
};

core::CommandResult<ExchangeFiles> read_exchange_files(const std::string& path) {
  std::filesystem::path obj_path(path);
  std::error_code ec;
  // A folder `room` becomes `room/map.obj`; anything else is taken as the file itself. With the
  // error code passed in, is_directory doesn't throw on a bad path, and the read below reports
  // what is wrong.
  if (std::filesystem::is_directory(obj_path, ec)) obj_path /= "map.obj";
  auto obj = core::platform::read_file_capped(obj_path, kExchangeFileCap);
  if (!obj) return std::unexpected(exchange_read_error(obj_path, obj.error()));
  ExchangeFiles out{std::string(obj->begin(), obj->end()), std::nullopt};
  const std::filesystem::path meta_path = obj_path.parent_path() / "meta.json";
  auto meta = core::platform::read_file_capped(meta_path, kExchangeFileCap);
  if (meta) {
    // Going on without a meta.json that is there but unreadable would quietly drop the centres it
    // holds, so only a missing file is let through.
    out.meta = std::string(meta->begin(), meta->end());
  } else if (meta.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(exchange_read_error(meta_path, meta.error()));
  }
  return out;
}

}  // namespace

core::CommandResult<ChunkImportReply> chunk_import_body(state::AppState& app, std::uint32_t chunk,
                                                        const std::string& path, bool rebake) {
  namespace cedit = core::edit;
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // Checked before the files are read, so a bad chunk number costs no reading of two files of up
  // to 256 MiB each.
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  auto files = read_exchange_files(path);
  if (!files) return std::unexpected(std::move(files.error()));

  const std::string id = "chunk/" + std::to_string(chunk);
  // The project's copy comes first, so an import builds on earlier edits of the chunk and not on
  // the disc's state.
  auto current = app.read_file_overlay_first(*disc, id);
  if (!current) return std::unexpected(std::move(current.error()));
  auto old_model = cedit::parse_chunk(*current);
  if (!old_model) return std::unexpected(core::to_command_error(std::move(old_model.error())));
  auto retail = core::fs::read_disc_file(*disc, id);
  if (!retail) return std::unexpected(std::move(retail.error()));
  // Works on old_model itself, as the result is only looked at for an error. It has to come before
  // the import and the re-baking, which both start from old_model.
  if (auto raw = cedit::replace_chunk_bytes(*old_model, *retail); !raw) {
    return std::unexpected(core::to_command_error(std::move(raw.error())));
  }
  auto imported = cedit::import_chunk_obj(*old_model, files->obj, files->meta);
  if (!imported) return std::unexpected(core::to_command_error(std::move(imported.error())));

  ChunkImportReply reply;
  reply.report = imported->report;
  // Changes the imported model in place, so it must come before the encoding or the old walk
  // heights would be written. The list it returns has one entry for each cell baked again.
  if (rebake) reply.rebaked = static_cast<std::uint32_t>(cedit::rebake_changed_cells(*old_model, imported->model).size());
  auto bytes = cedit::encode_chunk(imported->model);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  // Asked before the removal at the end, after which the scene would be gone and the answer always
  // false.
  reply.scene_folded = chunk_has_kit_scene(app, chunk);

  std::vector<project::FileBytes> staged;
  staged.push_back({id, std::move(*bytes)});
  auto summary = project::stage_project_files(app, edit, std::move(staged), "import");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  // The scene's buildings are part of the geometry now; a failed removal
  // leaves only files nothing reads.
  if (const auto hooks = project::project_area_hooks(); hooks.remove_chunk_scene) hooks.remove_chunk_scene(app, chunk);
  return reply;
}

namespace {

core::CommandResult<ChunkImportReply> edits_chunk_import(dispatch::CallContext&, state::AppState& app,
                                                         std::uint32_t chunk, std::string path,
                                                         std::optional<bool> rebake) {
  // A call that leaves `rebake` out gets the re-baking.
  return chunk_import_body(app, chunk, path, rebake.value_or(true));
}

}  // namespace

void register_chunk_import_commands(dispatch::CommandTable& table) {
  table.add_inline("edits_chunk_import", &edits_chunk_import, dispatch::state<state::AppState>("state"),
                   dispatch::arg<std::uint32_t>("chunk"), dispatch::read_path("path"),
                   dispatch::arg<std::optional<bool>>("rebake"));
}

}  // namespace tw::editor::commands::edits
