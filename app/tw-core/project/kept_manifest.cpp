/*
 * Looks on disk for what a lost manifest could be rebuilt from. missing_manifest_error joins the
 * other functions: it first makes sure nothing stands at the manifest's path, then looks for a
 * kept bad copy and a readable snapshot, and words its answer by which it found. No state is kept
 * between calls.
 */
#include "tw-core/project/kept_manifest.hpp"

#include <fmt/format.h>

#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"

namespace tw::core::project {


std::filesystem::path kept_manifest_name(unsigned n) {
  const std::string base = std::filesystem::path(kManifestRel).string() + ".bad";
  return n == 1 ? std::filesystem::path(base) : std::filesystem::path(base + "-" + std::to_string(n));
}

std::optional<std::filesystem::path> newest_kept_manifest(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> newest;
  for (unsigned n = 1; n <= kMaxKeptManifests; ++n) {
    auto entry = platform::entry_beneath(folder, kept_manifest_name(n));
    // The first free number ends the scan, as does a failed lookup: with .bad and .bad-3 but no
    // .bad-2, the answer is .bad. A link or folder at a number is passed over without ending it.
    if (!entry || entry->kind == platform::EntryKind::none) break;
    if (entry->kind == platform::EntryKind::file) newest = kept_manifest_name(n);
  }
  return newest;
}

bool manifest_is_missing(const std::filesystem::path& folder) {
  auto entry = platform::entry_beneath(folder, kManifestRel);
  // A failed lookup answers false, so it isn't taken for a missing manifest.
  return entry && entry->kind == platform::EntryKind::none;
}

std::optional<std::pair<std::string, Snapshot>> newest_readable_snapshot(const std::filesystem::path& folder) {
  auto infos = list_snapshots_in(folder / kSnapshotsDir);
  if (!infos) return std::nullopt;
  // The first one that reads is returned, so "newest" rests on the order list_snapshots_in gives.
  for (const SnapshotInfo& info : *infos) {
    auto snapshot = read_json_document<Snapshot>(ProjectPath{folder, std::filesystem::path(kSnapshotsDir) / info.file});
    if (snapshot) return std::pair{info.file, std::move(*snapshot)};
  }
  return std::nullopt;
}

std::optional<CoreError> missing_manifest_error(const std::filesystem::path& folder) {
  if (!manifest_is_missing(folder)) return std::nullopt;
  const bool kept = newest_kept_manifest(folder).has_value();
  const bool snapshot = newest_readable_snapshot(folder).has_value();
  if (!kept && !snapshot) return std::nullopt;
  const std::string path = (folder / kManifestRel).string();
  // A snapshot outranks a bad copy: with both there, the message speaks of the snapshot.
  if (snapshot) {
    return CoreError::project_manifest_missing(fmt::format(
        "{} is missing; recovering the project brings its staged edits back from the newest snapshot and the "
        "history after it", path));
  }
  return CoreError::project_manifest_missing(
      fmt::format("{} is missing; recovering the project rebuilds its staged edits from the history, as far as "
                  "edits/objects still holds them",
                  path));
}

}  // namespace tw::core::project
