#include "tw-core/project/manifest_recovery.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/error/words.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/kept_manifest.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/release_files.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {

namespace {

namespace fsys = std::filesystem;

// One staging of a file as the history (or a snapshot) tells it.
struct ReplayedStaging {
  enum class Kind : std::uint8_t {
    bytes,      // `entry`, whose object is to be checked
    disc_copy,  // the file went back to the disc's bytes (or had no staging)
    unknown,    // a line from before entries were kept: its bytes aren't known
  };
  Kind kind = Kind::disc_copy;
  ManifestEntry entry;
};

// What the history says happened to the manifest after a snapshot: each
// file's stagings in the order of the lines, nothing read from the store
// yet; a recovery logged since starts again from the snapshot it used.
struct ManifestReplayState {
  Manifest base;  // the snapshot's manifest (empty without one)
  // By file, oldest first: the stagings lines before the base named (the
  // fallbacks behind the base's own), and those after it.
  std::map<std::string, std::vector<ReplayedStaging>> before;
  std::map<std::string, std::vector<ReplayedStaging>> after;
  std::vector<std::string> order;     // the files lines after the base touched, in the order last touched
  std::vector<std::string> left_out;  // names lines give that are no files of the disc, each once
  // Ids of a later recovery's snapshot that are no files of the disc.
  std::vector<std::string> left_out_entries;
};

std::optional<std::uint64_t> history_event_rev(const HistoryEvent& event) {
  const auto rev = event.fields.find("rev");
  return rev == event.fields.end() ? std::nullopt : rev->second.as_u64();
}

// Every staging of `key` the state knows, oldest first: the lines before the
// base, the base's own, then the later lines.
std::vector<ReplayedStaging> replayed_chain(const ManifestReplayState& state, const std::string& key) {
  std::vector<ReplayedStaging> chain;
  if (auto it = state.before.find(key); it != state.before.end()) chain = it->second;
  if (auto it = state.base.entries.find(key); it != state.base.entries.end()) {
    chain.push_back({ReplayedStaging::Kind::bytes, it->second});
  } else {
    chain.push_back({ReplayedStaging::Kind::disc_copy, {}});
  }
  if (auto it = state.after.find(key); it != state.after.end()) chain.insert(chain.end(), it->second.begin(), it->second.end());
  return chain;
}

struct ManifestReplay {
  fsys::path folder;
  ProjectPath objects;
  std::vector<HistoryEvent> oldest_first;
  ReleaseFiles files;
  std::map<std::string, bool> whole;  // by digest: the object reads and hashes right

  bool object_is_whole(const BlobRef& current) {
    auto known = whole.find(current.sha256);
    if (known == whole.end()) {
      auto bytes = read_blob(objects, current.sha256);
      known = whole.emplace(current.sha256, bytes && bytes->size() == current.bytes).first;
    }
    return known->second;
  }

  bool names_disc_file(std::string_view id) const { return files.names_file(id); }

  // The file ids of a line's staging that aren't the disc's: its key, or an
  // id of its alias group.
  std::vector<std::string> foreign_ids(const std::string& key, const ManifestEntry* entry) const {
    std::vector<std::string> out;
    if (!names_disc_file(key)) out.push_back(key);
    if (entry) {
      for (const std::string& id : entry->alias_group) {
        if (!names_disc_file(id) && std::ranges::find(out, id) == out.end()) out.push_back(id);
      }
    }
    return out;
  }

  // The lines before `end` replayed over `state`, its base the manifest at
  // revision `since`.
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
      again.base = snapshot ? snapshot->manifest : Manifest{};
      leave_out_foreign_ids(again.base, files, again.left_out_entries);
      run(i, snapshot ? snapshot->manifest_rev : 0, again);
      state = std::move(again);
      begin = i + 1;
      break;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const HistoryEvent& event = oldest_first[i];
      if (event.kind != kHistoryAutosave) continue;
      // Lines before the base are only fallbacks, and only ahead of every later line.
      const bool later = history_event_rev(event).value_or(0) > since;
      if (!later && begin > 0) continue;
      const auto line = read_own_fields<AutosaveFields>(event);
      if (!line) continue;
      for (const std::string& key : line->assets) {
        ReplayedStaging staging{ReplayedStaging::Kind::unknown, {}};
        if (line->entries) {
          if (auto it = line->entries->find(key); it != line->entries->end()) {
            staging = it->second ? ReplayedStaging{ReplayedStaging::Kind::bytes, *it->second}
                                 : ReplayedStaging{ReplayedStaging::Kind::disc_copy, {}};
          }
        }
        const auto foreign = foreign_ids(key, staging.kind == ReplayedStaging::Kind::bytes ? &staging.entry : nullptr);
        if (!foreign.empty()) {
          if (later) {
            for (const std::string& id : foreign) note_left_out(state.left_out, id);
          }
          continue;
        }
        if (!later) {
          state.before[key].push_back(std::move(staging));
          continue;
        }
        state.after[key].push_back(std::move(staging));
        std::erase(state.order, key);
        state.order.push_back(key);
      }
    }
  }

  // Of the stagings, newest first, the first that can stand: one whose
  // object is whole, or the disc's bytes; the disc's bytes when none can.
  // `newest`: it was the last one.
  struct Settled {
    std::optional<ManifestEntry> entry;
    bool newest = false;
  };
  Settled settle(const std::vector<ReplayedStaging>& chain) {
    for (std::size_t i = chain.size(); i-- > 0;) {
      const ReplayedStaging& staging = chain[i];
      const bool newest = i + 1 == chain.size();
      if (staging.kind == ReplayedStaging::Kind::disc_copy) return {std::nullopt, newest};
      if (staging.kind == ReplayedStaging::Kind::bytes && object_is_whole(staging.entry.current)) {
        return {staging.entry, newest};
      }
    }
    return {std::nullopt, false};
  }
};

// What the replay made of the manifest.
struct HistoryReplay {
  std::uint64_t max_rev = 0;                 // the highest revision any line names
  std::vector<std::string> brought_back;     // files the lines put back as they last were staged, each once
  std::vector<FileNotRestored> not_restored;
  std::vector<std::string> left_out;
  std::vector<std::string> left_out_entries;
};

void note_settled(HistoryReplay& out, Manifest& manifest, const std::string& key, const ManifestReplay::Settled& settled,
                  bool touched) {
  if (settled.entry) {
    manifest.entries.insert_or_assign(key, *settled.entry);
  } else {
    manifest.entries.erase(key);
  }
  if (settled.newest) {
    if (touched) out.brought_back.push_back(key);
  } else {
    out.not_restored.push_back(
        {key, settled.entry ? FileHoldsNow::earlier_staging : FileHoldsNow::disc_copy});
  }
}

ManifestReplay manifest_replay_for(const fsys::path& folder, const ProjectFile& file) {
  const HistoryTail tail = read_history_file(folder / kHistoryName, std::numeric_limits<std::size_t>::max());
  ManifestReplay replay{folder, ProjectPath{folder, fsys::path(kObjectsRel)},
                        std::vector<HistoryEvent>(tail.events.rbegin(), tail.events.rend()),
                        ReleaseFiles::of(file), {}};
  return replay;
}

std::uint64_t highest_history_rev(const ManifestReplay& replay) {
  std::uint64_t max_rev = 0;
  for (const HistoryEvent& event : replay.oldest_first) max_rev = std::max(max_rev, history_event_rev(event).value_or(0));
  return max_rev;
}

// `manifest` (the snapshot's, or empty) brought forward by the history
// after revision `since`, every file's newest staging checked.
HistoryReplay replay_after_snapshot(ManifestReplay& replay, Manifest& manifest, std::uint64_t since) {
  HistoryReplay out;
  out.max_rev = highest_history_rev(replay);
  ManifestReplayState state;
  state.base = std::move(manifest);
  replay.run(replay.oldest_first.size(), since, state);
  manifest = state.base;
  manifest.entries.clear();
  for (const std::string& key : state.order) note_settled(out, manifest, key, replay.settle(replayed_chain(state, key)), true);
  for (const auto& [key, _] : state.base.entries) {
    if (std::ranges::find(state.order, key) != state.order.end()) continue;
    note_settled(out, manifest, key, replay.settle(replayed_chain(state, key)), false);
  }
  out.left_out = std::move(state.left_out);
  out.left_out_entries = std::move(state.left_out_entries);
  return out;
}

// A manifest that reads with `damaged` files whose objects don't: each of
// those takes the newest earlier staging the history has whose object is
// whole, or the disc's bytes; every other entry stays as it is.
HistoryReplay mend_damaged_files(ManifestReplay& replay, Manifest& manifest, const std::vector<std::string>& damaged,
                                 std::optional<Snapshot> from) {
  HistoryReplay out;
  out.max_rev = highest_history_rev(replay);
  ManifestReplayState state;
  state.base = from ? from->manifest : Manifest{};
  replay.run(replay.oldest_first.size(), from ? from->manifest_rev : 0, state);
  for (const std::string& key : damaged) {
    std::vector<ReplayedStaging> chain = replayed_chain(state, key);
    chain.push_back({ReplayedStaging::Kind::bytes, manifest.entries.at(key)});
    note_settled(out, manifest, key, replay.settle(chain), false);
  }
  return out;
}

// Where the bad bytes go: a kept copy holding them already (a recovery
// stopped before its manifest landed), else the first free name.
struct RecoveryBadPlace {
  fsys::path rel;
  bool kept = false;
};
std::optional<RecoveryBadPlace> recovery_bad_place(const fsys::path& folder, const Bytes& bad) {
  for (unsigned n = 1; n <= kMaxKeptManifests; ++n) {
    const fsys::path rel = kept_manifest_name(n);
    auto entry = platform::entry_beneath(folder, rel);
    if (!entry) continue;
    if (entry->kind == platform::EntryKind::none) return RecoveryBadPlace{rel, false};
    if (entry->kind != platform::EntryKind::file || entry->size != bad.size()) continue;
    if (auto bytes = read_file_bytes(ProjectPath{folder, rel}); bytes && *bytes == bad) return RecoveryBadPlace{rel, true};
  }
  return std::nullopt;
}

// "sys/6 keeps an earlier staging; sys/3 and npc/12 read as the disc's copy".
std::string holds_now_clause(const std::vector<FileNotRestored>& files) {
  std::vector<std::string> earlier;
  std::vector<std::string> disc;
  for (const FileNotRestored& f : files) (f.holds == FileHoldsNow::earlier_staging ? earlier : disc).push_back(f.id);
  std::string text;
  if (!earlier.empty()) {
    text += joined_words(earlier, "and") + (earlier.size() == 1 ? " keeps" : " keep") + " an earlier staging";
  }
  if (!disc.empty()) {
    text += (text.empty() ? "" : "; ") + joined_words(disc, "and") + (disc.size() == 1 ? " reads" : " read") +
            " as the disc's copy";
  }
  return text;
}

// "sys/6 keeps an earlier staging. Its later edits must be made again."
std::string made_again_sentence(const std::vector<FileNotRestored>& files) {
  return fmt::format("{}. {} later edits must be made again.", holds_now_clause(files),
                     files.size() == 1 ? "Its" : "Their");
}

// The sentences naming the ids left out, each after a space.
std::string left_out_sentences(const ManifestRecovery& r) {
  std::string text;
  for (const std::string& said :
       {left_out_sentence("the staged edits", r.left_out_entries), left_out_sentence("the history", r.left_out)}) {
    if (!said.empty()) text += " " + said;
  }
  return text;
}

std::string recovery_sentence(const ManifestRecovery& r, const std::optional<Snapshot>& from) {
  const auto files = [](const std::vector<std::string>& ids) {
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
    return list;
  };
  std::string text;
  if (!r.was_missing && r.bad_file.empty()) {
    // The manifest read: only the files named were mended or left out.
    if (r.objects_mended) {
      std::vector<std::string> ids;
      for (const FileNotRestored& f : r.not_restored) ids.push_back(f.id);
      text = fmt::format("The staged bytes of {} were missing or damaged in edits/objects: {}",
                         joined_words(ids, "and"), made_again_sentence(r.not_restored));
    }
    text += left_out_sentences(r);
    return std::string(disc::trim_ascii(text));
  }
  if (!r.was_missing) {
    text = fmt::format("The list of staged edits ({}) could not be read; it was kept as {}. ", kManifestRel,
                       r.bad_file);
  } else if (!r.bad_file.empty()) {
    text = fmt::format("The list of staged edits ({}) was missing; the copy that could not be read is kept as {}. ",
                       kManifestRel, r.bad_file);
  } else {
    text = fmt::format("The list of staged edits ({}) was missing. ", kManifestRel);
  }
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
    text += fmt::format(" {} could not be brought back as last staged: {}",
                        r.not_restored.size() == 1 ? "One file" : "Some files", made_again_sentence(r.not_restored));
  }
  return text + left_out_sentences(r);
}

// The recovery's line, as the history keeps it: what it couldn't bring back
// and the names it left out (as a sentence shows them, so a crafted name of
// any length stays a short line).
RecoveredFields recovered_fields(const ManifestRecovery& r) {
  RecoveredFields fields;
  if (!r.bad_file.empty()) fields.bad = r.bad_file;
  fields.not_restored = r.not_restored;
  for (const auto* ids : {&r.left_out_entries, &r.left_out}) {
    for (const std::string& id : *ids) fields.left_out.push_back(fs::shown_file_id(id));
  }
  fields.rev = r.rev;
  fields.snapshot = r.snapshot;
  return fields;
}

// Writes the recovered manifest over the bad one (or where it is missing),
// the bad bytes first kept, flushed, under `bad` unless already there, and
// the recovery's history line flushed before the manifest takes its place:
// a manifest that stands always has its line. A line that can't be written
// doesn't stop the recovery.
Result<void> write_recovery(const fsys::path& folder, const Manifest& manifest, const std::optional<Bytes>& bad_bytes,
                            const std::optional<RecoveryBadPlace>& bad, const RecoveredFields& line,
                            const StagingWatch& watch) {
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
  // A line whose manifest never lands is harmless: the next recovery starts
  // again from the same snapshot and lines, and an open tells only the line
  // of the manifest it reads.
  if (append_history_durably(ProjectPath{folder, fsys::path(kHistoryName)}, kHistoryRecovered,
                             history_fields_of(json::to_value(line)))) {
    step(DiskStep::Kind::durable, {fsys::path(kHistoryName)});
  }
  if (auto r = pending->put_in_place(); !r) return failed(manifest_file, r.error());
  step(DiskStep::Kind::rename, {temp, manifest_file.rel});
  if (auto f = flush_edits(); !f) return failed(manifest_file, f.error());
  step(DiskStep::Kind::flush, {edits_rel});
  return {};
}

}  // namespace

Result<std::optional<ManifestRecovery>> recover_manifest(const fsys::path& folder, const StagingWatch& watch) {
  const ProjectPath manifest_path{folder, fsys::path(kManifestRel)};
  ManifestRecovery recovery;
  std::optional<Bytes> bad_bytes;
  std::optional<RecoveryBadPlace> bad;
  std::optional<Manifest> readable;
  if (manifest_is_missing(folder)) {
    if (!missing_manifest_error(folder)) {
      // Nothing to rebuild it from: the read's own error.
      auto read = read_json_document<Manifest>(manifest_path);
      if (!read) return std::unexpected(std::move(read.error()));
      return std::optional<ManifestRecovery>();
    }
    recovery.was_missing = true;
    if (auto kept = newest_kept_manifest(folder)) recovery.bad_file = kept->generic_string();
  } else if (auto current = read_json_document<Manifest>(manifest_path)) {
    readable = std::move(*current);
  } else {
    if (current.error().kind() != CoreErrorKind::ProjectBadFile) return std::unexpected(std::move(current.error()));
    auto bytes = read_file_bytes(manifest_path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    bad_bytes = std::move(*bytes);
    bad = recovery_bad_place(folder, *bad_bytes);
    if (!bad) return std::unexpected(CoreError::io(folder / kManifestRel, "no free name to keep the bad file"));
    recovery.bad_file = bad->rel.generic_string();
  }

  auto file = read_json_document<ProjectFile>(ProjectPath{folder, kProjectJson});
  if (!file) return std::unexpected(std::move(file.error()));
  ManifestReplay replay = manifest_replay_for(folder, *file);
  std::vector<std::string> damaged;
  if (readable) {
    leave_out_foreign_ids(*readable, replay.files, recovery.left_out_entries);
    for (const auto& [key, entry] : readable->entries) {
      if (!replay.object_is_whole(entry.current)) damaged.push_back(key);
    }
    // A manifest that reads, names only files of the disc and whose objects
    // are whole is left as it is.
    if (damaged.empty() && recovery.left_out_entries.empty()) return std::optional<ManifestRecovery>();
  }

  std::optional<Snapshot> from;
  if (auto snapshot = newest_readable_snapshot(folder)) {
    recovery.snapshot = snapshot->first;
    from = std::move(snapshot->second);
    // The snapshot's own names are told only where its edits are taken.
    std::vector<std::string> foreign;
    leave_out_foreign_ids(from->manifest, replay.files, foreign);
    if (!readable) {
      for (const std::string& id : foreign) note_left_out(recovery.left_out_entries, id);
    }
  }
  Manifest manifest;
  HistoryReplay history;
  if (readable) {
    manifest = std::move(*readable);
    recovery.objects_mended = !damaged.empty();
    history = mend_damaged_files(replay, manifest, damaged, from);
  } else {
    manifest.schema = 1;
    if (from) manifest = from->manifest;
    history = replay_after_snapshot(replay, manifest, from ? from->manifest_rev : 0);
    recovery.left_out = std::move(history.left_out);
    for (const std::string& id : history.left_out_entries) note_left_out(recovery.left_out_entries, id);
  }
  recovery.brought_back = std::move(history.brought_back);
  recovery.not_restored = std::move(history.not_restored);
  // Past every revision seen, so no later staging repeats a number.
  manifest.rev = std::max({manifest.rev, from ? from->manifest_rev : 0, history.max_rev}) + 1;
  manifest.updated = disc::now_utc_iso8601();
  recovery.rev = manifest.rev;

  if (auto w = write_recovery(folder, manifest, bad_bytes, bad, recovered_fields(recovery), watch); !w) {
    return std::unexpected(std::move(w.error()));
  }
  recovery.message = recovery_sentence(recovery, from);
  return std::optional<ManifestRecovery>(std::move(recovery));
}

std::optional<UntoldRecovery> untold_recovery(const Project& project) {
  const HistoryTail tail = read_history_file(project.history_jsonl(), std::numeric_limits<std::size_t>::max());
  std::vector<std::uint64_t> told;
  for (const HistoryEvent& event : tail.events) {
    // A staging since: the project was worked on after the recovery.
    if (event.kind == kHistoryAutosave) return std::nullopt;
    if (event.kind == kHistoryRecoveryTold) {
      if (auto rev = history_event_rev(event)) told.push_back(*rev);
      continue;
    }
    if (event.kind != kHistoryRecovered) continue;
    const auto line = read_own_fields<RecoveredFields>(event);
    // Its manifest never landed, a staging moved it on, or it was told.
    if (!line || line->rev != project.manifest.rev || std::ranges::find(told, line->rev) != told.end()) {
      return std::nullopt;
    }
    const std::size_t left = line->left_out.size();
    const std::string names = fmt::format("{}", fmt::join(line->left_out, ", "));
    std::string text;
    if (!line->not_restored.empty()) {
      text = fmt::format("When this project was last recovered, {} could not be brought back as last staged: {}",
                         line->not_restored.size() == 1 ? "one file" : "some files",
                         made_again_sentence(line->not_restored));
      if (left > 0) {
        text += left == 1 ? fmt::format(" A name that is no file of this disc was left out then: {}.", names)
                          : fmt::format(" Names that are no files of this disc were left out then: {}.", names);
      }
    } else if (left > 0) {
      text = left == 1 ? fmt::format("When this project was last recovered, a name that is no file of this disc was "
                                     "left out: {}.", names)
                       : fmt::format("When this project was last recovered, names that are no files of this disc "
                                     "were left out: {}.", names);
    }
    if (text.empty()) return std::nullopt;
    return UntoldRecovery{line->rev, std::move(text)};
  }
  return std::nullopt;
}

bool recovery_has_more_to_tell(const ManifestRecovery& recovery) {
  return !recovery.not_restored.empty() || !recovery.left_out.empty() || !recovery.left_out_entries.empty();
}

void note_recovery_told(const Project& project, std::uint64_t rev) {
  (void)append_history(project, kHistoryRecoveryTold, {{"rev", json::Value(rev)}});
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
