#include "tw-core/project/snapshots.hpp"

#include <algorithm>
#include <tuple>

#include "tw-core/disc/image.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/ids.hpp"
#include "tw-core/project/project.hpp"

namespace tw::core::project {
namespace {

struct Listed {
  std::string name;
  ProjectPath path;
};

// The folder's *.json files in the order it lists them.
Result<std::vector<Listed>> list_json_files(const ProjectPath& dir) {
  auto names = platform::list_folder_beneath(dir.root, dir.rel);
  if (!names) return std::unexpected(read_error(dir, names.error()));
  std::vector<Listed> out;
  for (auto& name : *names) {
    if (std::filesystem::path(name).extension() == ".json") {
      ProjectPath path = dir / name;
      out.push_back({std::move(name), std::move(path)});
    }
  }
  return out;
}

// A snapshot as listed, with when its id says it was taken.
struct SnapshotListing {
  SnapshotInfo info;
  std::uint64_t taken_ns = 0;
};

std::optional<SnapshotListing> read_info(const Listed& file) {
  auto text = read_file_text(file.path);
  if (!text) return std::nullopt;
  auto snapshot = json::from_text<Snapshot>(*text);
  if (!snapshot) return std::nullopt;
  const std::uint64_t taken = id_time_ns(snapshot->id).value_or(0);
  return SnapshotListing{SnapshotInfo{file.name, std::move(snapshot->name), std::move(snapshot->kind),
                              std::move(snapshot->created), snapshot->manifest_rev},
                 taken};
}

// Newest first by what is certain: the manifest revision a snapshot holds
// (revisions only grow), then the nanoseconds in its id (`created` counts
// whole seconds, and two snapshots often share one), then `created`, then
// the file name, so the folder's listing order never decides.
std::vector<SnapshotInfo> snapshots_newest_first(std::vector<SnapshotListing> listed) {
  std::sort(listed.begin(), listed.end(), [](const SnapshotListing& a, const SnapshotListing& b) {
    return std::tie(a.info.manifest_rev, a.taken_ns, a.info.created, a.info.file) >
           std::tie(b.info.manifest_rev, b.taken_ns, b.info.created, b.info.file);
  });
  std::vector<SnapshotInfo> out;
  out.reserve(listed.size());
  for (SnapshotListing& l : listed) out.push_back(std::move(l.info));
  return out;
}

struct Stamp {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
};

// The entry itself, never what a link there points at.
std::optional<Stamp> stamp_of(const ProjectPath& path) {
  auto entry = platform::entry_beneath(path.root, path.rel);
  if (!entry || entry->kind == platform::EntryKind::none) return std::nullopt;
  return Stamp{entry->size, entry->modified_ns};
}

// The snapshot's file name, made unique in the folder: two snapshots of one
// name taken within one second would otherwise share a file and the second
// would replace the first. The open project's lock keeps other editors from
// writing here, so looking first is enough.
std::string unused_snapshot_file(const ProjectPath& dir, std::string_view created, std::string_view name) {
  const std::string first = snapshot_file_name(created, name);
  const std::string stem = first.substr(0, first.size() - std::string_view(".json").size());
  std::string file = first;
  for (unsigned n = 2; stamp_of(dir / file).has_value(); ++n) {
    file = stem + (stem.ends_with('-') ? "" : "-") + std::to_string(n) + ".json";
  }
  return file;
}

}  // namespace

Result<SnapshotInfo> create_snapshot(Project& project, std::string_view name, std::string_view kind) {
  Snapshot snapshot;
  snapshot.created = disc::now_utc_iso8601();
  snapshot.id = make_id();
  snapshot.name = std::string(name);
  snapshot.kind = std::string(kind);
  snapshot.manifest_rev = project.manifest.rev;
  snapshot.manifest = project.manifest;
  const ProjectPath dir = project.in_folder(kSnapshotsDir);
  const std::string file = unused_snapshot_file(dir, snapshot.created, snapshot.name);
  const ProjectPath path = dir / file;
  if (auto w = write_json_document(path, snapshot); !w) return std::unexpected(std::move(w.error()));
  SnapshotInfo info{file, snapshot.name, snapshot.kind, snapshot.created, snapshot.manifest_rev};
  if (auto stamp = stamp_of(path)) {
    project.snapshot_cache.insert_or_assign(
        file, SnapshotCacheEntry{stamp->size, stamp->mtime, info, id_time_ns(snapshot.id).value_or(0)});
  }
  HistoryFields fields;
  fields.emplace("id", json::Value(snapshot.id));
  fields.emplace("name", json::Value(snapshot.name));
  fields.emplace("snapshotKind", json::Value(snapshot.kind));
  if (auto h = append_history(project, "snapshot.created", fields); !h) return std::unexpected(std::move(h.error()));
  return info;
}

Result<std::vector<SnapshotInfo>> list_snapshots_in(const std::filesystem::path& snapshots_dir) {
  auto files = list_json_files(file_in_folder(snapshots_dir));
  if (!files) return std::unexpected(std::move(files.error()));
  std::vector<SnapshotListing> listed;
  for (const auto& file : *files) {
    if (auto info = read_info(file)) listed.push_back(std::move(*info));
  }
  return snapshots_newest_first(std::move(listed));
}

Result<std::vector<SnapshotInfo>> list_snapshots(Project& project) {
  auto files = list_json_files(project.in_folder(kSnapshotsDir));
  if (!files) return std::unexpected(std::move(files.error()));
  std::map<std::string, SnapshotCacheEntry> seen;
  std::vector<SnapshotListing> listed;
  for (const auto& file : *files) {
    const auto stamp = stamp_of(file.path);
    std::optional<SnapshotListing> info;
    auto cached = project.snapshot_cache.find(file.name);
    if (stamp && cached != project.snapshot_cache.end() && cached->second.size == stamp->size &&
        cached->second.mtime == stamp->mtime) {
      if (cached->second.info) info = SnapshotListing{*cached->second.info, cached->second.taken_ns};
    } else {
      info = read_info(file);
    }
    if (stamp) {
      seen.insert_or_assign(file.name, SnapshotCacheEntry{stamp->size, stamp->mtime,
                                                          info ? std::optional(info->info) : std::nullopt,
                                                          info ? info->taken_ns : 0});
    }
    if (info) listed.push_back(std::move(*info));
  }
  // Files gone from the folder leave the cache.
  project.snapshot_cache = std::move(seen);
  return snapshots_newest_first(std::move(listed));
}

}  // namespace tw::core::project
