/*
 * Swaps a project's base folder by renames inside the project folder and keeps project.json in
 * step with it. The new copy is staged, the old folder set aside, the copy moved in, and the
 * record saved last; until that save succeeds, each failure path moves the old folder back.
 * Clearing follows the same pattern without a new copy. The old folder is deleted after the save,
 * when nothing needs it for a rollback. Loading depends on the record in memory, not on whether a
 * folder exists.
 */
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/base_choice.hpp"

#include <system_error>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {

// A missing value and one at or below the default both give the default: 1000 becomes 1328, while
// 1329 stays 1329.
std::uint32_t base_new_area_first(const base::BaseManifest& manifest) {
  const auto first = manifest.layout.new_area_first;
  return first && *first > fs::kNewAreaFirst ? *first : fs::kNewAreaFirst;
}

CommandResult<void> check_base_choice(const Project& project) {
  // A serial that matches no known release gives no id and is let through; a known release other
  // than USA is refused.
  if (const auto id = release::release_by_serial(project.file.disc.serial); id && *id != release::ReleaseId::Usa) {
    return std::unexpected(CommandError{"RELEASE_READ_ONLY", "Bases apply to the USA release only."});
  }
  // The test is on present entries, not on the revision number, so a project whose edits were all
  // reverted passes.
  if (!project.manifest.entries.empty()) {
    return std::unexpected(
        CommandError{"BASE_PROJECT_HAS_EDITS", "A base can only be chosen before the project's first edit."});
  }
  return {};
}

CommandResult<base::BaseManifest> set_project_base(Project& project, const CopyBase& copy,
                                                   const BeforeRecord& before_record) {
  if (auto ok = check_base_choice(project); !ok) return std::unexpected(std::move(ok.error()));
  namespace stdfs = std::filesystem;
  // Removal is best effort: its error is swallowed so that the caller can report the failure that
  // led here.
  auto drop = [](const stdfs::path& folder) {
    std::error_code ignored;
    stdfs::remove_all(folder, ignored);
  };
  auto io = [](const stdfs::path& path, const std::error_code& ec) {
    return CommandError{"BASE_IO", path.string() + ": " + ec.message()};
  };
  // The copy is made under a name of its own and only then takes the place
  // of `base`, so a copy that fails half-way is never the project's base.
  const std::string stamp = disc::atomic_temp_stamp();
  // Both temporary names lie in the project folder beside `base`, so the swap is a rename of
  // folders and not a second copy. They share one stamp.
  const stdfs::path staging = project.folder / (".base-new-" + stamp);
  const stdfs::path aside = project.folder / (".base-old-" + stamp);
  const stdfs::path target = project.base_dir();
  auto manifest = copy(staging);
  if (!manifest) {
    drop(staging);
    return std::unexpected(std::move(manifest.error()));
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link named `base`, even a dangling one, counts as
  // present and is set aside too.
  const bool had_old = stdfs::exists(stdfs::symlink_status(target, ec));
  if (had_old) {
    stdfs::rename(target, aside, ec);
    if (ec) {
      drop(staging);
      return std::unexpected(io(target, ec));
    }
  }
  // Clears whatever stands at `base` before moving the old folder back, since a rename onto a
  // non-empty folder fails. With no old folder, `base` simply ends up absent.
  auto put_back = [&] {
    drop(target);
    std::error_code ignored;
    if (had_old) stdfs::rename(aside, target, ignored);
  };
  stdfs::rename(staging, target, ec);
  if (ec) {
    drop(staging);
    put_back();
    return std::unexpected(io(target, ec));
  }
  if (before_record) {
    if (auto done = before_record(*manifest); !done) {
      put_back();
      return std::unexpected(std::move(done.error()));
    }
  }
  // May already hold a base: choosing again before the first edit is allowed, and a failed save
  // must restore that earlier record.
  const std::optional<BaseRef> previous = project.file.base;
  project.file.base = BaseRef{manifest->id, manifest->version, manifest->name, manifest->patch.target_sha1,
                              base_new_area_first(*manifest)};
  if (auto w = save_project_file(project); !w) {
    project.file.base = previous;
    put_back();
    return std::unexpected(CommandError{"BASE_IO", w.error().message()});
  }
  // Deleted after the save, because until then put_back needs it.
  if (had_old) drop(aside);
  (void)append_history(project, "base.set", {{"base", json::Value(base::base_key(*manifest))}});
  return std::move(*manifest);
}

CommandResult<void> clear_project_base(Project& project) {
  if (!project.file.base) return std::unexpected(CommandError{"BASE_NONE", "This project is on the retail disc."});
  if (!project.manifest.entries.empty()) {
    return std::unexpected(
        CommandError{"BASE_PROJECT_HAS_EDITS", "A base can only be removed before the project's first edit."});
  }
  namespace stdfs = std::filesystem;
  const stdfs::path target = project.base_dir();
  const stdfs::path aside = project.folder / (".base-old-" + disc::atomic_temp_stamp());
  std::error_code ec;
  const bool had_folder = stdfs::exists(stdfs::symlink_status(target, ec));
  if (had_folder) {
    stdfs::rename(target, aside, ec);
    if (ec) return std::unexpected(CommandError{"BASE_IO", target.string() + ": " + ec.message()});
  }
  // Copied before the reset: it restores the record if the save fails and names the cleared base
  // in the history afterwards.
  const BaseRef previous = *project.file.base;
  project.file.base.reset();
  if (auto w = save_project_file(project); !w) {
    project.file.base = previous;
    std::error_code ignored;
    if (had_folder) stdfs::rename(aside, target, ignored);
    return std::unexpected(CommandError{"BASE_IO", w.error().message()});
  }
  if (had_folder) {
    std::error_code ignored;
    stdfs::remove_all(aside, ignored);  // a link set aside goes, not what it leads to
  }
  (void)append_history(project, "base.clear", {{"base", json::Value(previous.id + "@" + previous.version)}});
  return {};
}

CommandResult<std::optional<base::BaseManifest>> load_project_base(const Project& project, const LoadBase& load) {
  // Without a recorded base the loader is not called, even if a `base` folder is lying there.
  if (!project.file.base) return std::optional<base::BaseManifest>();
  // The loader reads below the folder it is given; a link in its place would
  // hand it a folder outside the project.
  auto entry = platform::entry_beneath(project.folder, kBaseDir);
  if (entry && entry->kind == platform::EntryKind::symbolic_link) {
    return std::unexpected(to_command_error(link_refused(project.folder, kBaseDir)));
  }
  auto manifest = load(project.base_dir());
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  return std::optional<base::BaseManifest>(std::move(*manifest));
}

}  // namespace tw::core::project
