#include "tw-core/project/manifest_recovery.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"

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

// What the history says happened to the manifest after a snapshot: every
// later staging whose line names its entry, and whose object is in the store
// and hashes right, is done again in the order of the lines; a recovery
// logged since starts again from the snapshot it used.
struct HistoryReplay {
  std::uint64_t max_rev = 0;             // the highest revision any line names
  std::vector<std::string> brought_back; // files the lines put back as they last were staged, each once
  std::vector<std::string> lost;         // files staged later whose bytes can't be put back, each once
};

struct ManifestReplayState {
  Manifest manifest;
  std::vector<std::string> order;            // the files the replay touched, in the order last touched
  std::map<std::string, bool> brought_back;  // by file: true when its last staging was put back
};

void touch_replayed(ManifestReplayState& state, const std::string& key, bool back) {
  std::erase(state.order, key);
  state.order.push_back(key);
  state.brought_back.insert_or_assign(key, back);
}

std::optional<std::uint64_t> history_event_rev(const HistoryEvent& event) {
  const auto rev = event.fields.find("rev");
  return rev == event.fields.end() ? std::nullopt : rev->second.as_u64();
}

struct ManifestReplay {
  fsys::path folder;
  ProjectPath objects;
  std::vector<HistoryEvent> oldest_first;
  std::map<std::string, bool> whole;  // by digest: the object reads and hashes right

  bool object_is_whole(const BlobRef& current) {
    auto known = whole.find(current.sha256);
    if (known == whole.end()) {
      auto bytes = read_blob(objects, current.sha256);
      known = whole.emplace(current.sha256, bytes && bytes->size() == current.bytes).first;
    }
    return known->second;
  }

  // The lines before `end` applied to `state`, the manifest at revision `since`.
  void run(std::size_t end, std::uint64_t since, ManifestReplayState& state) {
    std::size_t begin = 0;
    // A later recovery made the manifest again, from its own snapshot and the
    // lines before it: the last one in range is where this replay starts.
    for (std::size_t i = end; i-- > 0;) {
      const HistoryEvent& event = oldest_first[i];
      if (event.kind != kHistoryRecovered || history_event_rev(event).value_or(0) <= since) continue;
      const auto from = event.fields.find("snapshot");
      const std::string* file = from == event.fields.end() ? nullptr : from->second.as_string();
      std::optional<Snapshot> snapshot;
      if (file) {
        if (auto read = read_json_document<Snapshot>(ProjectPath{folder, fsys::path(kSnapshotsDir) / *file})) {
          snapshot = std::move(*read);
        }
      }
      ManifestReplayState again;
      again.manifest = snapshot ? snapshot->manifest : Manifest{};
      run(i, snapshot ? snapshot->manifest_rev : 0, again);
      state = std::move(again);
      begin = i + 1;
      break;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const HistoryEvent& event = oldest_first[i];
      if (event.kind != kHistoryAutosave || history_event_rev(event).value_or(0) <= since) continue;
      const auto line = read_own_fields<AutosaveFields>(event);
      if (!line) continue;
      for (const std::string& key : line->assets) {
        const ManifestEntry* entry = nullptr;
        bool named = false;
        if (line->entries) {
          if (auto it = line->entries->find(key); it != line->entries->end()) {
            named = true;
            if (it->second) entry = &*it->second;
          }
        }
        if (!named) {
          touch_replayed(state, key, false);  // a line from before entries were kept
        } else if (!entry) {
          state.manifest.entries.erase(key);
          touch_replayed(state, key, true);
        } else if (object_is_whole(entry->current)) {
          state.manifest.entries.insert_or_assign(key, *entry);
          touch_replayed(state, key, true);
        } else {
          touch_replayed(state, key, false);
        }
      }
    }
  }
};

HistoryReplay replay_after_snapshot(const fsys::path& folder, Manifest& manifest, std::uint64_t since) {
  const HistoryTail tail = read_history_file(folder / kHistoryName, std::numeric_limits<std::size_t>::max());
  ManifestReplay replay{folder, ProjectPath{folder, fsys::path(kObjectsRel)},
                std::vector<HistoryEvent>(tail.events.rbegin(), tail.events.rend()), {}};
  HistoryReplay out;
  for (const HistoryEvent& event : replay.oldest_first) {
    out.max_rev = std::max(out.max_rev, history_event_rev(event).value_or(0));
  }
  ManifestReplayState state;
  state.manifest = std::move(manifest);
  replay.run(replay.oldest_first.size(), since, state);
  manifest = std::move(state.manifest);
  for (const std::string& key : state.order) (state.brought_back.at(key) ? out.brought_back : out.lost).push_back(key);
  return out;
}

// The names a bad manifest is kept under: edits/manifest.json.bad, then
// .bad-2, .bad-3, ...
fsys::path recovery_bad_name(unsigned n) {
  const std::string base = fsys::path(kManifestRel).string() + ".bad";
  return n == 1 ? fsys::path(base) : fsys::path(base + "-" + std::to_string(n));
}
constexpr unsigned kMaxRecoveryBadNames = 999;

// Where the bad bytes go: a kept copy holding them already (a recovery
// stopped before its manifest landed), else the first free name.
struct RecoveryBadPlace {
  fsys::path rel;
  bool kept = false;
};
std::optional<RecoveryBadPlace> recovery_bad_place(const fsys::path& folder, const Bytes& bad) {
  for (unsigned n = 1; n <= kMaxRecoveryBadNames; ++n) {
    const fsys::path rel = recovery_bad_name(n);
    auto entry = platform::entry_beneath(folder, rel);
    if (!entry) continue;
    if (entry->kind == platform::EntryKind::none) return RecoveryBadPlace{rel, false};
    if (entry->kind != platform::EntryKind::file || entry->size != bad.size()) continue;
    if (auto bytes = read_file_bytes(ProjectPath{folder, rel}); bytes && *bytes == bad) return RecoveryBadPlace{rel, true};
  }
  return std::nullopt;
}

// The last kept bad copy (the newest), or none.
std::optional<fsys::path> newest_kept_bad_manifest(const fsys::path& folder) {
  std::optional<fsys::path> newest;
  for (unsigned n = 1; n <= kMaxRecoveryBadNames; ++n) {
    auto entry = platform::entry_beneath(folder, recovery_bad_name(n));
    if (!entry || entry->kind == platform::EntryKind::none) break;
    if (entry->kind == platform::EntryKind::file) newest = recovery_bad_name(n);
  }
  return newest;
}

bool manifest_is_missing(const fsys::path& folder) {
  auto entry = platform::entry_beneath(folder, kManifestRel);
  return entry && entry->kind == platform::EntryKind::none;
}

std::string recovery_sentence(const ManifestRecovery& r, const std::optional<Snapshot>& from) {
  std::string text;
  if (!r.was_missing) {
    text = fmt::format("The list of staged edits ({}) could not be read; it was kept as {}. ", kManifestRel,
                       r.bad_file);
  } else if (!r.bad_file.empty()) {
    text = fmt::format("The list of staged edits ({}) was missing; the copy that could not be read is kept as {}. ",
                       kManifestRel, r.bad_file);
  } else {
    text = fmt::format("The list of staged edits ({}) was missing. ", kManifestRel);
  }
  const auto files = [](const std::vector<std::string>& ids) {
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
    return list;
  };
  const std::string_view after = from ? "that snapshot" : "the project was created";
  if (from) {
    text += fmt::format("The staged edits were restored from the snapshot \"{}\" of {}.", from->name, from->created);
  } else if (!r.brought_back.empty()) {
    text += "No snapshot could be read, so the staged edits were rebuilt from the history.";
  } else {
    text += "No snapshot could be read, so the project now has no staged edits; the staged contents are still "
            "in edits/objects.";
  }
  if (!r.brought_back.empty()) {
    text += fmt::format(" {} staged after {} and came back from the history: {}.",
                        r.brought_back.size() == 1 ? "This file was" : "These files were", after,
                        files(r.brought_back));
  }
  if (!r.not_restored.empty()) {
    text += fmt::format(" {} staged after {} and must be staged again: {}.",
                        r.not_restored.size() == 1 ? "This file was" : "These files were", after,
                        files(r.not_restored));
  }
  return text;
}

// Writes the recovered manifest over the bad one (or where it is missing),
// the bad bytes first kept, flushed, under `bad` unless already there.
Result<void> write_recovery(const fsys::path& folder, const Manifest& manifest, const std::optional<Bytes>& bad_bytes,
                            const std::optional<RecoveryBadPlace>& bad, const StagingWatch& watch) {
  const auto step = [&watch](DiskStep::Kind kind, std::vector<fsys::path> paths) {
    if (watch) watch(DiskStep{kind, std::move(paths)});
  };
  const ProjectPath manifest_file{folder, fsys::path(kManifestRel)};
  const fsys::path edits_rel = manifest_file.rel.parent_path();
  const auto failed = [&](const ProjectPath& file, const std::error_code& error) {
    return std::unexpected(CoreError::io_write(file.named(), error));
  };
  auto edits = platform::HeldFolder::open(folder, edits_rel, true);
  if (!edits) return failed(manifest_file, edits.error());
  platform::FlushBatch flush;
  std::vector<fsys::path> flushed;
  std::optional<platform::PendingFile> bad_copy;
  fsys::path bad_temp;
  if (bad_bytes && bad && !bad->kept) {
    const ProjectPath bad_file{folder, bad->rel};
    const std::string name = bad->rel.filename().string();
    bad_temp = edits_rel / disc::atomic_temp_path(name, disc::atomic_temp_stamp());
    auto written = platform::PendingFile::write(*edits, name, bad_temp.filename().native(), *bad_bytes);
    if (!written) return failed(bad_file, written.error());
    step(DiskStep::Kind::write, {bad_temp});
    if (auto a = flush.add(*written); !a) return failed(bad_file, a.error());
    flushed.push_back(bad_temp);
    bad_copy.emplace(std::move(*written));
  }
  const std::string text = json::to_document(manifest);
  const std::string name = manifest_file.rel.filename().string();
  const fsys::path temp = edits_rel / disc::atomic_temp_path(name, disc::atomic_temp_stamp());
  auto pending = platform::PendingFile::write(
      *edits, name, temp.filename().native(), ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!pending) return failed(manifest_file, pending.error());
  step(DiskStep::Kind::write, {temp});
  if (auto a = flush.add(*pending); !a) return failed(manifest_file, a.error());
  flushed.push_back(temp);
  if (auto f = flush.run(); !f) return failed(manifest_file, f.error());
  step(DiskStep::Kind::flush, std::move(flushed));
  const auto flush_edits = [&]() -> std::expected<void, std::error_code> {
    platform::FlushBatch folder_flush;
    if (auto a = folder_flush.add(*edits); !a) return a;
    return folder_flush.run();
  };
  // The kept copy's name is on the disk before the bad file is replaced.
  if (bad_copy) {
    const ProjectPath bad_file{folder, bad->rel};
    if (auto r = bad_copy->put_in_place(); !r) return failed(bad_file, r.error());
    step(DiskStep::Kind::rename, {bad_temp, bad->rel});
    if (auto f = flush_edits(); !f) return failed(bad_file, f.error());
    step(DiskStep::Kind::flush, {edits_rel});
  }
  if (auto r = pending->put_in_place(); !r) return failed(manifest_file, r.error());
  step(DiskStep::Kind::rename, {temp, manifest_file.rel});
  if (auto f = flush_edits(); !f) return failed(manifest_file, f.error());
  step(DiskStep::Kind::flush, {edits_rel});
  return {};
}

}  // namespace

std::optional<CoreError> missing_manifest_error(const fsys::path& folder) {
  if (!manifest_is_missing(folder)) return std::nullopt;
  const bool kept = newest_kept_bad_manifest(folder).has_value();
  const bool snapshot = newest_readable_snapshot(folder).has_value();
  if (!kept && !snapshot) return std::nullopt;
  const std::string path = (folder / kManifestRel).string();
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

Result<std::optional<ManifestRecovery>> recover_manifest(const fsys::path& folder, const StagingWatch& watch) {
  const ProjectPath manifest_path{folder, fsys::path(kManifestRel)};
  ManifestRecovery recovery;
  std::optional<Bytes> bad_bytes;
  std::optional<RecoveryBadPlace> bad;
  if (manifest_is_missing(folder)) {
    if (!missing_manifest_error(folder)) {
      // Nothing to rebuild it from: the read's own error.
      auto read = read_json_document<Manifest>(manifest_path);
      if (!read) return std::unexpected(std::move(read.error()));
      return std::optional<ManifestRecovery>();
    }
    recovery.was_missing = true;
    if (auto kept = newest_kept_bad_manifest(folder)) recovery.bad_file = kept->generic_string();
  } else {
    auto current = read_json_document<Manifest>(manifest_path);
    if (current) return std::optional<ManifestRecovery>();
    if (current.error().kind() != CoreErrorKind::ProjectBadFile) return std::unexpected(std::move(current.error()));
    auto bytes = read_file_bytes(manifest_path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    bad_bytes = std::move(*bytes);
    bad = recovery_bad_place(folder, *bad_bytes);
    if (!bad) return std::unexpected(CoreError::io(folder / kManifestRel, "no free name to keep the bad file"));
    recovery.bad_file = bad->rel.generic_string();
  }

  std::optional<Snapshot> from;
  Manifest manifest;
  manifest.schema = 1;
  if (auto snapshot = newest_readable_snapshot(folder)) {
    recovery.snapshot = snapshot->first;
    from = std::move(snapshot->second);
    manifest = from->manifest;
  }
  const HistoryReplay history = replay_after_snapshot(folder, manifest, from ? from->manifest_rev : 0);
  recovery.brought_back = history.brought_back;
  recovery.not_restored = history.lost;
  // Past every revision seen, so no later staging repeats a number.
  manifest.rev = std::max({manifest.rev, from ? from->manifest_rev : 0, history.max_rev}) + 1;
  manifest.updated = disc::now_utc_iso8601();
  recovery.rev = manifest.rev;

  if (auto w = write_recovery(folder, manifest, bad_bytes, bad, watch); !w) return std::unexpected(std::move(w.error()));

  HistoryFields fields;
  fields.emplace("rev", json::Value(manifest.rev));
  fields.emplace("bad", recovery.bad_file.empty() ? json::Value() : json::Value(recovery.bad_file));
  fields.emplace("snapshot", recovery.snapshot ? json::Value(*recovery.snapshot) : json::Value());
  if (append_history_to(folder / kHistoryName, kHistoryRecovered, fields)) {
    if (watch) watch(DiskStep{DiskStep::Kind::durable, {fsys::path(kHistoryName)}});
  }

  recovery.message = recovery_sentence(recovery, from);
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
  auto recovery = recover_manifest(folder);
  if (!recovery) return std::unexpected(std::move(recovery.error()));
  auto project = open_project_for_editing(folder, std::move(held));
  if (!project) return std::unexpected(std::move(project.error()));
  return RecoveredProject{std::move(*project), std::move(*recovery)};
}

}  // namespace tw::core::project
