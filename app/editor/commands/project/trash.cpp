/*
 * Moves a project folder to the trash after checking the path on disk, then against the project
 * open in this editor, and last by taking the folder's lock, which stays held through the move.
 * The first check that fails decides the error.
 */
#include "editor/commands/project/trash.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "editor/platform/trash.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;
using core::CommandError;
using core::CommandResult;

CommandResult<std::string> project_trash(dispatch::CallContext& ctx, state::AppState& app, std::string path) {
  const fs::path folder(path);
  if (!folder.is_absolute()) return std::unexpected(CommandError{"TRASH_FAILED", path + " isn't a full path."});
  std::error_code ec;
  // symlink_status doesn't follow links, so a link to a project folder is refused here as not
  // being a directory, and so is a path that doesn't exist.
  const fs::file_status link = fs::symlink_status(folder, ec);
  if (ec || !fs::is_directory(link)) {
    return std::unexpected(CommandError{"TRASH_FAILED", path + " isn't a project folder."});
  }
  const fs::file_status file = fs::symlink_status(folder / core::project::kProjectJson, ec);
  if (ec || !fs::is_regular_file(file)) {
    return std::unexpected(CommandError{"TRASH_FAILED", path + " isn't a project folder: it has no project.json."});
  }
  {
    auto slot = app.project().lock();
    if (*slot && core::platform::is_same_file((*slot)->folder, folder)) {
      return std::unexpected(CommandError{"PROJECT_OPEN", "This project is open. Open another project before moving it to the Trash."});
    }
  }
  // Another editor's open project stays where it is: its lock is taken for
  // the move, so none can open the project while it goes either.
  auto held = core::project::lock_project_folder(folder);
  if (!held) {
    // A lock held elsewhere keeps its own code, PROJECT_LOCKED; other lock failures become
    // TRASH_FAILED.
    if (held.error().kind() == core::CoreErrorKind::ProjectLocked) {
      return std::unexpected(core::to_command_error(held.error()));
    }
    return std::unexpected(CommandError{"TRASH_FAILED", "The folder wasn't moved: " + held.error().message() + "."});
  }
  // `held` must stay alive until this returns, since its lock guards the folder during the move.
  auto moved = ctx.blocking([&] { return platform::move_to_trash(folder, platform::home_trash_folder(), std::chrono::system_clock::now()); });
  // Two results are nested: the outer one fails when the blocking call does, the inner one when
  // the trash refuses. `**moved` is the name in the trash.
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (!*moved) return std::unexpected(CommandError{"TRASH_FAILED", "The folder wasn't moved: " + moved->error() + "."});
  return std::move(**moved);
}

void register_trash_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_async("project_trash", &project_trash, app, read_path("path"));
}

}  // namespace tw::editor::commands
