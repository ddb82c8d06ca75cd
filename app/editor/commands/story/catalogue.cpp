/*
 * Reads and edits the open project's flag names, and lets another edit keep a copy of the
 * catalogue file and put it back. Both writing commands take the edit lock, then the project lock,
 * read the whole catalogue, change it in memory and save it whole, so a refused argument never
 * reaches the save. The snapshot pair works on the file's raw bytes, without parsing them.
 */
#include "editor/commands/story/catalogue.hpp"

#include <utility>

#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {

namespace {

namespace flags = core::flags;
using core::CommandError;

CommandError no_project() { return CommandError{"NO_PROJECT", "Open or create a project to name flags."}; }

}  // namespace

// Takes only the project lock, since it changes nothing; the writers below need the edit lock as
// well.
flags::Catalogue project_catalogue(dispatch::CallContext&, state::AppState& app) {
  auto project = app.project().lock();
  if (!*project) return flags::Catalogue{};
  return flags::read_project_catalogue(**project);
}

core::CommandResult<flags::Catalogue> project_catalogue_set(dispatch::CallContext&, state::AppState& app,
                                                            std::string key,
                                                            std::optional<flags::CatalogueEntry> entry) {
  // The edit lock comes before the project lock in both writers; keep that order the same in each.
  const state::EditLock edit = app.lock_edits();
  auto project = app.project().lock();
  if (!*project) return std::unexpected(no_project());
  flags::Catalogue catalogue = flags::read_project_catalogue(**project);
  if (!entry) {
    // The key is used as typed, with no parsing. Erasing a key that isn't there does nothing, yet
    // the save below still runs.
    catalogue.flags.erase(key);
  } else {
    const std::uint16_t count = flags::event_flag_count();
    // This check must come before the insert, which dereferences the parsed key without testing
    // it. Both use the same count, so they agree on which flags exist.
    if (auto ok = flags::check_named_flag(key, *entry, count); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = flags::check_entry_text(*entry); !ok) return std::unexpected(std::move(ok.error()));
    // Stored under the formatted key, so spellings share one entry: 0x81 and 0x081 both land on
    // 0x081.
    catalogue.flags.insert_or_assign(flags::format_flag_key(*flags::parse_flag_key(key, count)), std::move(*entry));
  }
  // An error here doesn't prove the file is unchanged: the names may be saved and only the history
  // line have failed.
  if (auto saved = flags::save_catalogue_steps(**project, catalogue); !saved) {
    return std::unexpected(flags::catalogue_save_error(saved.error()));
  }
  return catalogue;
}

core::CommandResult<flags::Catalogue> project_catalogue_base(dispatch::CallContext&, state::AppState& app,
                                                             flags::CatalogueBase base) {
  const state::EditLock edit = app.lock_edits();
  auto project = app.project().lock();
  if (!*project) return std::unexpected(no_project());
  flags::Catalogue catalogue = flags::read_project_catalogue(**project);
  if (catalogue.base == base) return catalogue;
  catalogue.base = base;
  if (auto saved = flags::save_catalogue_steps(**project, catalogue); !saved) {
    return std::unexpected(flags::catalogue_save_error(saved.error()));
  }
  return catalogue;
}

core::CommandResult<CatalogueBefore> catalogue_before(const core::project::Project& p) {
  const core::project::ProjectPath file = p.in_folder(core::flags::kCatalogueFile);
  auto entry = core::platform::entry_beneath(file.root, file.rel);
  if (!entry) return std::unexpected(core::to_command_error(core::CoreError::io(file.full(), entry.error())));
  // A missing file is a successful answer with no bytes, whereas an empty file gives bytes of
  // length zero and is written back as such.
  if (entry->kind == core::platform::EntryKind::none) return CatalogueBefore{};
  auto bytes = core::project::read_file_bytes(file);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  return CatalogueBefore{std::move(*bytes)};
}

void restore_catalogue(const core::project::Project& p, const CatalogueBefore& before) {
  const core::project::ProjectPath file = p.in_folder(core::flags::kCatalogueFile);
  if (before.bytes) {
    (void)core::project::write_bytes_atomic(file, *before.bytes);
  } else {
    // The error_code overload keeps a failed removal from throwing while an edit is being undone.
    std::error_code ignored;
    std::filesystem::remove(file.full(), ignored);
  }
}

void register_catalogue_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("project_catalogue", &project_catalogue, app);
  // A null entry takes the flag's out of the catalogue.
  table.add_inline("project_catalogue_set", &project_catalogue_set, app, arg<std::string>("key"),
                   dispatch::arg_or_null<flags::CatalogueEntry>("entry"));
  table.add_inline("project_catalogue_base", &project_catalogue_base, app, arg<flags::CatalogueBase>("base"));
}

}  // namespace tw::editor::commands
