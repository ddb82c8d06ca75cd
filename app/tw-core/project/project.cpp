#include "tw-core/project/project.hpp"

#include <system_error>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/ids.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {

Result<Project> create_project(const NewProject& request) {
  const std::filesystem::path folder = request.parent / project_folder_name(request.name);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
    return std::unexpected(CoreError::project_exists(folder));
  }
  for (const auto* sub : {"edits/objects", "snapshots", "builds", "cache"}) {
    if (std::filesystem::create_directories(folder / sub, ec); ec) {
      return std::unexpected(CoreError::io(folder, ec));
    }
  }

  const std::string now = disc::now_utc_iso8601();
  Project project;
  project.folder = folder;
  project.file.schema = 1;
  project.file.kind = std::string(kProjectKind);
  project.file.id = make_id();
  project.file.name = request.name;
  project.file.created = now;
  project.file.app = {request.app_version, request.app_version};
  project.file.disc = request.disc;
  project.local = LocalFile{1, request.disc_path};
  project.manifest.schema = 1;
  project.manifest.updated = now;

  if (auto w = write_text_atomic(project.in_folder(kGitignoreName), kGitignore); !w) return std::unexpected(w.error());
  if (auto w = save_project_file(project); !w) return std::unexpected(w.error());
  if (auto w = write_json_document(project.in_folder(kLocalJson), *project.local); !w) return std::unexpected(w.error());
  if (auto w = save_manifest(project); !w) return std::unexpected(w.error());
  if (auto h = append_history(project, "project.created", {{"verified", json::Value(request.disc.verified)}}); !h) {
    return std::unexpected(h.error());
  }
  return project;
}

Result<Project> open_project(const std::filesystem::path& folder) {
  Project project;
  project.folder = folder;
  auto file = read_json_document<ProjectFile>(project.in_folder(kProjectJson));
  if (!file) return std::unexpected(std::move(file.error()));
  project.file = std::move(*file);
  if (auto local = read_json_document<LocalFile>(project.in_folder(kLocalJson))) project.local = std::move(*local);
  auto manifest = read_json_document<Manifest>(project.in_folder(kManifestRel));
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  project.manifest = std::move(*manifest);
  return project;
}

Result<void> save_project_file(const Project& project) {
  return write_json_document(project.in_folder(kProjectJson), project.file);
}

Result<void> save_manifest(const Project& project) {
  return write_json_document(project.in_folder(kManifestRel), project.manifest);
}

std::uint32_t new_area_first(const ProjectFile& file) {
  if (file.base) return file.base->new_area_first;
  const auto id = release::release_by_serial(file.disc.serial).value_or(release::ReleaseId::Usa);
  const auto& info = release::release_info(id);
  const std::uint32_t span = info.sectors - info.world_lba;
  const std::uint32_t slots = (span + fs::kChunkSlotSectors - 1) / fs::kChunkSlotSectors;
  return (slots + 3) / 4 * 4;
}

}  // namespace tw::core::project
