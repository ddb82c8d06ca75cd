#pragma once
// The flag catalogue commands the Flags pages call: project_catalogue,
// project_catalogue_set and project_catalogue_base. Each holds the project
// lock for its whole read, change and save.

#include <optional>
#include <string>

#include "editor/dispatch/command_table.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::state {
class AppState;
}

namespace tw::editor::commands {

// The open project's catalogue; the default one with no project open.
core::flags::Catalogue project_catalogue(dispatch::CallContext& ctx, state::AppState& app);
// Names the flag `key` (entry given) or drops the name stored under exactly
// `key` (none); saves and answers the catalogue as saved.
core::CommandResult<core::flags::Catalogue> project_catalogue_set(dispatch::CallContext& ctx, state::AppState& app,
                                                                  std::string key,
                                                                  std::optional<core::flags::CatalogueEntry> entry);
// Switches the base; the same base writes nothing.
core::CommandResult<core::flags::Catalogue> project_catalogue_base(dispatch::CallContext& ctx, state::AppState& app,
                                                                   core::flags::CatalogueBase base);

// The project's catalogue.json as it was before an edit writes it, to put it
// back when the rest of the edit fails.
struct CatalogueBefore {
  std::optional<core::Bytes> bytes;  // none: there was no file
};
core::CommandResult<CatalogueBefore> catalogue_before(const core::project::Project& p);
// Writes the kept bytes back atomically, or removes a file there wasn't;
// failures are ignored.
void restore_catalogue(const core::project::Project& p, const CatalogueBefore& before);

void register_catalogue_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
