#include "tw-core/project/base_choice.hpp"

#include <system_error>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {

std::uint32_t base_new_area_first(const base::BaseManifest& manifest) {
  const auto first = manifest.layout.new_area_first;
  return first && *first > fs::kNewAreaFirst ? *first : fs::kNewAreaFirst;
}

CommandResult<base::BaseManifest> set_project_base(Project& project, const CopyBase& copy) {
  if (const auto id = release::release_by_serial(project.file.disc.serial); id && *id != release::ReleaseId::Usa) {
    return std::unexpected(CommandError{"RELEASE_READ_ONLY", "Bases apply to the USA release only."});
  }
  if (!project.manifest.entries.empty()) {
    return std::unexpected(
        CommandError{"BASE_PROJECT_HAS_EDITS", "A base can only be chosen before the project's first edit."});
  }
  std::error_code ignored;
  std::filesystem::remove_all(project.base_dir(), ignored);
  auto manifest = copy(project.base_dir());
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  project.file.base = BaseRef{manifest->id, manifest->version, manifest->name, manifest->patch.target_sha1,
                              base_new_area_first(*manifest)};
  if (auto w = save_project_file(project); !w) {
    return std::unexpected(CommandError{"BASE_IO", w.error().message()});
  }
  (void)append_history(project, "base.set", {{"base", json::Value(base::base_key(*manifest))}});
  return std::move(*manifest);
}

CommandResult<std::optional<base::BaseManifest>> load_project_base(const Project& project, const LoadBase& load) {
  if (!project.file.base) return std::optional<base::BaseManifest>();
  // The loader reads below the folder it is given; a link in its place would
  // hand it a folder outside the project.
  auto entry = platform::entry_beneath(project.folder, kBaseDir);
  if (entry && entry->kind == platform::EntryKind::symbolic_link) {
    return std::unexpected(
        to_command_error(CoreError::io(project.base_dir(), make_error_code(platform::BeneathError::symbolic_link))));
  }
  auto manifest = load(project.base_dir());
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  return std::optional<base::BaseManifest>(std::move(*manifest));
}

}  // namespace tw::core::project
