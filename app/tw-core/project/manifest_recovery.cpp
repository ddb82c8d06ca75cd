#include "tw-core/project/manifest_recovery.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"

namespace tw::core::project {

namespace {

namespace fsys = std::filesystem;

// The newest snapshot whose file reads whole, with its file name.
std::optional<std::pair<std::string, Snapshot>> newest_readable_snapshot(const fsys::path& folder) {
  auto infos = list_snapshots_in(folder / kSnapshotsDir);
  if (!infos) return std::nullopt;
  for (const SnapshotInfo& info : *infos) {
    auto snapshot = read_json_document<Snapshot>(ProjectPath{folder, fsys::path(kSnapshotsDir) / info.file});
    if (snapshot) return std::pair{info.file, std::move(*snapshot)};
  }
  return std::nullopt;
}

// The highest revision the history names, and the files staged after `since`
// (in the order they were last staged, each once).
struct HistoryView {
  std::uint64_t max_rev = 0;
  std::vector<std::string> staged_after;
};

HistoryView read_history_view(const fsys::path& folder, std::uint64_t since) {
  HistoryView view;
  const HistoryTail tail = read_history_file(folder / kHistoryName, std::numeric_limits<std::size_t>::max());
  std::set<std::string> seen;
  for (const HistoryEvent& event : tail.events) {  // newest first
    const auto rev_field = event.fields.find("rev");
    if (rev_field == event.fields.end()) continue;
    const auto rev = rev_field->second.as_u64();
    if (!rev) continue;
    view.max_rev = std::max(view.max_rev, *rev);
    if (*rev <= since) continue;
    const auto assets = event.fields.find("assets");
    if (assets == event.fields.end() || !assets->second.as_array()) continue;
    for (const json::Value& asset : *assets->second.as_array()) {
      if (const std::string* id = asset.as_string(); id && seen.insert(*id).second) view.staged_after.push_back(*id);
    }
  }
  return view;
}

// edits/manifest.json.bad, or the first free .bad-N.
std::optional<fsys::path> free_bad_name(const fsys::path& folder) {
  const fsys::path base = fsys::path(kManifestRel).string() + ".bad";
  for (unsigned n = 1; n < 1000; ++n) {
    const fsys::path rel = n == 1 ? base : fsys::path(base.string() + "-" + std::to_string(n));
    auto entry = platform::entry_beneath(folder, rel);
    if (entry && entry->kind == platform::EntryKind::none) return rel;
  }
  return std::nullopt;
}

std::string sentence(const ManifestRecovery& r, const std::optional<Snapshot>& from) {
  std::string text = fmt::format("The list of staged edits ({}) could not be read; it was kept as {}. ",
                                 kManifestRel, r.bad_file);
  if (from) {
    text += fmt::format("The staged edits were restored from the snapshot \"{}\" of {}.", from->name, from->created);
  } else {
    text += "No snapshot could be read, so the project now has no staged edits; the staged contents are still "
            "in edits/objects.";
  }
  if (!r.not_restored.empty()) {
    std::string list;
    for (const auto& id : r.not_restored) list += (list.empty() ? "" : ", ") + id;
    text += fmt::format(" {} staged after {} and must be staged again: {}.",
                        r.not_restored.size() == 1 ? "This file was" : "These files were",
                        from ? "that snapshot" : "the project was created", list);
  }
  return text;
}

}  // namespace

Result<std::optional<ManifestRecovery>> recover_bad_manifest(const fsys::path& folder) {
  const ProjectPath manifest_path{folder, fsys::path(kManifestRel)};
  auto current = read_json_document<Manifest>(manifest_path);
  if (current) return std::optional<ManifestRecovery>();
  if (current.error().kind() != CoreErrorKind::ProjectBadFile) return std::unexpected(std::move(current.error()));

  ManifestRecovery recovery;
  auto bad = free_bad_name(folder);
  if (!bad) return std::unexpected(CoreError::io(folder / kManifestRel, "no free name to keep the bad file"));
  recovery.bad_file = bad->generic_string();

  std::optional<Snapshot> from;
  Manifest manifest;
  manifest.schema = 1;
  if (auto snapshot = newest_readable_snapshot(folder)) {
    recovery.snapshot = snapshot->first;
    from = std::move(snapshot->second);
    manifest = from->manifest;
  }
  const HistoryView history = read_history_view(folder, from ? from->manifest_rev : 0);
  recovery.not_restored = history.staged_after;
  // Past every revision seen, so no later staging repeats a number.
  manifest.rev = std::max({manifest.rev, from ? from->manifest_rev : 0, history.max_rev}) + 1;
  manifest.updated = disc::now_utc_iso8601();
  recovery.rev = manifest.rev;

  // The bad file goes aside first (never overwritten), then the recovered
  // manifest takes its name.
  if (auto moved = platform::rename_no_replace(folder / kManifestRel, folder / *bad); !moved) {
    return std::unexpected(CoreError::io_write(folder / *bad, moved.error()));
  }
  if (auto w = write_json_document(manifest_path, manifest); !w) return std::unexpected(std::move(w.error()));

  HistoryFields fields;
  fields.emplace("rev", json::Value(manifest.rev));
  fields.emplace("bad", json::Value(recovery.bad_file));
  fields.emplace("snapshot", recovery.snapshot ? json::Value(*recovery.snapshot) : json::Value());
  (void)append_history_to(folder / kHistoryName, "manifest.recovered", fields);

  recovery.message = sentence(recovery, from);
  return std::optional<ManifestRecovery>(std::move(recovery));
}

Result<RecoveredProject> open_project_recovering(const fsys::path& folder, ProjectLock held) {
  const bool fresh = !held;
  const auto before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  if (fresh) {
    auto lock = lock_project_folder(folder);
    if (!lock) return std::unexpected(std::move(lock.error()));
    held = std::move(*lock);
  }
  // A folder that isn't a project is refused before anything is moved.
  if (auto file = read_json_document<ProjectFile>(ProjectPath{folder, kProjectJson}); !file) {
    return std::unexpected(std::move(file.error()));
  }
  if (fresh) (void)clear_leftovers(folder, before);
  auto recovery = recover_bad_manifest(folder);
  if (!recovery) return std::unexpected(std::move(recovery.error()));
  auto project = open_project_for_editing(folder, std::move(held));
  if (!project) return std::unexpected(std::move(project.error()));
  return RecoveredProject{std::move(*project), std::move(*recovery)};
}

}  // namespace tw::core::project
