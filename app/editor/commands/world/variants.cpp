/*
 * Manages chunk variants, which are copies of a chunk entered in a table of the executable with
 * their base chunk and a flag. The three changing bodies share one path: take the edit lock, open
 * disc, project and executable, work out new executable bytes, describe the result from those
 * bytes, and stage the files through stage_variant_change. variants_get_body only reads, and needs
 * neither the lock nor a project. The small functions near the end forward from the command table
 * to the bodies.
 */
#include "editor/commands/world/variants.hpp"

#include <string>
#include <utility>
#include <vector>

#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/failures/edit_failures.hpp"
#include "tw-core/edit/variants/variants.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands::edits {

namespace {

namespace cv = core::edit::variants;

// The executable is read and staged under this one id, so a change made here is what the next read
// finds.
const std::string kExeId = "exe";

std::string variant_chunk_id(std::uint32_t chunk) { return "chunk/" + std::to_string(chunk); }

// The executable the project sees and its table's declaration.
struct ProjectExe {
  // The declaration is worked out from these bytes, so the two travel together. The bodies also
  // use it to read the changed bytes, which relies on a change leaving the table's layout as it
  // was.
  core::Bytes bytes;
  core::layout::TableDecl decl;
};

core::CommandResult<ProjectExe> read_project_exe(state::AppState& app, const core::fs::OpenDisc& disc) {
  // Overlay first, so that a change builds on the executable as the project has it. Starting from
  // the disc's copy would drop the variants staged earlier.
  auto bytes = app.read_file_overlay_first(disc, kExeId);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  ProjectExe exe{std::move(*bytes), {}};
  exe.decl = cv::variant_table_decl(exe.bytes);
  return exe;
}

// The disc, the project and the executable of a change.
core::CommandResult<ProjectExe> open_variant_edit(state::AppState& app, state::DiscHandle& disc) {
  // Fills the caller's handle, because variant_new_body goes on to read the chunk from the same
  // disc. Without a disc it stays empty and NO_DISC comes before NO_PROJECT.
  disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return read_project_exe(app, *disc);
}

// A change of an existing variant: the executable and the variant's entry
// (VARIANT_UNKNOWN "chunk/{} isn't a variant." without one).
struct VariantAtHand {
  ProjectExe exe;
  cv::VariantSlot entry;
};

core::CommandResult<VariantAtHand> open_variant_entry(state::AppState& app, std::uint32_t variant) {
  // The handle ends with this function: a new flag or a removal works on the executable's bytes
  // and reads nothing more from the disc.
  state::DiscHandle disc;
  auto exe = open_variant_edit(app, disc);
  if (!exe) return std::unexpected(std::move(exe.error()));
  const auto entry = cv::find_variant_entry(exe->bytes, exe->decl, variant);
  if (!entry) {
    return std::unexpected(core::CommandError{"VARIANT_UNKNOWN", "chunk/" + std::to_string(variant) + " isn't a variant."});
  }
  return VariantAtHand{std::move(*exe), *entry};
}

core::CommandResult<void> checked_flag(std::uint16_t flag) {
  // The number of flags comes from the engine profile. New variants and flag changes both pass
  // through here, so they accept the same flags.
  if (auto ok = cv::check_variant_flag(flag, core::engine::engine_profile()->flag_count); !ok) {
    return std::unexpected(core::to_command_error(std::move(ok.error())));
  }
  return {};
}

core::CommandResult<VariantReply> stage_variant_change(state::AppState& app, const state::EditLock& edit,
                                                       std::vector<project::FileBytes> files, VariantReply reply) {
  // All files of a change go in one call, so the table and the chunk file aren't staged apart.
  // `reply` arrives without a project summary and gets one only on success.
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

}  // namespace

core::CommandResult<core::edit::VariantsInfo> variants_get_body(state::AppState& app, std::uint32_t chunk) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto exe = read_project_exe(app, *disc);
  if (!exe) return std::unexpected(std::move(exe.error()));
  return cv::variant_info_of(exe->bytes, exe->decl, chunk);
}

core::CommandResult<VariantReply> variant_new_body(state::AppState& app, std::uint32_t chunk, std::uint16_t flag) {
  const state::EditLock edit = app.lock_edits();
  state::DiscHandle disc;
  auto exe = open_variant_edit(app, disc);
  if (!exe) return std::unexpected(std::move(exe.error()));
  // Asked before the chunk and the flag are looked at, since without a table no choice of them
  // could work.
  if (!cv::has_variant_table(exe->bytes, exe->decl)) {
    return std::unexpected(core::CommandError{
        "VARIANT_NEEDS_BRIMVALE",
        "Chunk variants need a Brimvale base with a variant table (1.2 or later). Put the project on one first."});
  }
  // Needs a test of its own, because check_chunk_id counts new areas (1328 to 2499) as valid:
  // chunk 1400 would pass the range check below.
  if (core::fs::is_new_area_chunk(chunk)) {
    return std::unexpected(core::CommandError{
        "VARIANT_NEW_AREA", "chunk/" + std::to_string(chunk) +
                                " is a new area: change it directly, or make variants of chunks of the game."});
  }
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  if (auto ok = checked_flag(flag); !ok) return std::unexpected(std::move(ok.error()));
  const std::uint32_t first = app.first_new_area_id();
  auto search = state::AreaSlotSearch::from(first);
  // The copy takes a free id among the new areas. The lock is held from this search to the
  // staging, so two variants made at once can't be given the same id.
  const std::optional<std::uint32_t> id = state::first_free_area_in_slot(search, chunk, state::list_new_areas(app));
  if (!id) return std::unexpected(core::to_command_error(core::edit::area_full_error(first, chunk)));
  // The new table exists only in memory so far. If the chunk can't be read below, the function
  // returns with nothing staged.
  auto changed = cv::add_chunk_variant(exe->bytes, exe->decl, chunk, flag, *id);
  if (!changed) return std::unexpected(core::to_command_error(std::move(changed.error())));
  // The copy starts from the chunk as the project has it, edits included.
  auto copy = app.read_file_overlay_first(*disc, variant_chunk_id(chunk));
  if (!copy) return std::unexpected(std::move(copy.error()));

  // Built before the lines below move *changed away. The info comes from the changed bytes, so it
  // already counts the new variant.
  VariantReply reply{std::nullopt, *id, cv::variant_info_of(*changed, exe->decl, chunk)};
  std::vector<project::FileBytes> files;
  files.push_back({variant_chunk_id(*id), std::move(*copy)});
  files.push_back({kExeId, std::move(*changed)});
  return stage_variant_change(app, edit, std::move(files), std::move(reply));
}

core::CommandResult<VariantReply> variant_flag_body(state::AppState& app, std::uint32_t variant, std::uint16_t flag) {
  const state::EditLock edit = app.lock_edits();
  auto at = open_variant_entry(app, variant);
  if (!at) return std::unexpected(std::move(at.error()));
  const ProjectExe* exe = &at->exe;
  const cv::VariantSlot* entry = &at->entry;
  // The variant is looked up before the flag is checked, so an unknown variant with a bad flag
  // answers VARIANT_UNKNOWN.
  if (auto ok = checked_flag(flag); !ok) return std::unexpected(std::move(ok.error()));
  // The call that makes a variant, here with an id that is already in the table: base and id stay
  // as they are and the flag is the new one. The copied chunk doesn't change, so the executable is
  // the only file staged.
  auto changed = cv::add_chunk_variant(exe->bytes, exe->decl, entry->base, flag, variant);
  if (!changed) return std::unexpected(core::to_command_error(std::move(changed.error())));
  VariantReply reply{std::nullopt, variant, cv::variant_info_of(*changed, exe->decl, variant)};
  std::vector<project::FileBytes> files;
  files.push_back({kExeId, std::move(*changed)});
  return stage_variant_change(app, edit, std::move(files), std::move(reply));
}

core::CommandResult<VariantReply> variant_remove_body(state::AppState& app, std::uint32_t variant) {
  const state::EditLock edit = app.lock_edits();
  auto at = open_variant_entry(app, variant);
  if (!at) return std::unexpected(std::move(at.error()));
  const ProjectExe* exe = &at->exe;
  const cv::VariantSlot* entry = &at->entry;
  auto changed = cv::remove_chunk_variant(exe->bytes, exe->decl, variant);
  if (!changed) return std::unexpected(core::to_command_error(std::move(changed.error())));
  // Describes the base chunk, because the removed id has no entry in the changed table. The base
  // is known from the entry found before the removal, and the reply's variant id stays empty.
  VariantReply reply{std::nullopt, std::nullopt, cv::variant_info_of(*changed, exe->decl, entry->base)};
  std::vector<project::FileBytes> files;
  files.push_back({kExeId, std::move(*changed)});
  // The copy's file is dropped in the same batch as its table entry, so that neither is left
  // without the other.
  files.push_back(project::FileBytes::dropped(variant_chunk_id(variant)));
  auto staged = stage_variant_change(app, edit, std::move(files), std::move(reply));
  // The copy's kit scene goes with it; a failed removal leaves only files
  // nothing reads.
  if (staged) {
    // The hook may be unset, hence the test before the call. It runs while the edit lock is still
    // held, and the reply is the same whatever it does.
    if (const auto hooks = project::project_area_hooks(); hooks.remove_chunk_scene) hooks.remove_chunk_scene(app, variant);
  }
  return staged;
}

namespace {

core::CommandResult<core::edit::VariantsInfo> variants_get(dispatch::CallContext&, state::AppState& app,
                                                           std::uint32_t chunk) {
  return variants_get_body(app, chunk);
}
core::CommandResult<VariantReply> variant_new(dispatch::CallContext&, state::AppState& app, std::uint32_t chunk,
                                              std::uint16_t flag) {
  return variant_new_body(app, chunk, flag);
}
core::CommandResult<VariantReply> variant_flag(dispatch::CallContext&, state::AppState& app, std::uint32_t variant,
                                               std::uint16_t flag) {
  return variant_flag_body(app, variant, flag);
}
core::CommandResult<VariantReply> variant_remove(dispatch::CallContext&, state::AppState& app,
                                                 std::uint32_t variant) {
  return variant_remove_body(app, variant);
}

}  // namespace

void register_variant_commands(dispatch::CommandTable& table) {
  // Shared by the four commands and listed before their own arguments, in the order of the
  // parameters after CallContext. Chunk and variant are both plain 32-bit numbers, so only the
  // argument's name tells a base chunk from a copy's id.
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("variant_remove", &variant_remove, app, dispatch::arg<std::uint32_t>("variant"));
  table.add_inline("variant_flag", &variant_flag, app, dispatch::arg<std::uint32_t>("variant"),
                   dispatch::arg<std::uint16_t>("flag"));
  table.add_inline("variant_new", &variant_new, app, dispatch::arg<std::uint32_t>("chunk"),
                   dispatch::arg<std::uint16_t>("flag"));
  table.add_inline("variants_get", &variants_get, app, dispatch::arg<std::uint32_t>("chunk"));
}

}  // namespace tw::editor::commands::edits
