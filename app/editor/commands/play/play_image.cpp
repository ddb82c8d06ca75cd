/*
 * Builds the staged project over the open disc in memory and, separately, finds the image file of
 * a finished build. The in-memory path collects the inputs, plans and builds in that order over
 * one set of inputs, and a failed collect or build returns its error with no partial image.
 */
#include "editor/commands/play/play_image.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "editor/commands/build/build.hpp"
#include "editor/redux/launch.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/build/writer.hpp"

namespace tw::editor::commands {

core::CommandResult<PlayImage> build_play_image(state::AppState& app) {
  auto inputs = collect_build_inputs(app);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  PlayImage image;
  image.disc = inputs->disc;
  image.plan = core::build::preview_session_build_plan(*inputs->disc, inputs->staged, app.first_new_area_id());
  auto built = core::build::run_session_build_plan(*inputs->disc, image.plan, inputs->staged);
  if (!built) return std::unexpected(core::CommandError{built.error().code, built.error().message});
  image.sector_map = std::move(built->sectors);
  image.sectors = built->end;
  // A staged executable without bytes counts as none, so the disc's own is used.
  const auto exe = std::ranges::find(inputs->staged, std::string_view("exe"), &core::build::StagedFile::id);
  image.exe = exe != inputs->staged.end() && exe->bytes ? *exe->bytes : inputs->disc->exe.bytes;
  return image;
}

core::CommandResult<std::filesystem::path> build_image_path(state::AppState& app, std::uint32_t number) {
  auto found = redux::find_project_build(app, number);
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->result && found->result->bin) {
    std::error_code ec;
    const std::filesystem::path bin = found->result->bin->path;
    // The error_code overload turns a filesystem failure into the no-image error instead of an
    // exception.
    if (std::filesystem::is_regular_file(bin, ec) && !ec) return bin;
  }
  return std::unexpected(redux::build_no_image(number));
}

}  // namespace tw::editor::commands
