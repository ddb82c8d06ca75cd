#include "tw-core/project/staging.hpp"

#include <algorithm>
#include <future>
#include <map>
#include <system_error>

#include "tw-core/digest/digest.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {
namespace {

std::vector<std::string> entry_ids(std::string_view key, const ManifestEntry& entry) {
  std::vector<std::string> ids;
  ids.reserve(entry.alias_group.size() + 1);
  ids.emplace_back(key);
  for (const auto& id : entry.alias_group) {
    if (id != key) ids.push_back(id);
  }
  return ids;
}

}  // namespace

bool equals_disc_bytes(ByteSpan disc, ByteSpan staged) {
  if (staged.size() > disc.size()) return false;
  if (!std::equal(staged.begin(), staged.end(), disc.begin())) return false;
  return std::all_of(disc.begin() + static_cast<std::ptrdiff_t>(staged.size()), disc.end(),
                     [](std::uint8_t b) { return b == 0; });
}

std::optional<CoreError> release_read_only_error(const ProjectFile& file) {
  const auto id = release::release_by_serial(file.disc.serial);
  if (!id || *id == release::ReleaseId::Usa) return std::nullopt;
  return CoreError::release_read_only(release::release_info(*id).title);
}

Result<StagedChange> stage_into_project(Project& project, std::string_view key,
                                        std::span<const std::string> alias_group, ByteSpan disc_bytes,
                                        SharedBytes new_bytes, std::string_view origin) {
  const FileToStage file{std::string(key), std::vector<std::string>(alias_group.begin(), alias_group.end()),
                         disc_bytes, std::move(new_bytes)};
  auto staged = stage_files_into_project(project, std::span<const FileToStage>(&file, 1), origin);
  if (!staged) return std::unexpected(std::move(staged.error()));
  StagedChange change = std::move(staged->changes.front());
  change.history_error = std::move(staged->history_error);
  return change;
}

Result<StagedChanges> stage_files_into_project(Project& project, std::span<const FileToStage> files,
                                               std::string_view origin) {
  return stage_files_into_project(project, files, origin, StagingWatch());
}

Result<StagedChanges> stage_files_into_project(Project& project, std::span<const FileToStage> files,
                                               std::string_view origin, const StagingWatch& watch) {
  return stage_files_into_project(project, files, {}, origin, watch);
}

Result<StagedChanges> stage_files_into_project(Project& project, std::span<const FileToStage> files,
                                               std::span<const SideFile> side, std::string_view origin,
                                               const StagingWatch& watch) {
  if (auto refused = release_read_only_error(project.file)) return std::unexpected(std::move(*refused));
  // Side files an earlier staging couldn't write are written first, while
  // the manifest is still the one their journal names.
  (void)settle_side_files(project);
  const auto step = [&watch](DiskStep::Kind kind, std::vector<std::filesystem::path> paths) {
    if (watch) watch(DiskStep{kind, std::move(paths)});
  };
  // Once the journal stands: each side file written, then the journal gone;
  // a file that can't be written keeps the journal for the next open.
  const auto write_side = [&](StagedChanges& out) {
    for (const SideFile& file : side) {
      if (auto w = apply_side_files(project.folder, std::span<const SideFile>(&file, 1)); !w) {
        if (!out.side_error) out.side_error = std::move(w.error());
        continue;
      }
      step(DiskStep::Kind::durable, {file.rel});
    }
    if (out.side_error) return;
    drop_side_journal(project);
    step(DiskStep::Kind::durable, {std::filesystem::path(kSideJournalRel)});
  };
  if (files.empty()) {
    // Side files alone: the journal itself makes them true.
    StagedChanges alone;
    if (side.empty()) return alone;
    auto stored = store_side_objects(project, side);
    if (!stored) return std::unexpected(std::move(stored.error()));
    SideJournal journal;
    journal.files = std::move(*stored);
    if (auto w = write_side_journal(project, journal); !w) {
      drop_side_journal(project);
      return std::unexpected(std::move(w.error()));
    }
    step(DiskStep::Kind::durable, {std::filesystem::path(kSideJournalRel)});
    write_side(alone);
    return alone;
  }
  const std::string now = disc::now_utc_iso8601();

  // A key given twice counts once, with its last bytes, at its first place.
  std::vector<const FileToStage*> picked;
  for (const FileToStage& file : files) {
    auto same = std::find_if(picked.begin(), picked.end(), [&](const FileToStage* p) { return p->key == file.key; });
    if (same == picked.end()) {
      picked.push_back(&file);
    } else {
      *same = &file;
    }
  }

  // The digests of the disc's bytes the caller doesn't give (empty for a
  // file going back to the disc's) are worked out on the side while the
  // objects are written and flushed; when no thread can be started, here
  // after the objects.
  const auto disc_digests = [&picked] {
    std::vector<std::string> out;
    out.reserve(picked.size());
    for (const FileToStage* file : picked) {
      if (equals_disc_bytes(file->disc_bytes, *file->new_bytes)) {
        out.emplace_back();
      } else {
        out.push_back(file->disc_digest.empty() ? digest::sha256_hex(file->disc_bytes) : file->disc_digest);
      }
    }
    return out;
  };
  std::future<std::vector<std::string>> base_digests;
  if (std::any_of(picked.begin(), picked.end(), [](const FileToStage* f) { return f->disc_digest.empty(); })) {
    try {
      base_digests = std::async(std::launch::async, disc_digests);
    } catch (const std::system_error&) {
    }
  }

  // Every object first, written and renamed into place but not flushed yet;
  // when one can't be stored, those this call added go again.
  const ProjectPath objects = project.objects();
  std::vector<ProjectPath> added_objects;
  std::vector<ProjectPath> added_folders;
  auto take_back_added = [&] {
    for (const ProjectPath& o : added_objects) (void)platform::remove_file_beneath(o.root, o.rel);
    for (const ProjectPath& f : added_folders) (void)platform::remove_empty_folder_beneath(f.root, f.rel);
  };
  platform::FlushBatch flush;
  std::vector<std::filesystem::path> flushed;  // what `flush` holds, for the watch
  std::optional<platform::HeldFolder> objects_folder;
  std::map<std::string, platform::HeldFolder, std::less<>> object_folders;  // by the digest's first two digits
  bool flush_objects_folder = false;
  std::vector<std::optional<std::string>> digests(picked.size());
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const FileToStage& file = *picked[i];
    if (equals_disc_bytes(file.disc_bytes, *file.new_bytes)) continue;
    std::string digest = digest::sha256_hex(*file.new_bytes);
    const std::string first = digest.substr(0, 2);
    const std::string rest = digest.substr(2);
    const ProjectPath folder = objects / first;
    const ProjectPath object = folder / rest;
    const auto fail = [&](const std::error_code& error) {
      take_back_added();
      return std::unexpected(write_error(object, error));
    };
    if (!objects_folder) {
      auto opened = platform::HeldFolder::open(objects.root, objects.rel, true);
      if (!opened) return fail(opened.error());
      objects_folder.emplace(std::move(*opened));
    }
    auto held = object_folders.find(first);
    if (held == object_folders.end()) {
      auto sub = objects_folder->open_child(first, true);
      if (!sub) return fail(sub.error());
      if (sub->made()) {
        added_folders.push_back(folder);
        flush_objects_folder = true;
        step(DiskStep::Kind::make_folder, {folder.rel});
      }
      if (auto a = flush.add(*sub); !a) return fail(a.error());
      flushed.push_back(folder.rel);
      held = object_folders.emplace(first, std::move(*sub)).first;
    }
    auto entry = platform::entry_beneath(object.root, object.rel);
    if (!entry) return fail(entry.error());
    // A link at the object is never read (object_holds) nor replaced (put_in_place).
    if (entry->kind != platform::EntryKind::none && object_holds(object, entry->size, *file.new_bytes)) {
      // Already stored, perhaps by a writer stopped before its flush: it is
      // flushed with the rest, and its name in both folders too.
      if (auto a = flush.add_file(held->second, rest); !a) return fail(a.error());
      flushed.push_back(object.rel);
      flush_objects_folder = true;
    } else {
      // A damaged object is replaced, so staging the same bytes again repairs it.
      const std::filesystem::path temp = disc::atomic_temp_path(rest, disc::atomic_temp_stamp());
      auto written = platform::PendingFile::write(held->second, rest, temp.native(), *file.new_bytes);
      if (!written) return fail(written.error());
      step(DiskStep::Kind::write, {folder.rel / temp});
      if (auto a = flush.add(*written); !a) return fail(a.error());
      if (auto r = written->put_in_place(); !r) return fail(r.error());
      if (entry->kind == platform::EntryKind::none) added_objects.push_back(object);
      step(DiskStep::Kind::rename, {folder.rel / temp, object.rel});
      flushed.push_back(object.rel);
    }
    digests[i] = std::move(digest);
  }
  if (flush_objects_folder) {
    if (auto a = flush.add(*objects_folder); !a) {
      take_back_added();
      return std::unexpected(write_error(objects, a.error()));
    }
    flushed.push_back(objects.rel);
  }

  std::vector<std::string> base_digest;
  try {
    base_digest = base_digests.valid() ? base_digests.get() : disc_digests();
  } catch (...) {
    // Nothing is recorded yet: the objects this call added go again.
    take_back_added();
    throw;
  }
  Manifest& manifest = project.manifest;
  std::vector<std::optional<ManifestEntry>> previous(picked.size());
  StagedChanges staged;
  staged.changes.reserve(picked.size());
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const FileToStage& file = *picked[i];
    StagedChange change;
    change.key = file.key;
    if (auto it = manifest.entries.find(change.key); it != manifest.entries.end()) {
      previous[i] = it->second;
      change.previous_ids = entry_ids(file.key, it->second);
    }
    if (!digests[i]) {
      manifest.entries.erase(change.key);
    } else {
      ManifestEntry entry;
      entry.alias_group = file.alias_group;
      entry.base = BlobRef{std::move(base_digest[i]), file.disc_bytes.size(),
                           static_cast<std::uint32_t>(file.disc_bytes.size() / 2048)};
      entry.current = BlobRef{std::move(*digests[i]), file.new_bytes->size(), std::nullopt};
      entry.origin = std::string(origin);
      entry.created = previous[i] ? previous[i]->created : now;
      entry.modified = now;
      change.ids = entry_ids(file.key, entry);
      change.bytes = file.new_bytes;
      manifest.entries.insert_or_assign(change.key, std::move(entry));
    }
    staged.changes.push_back(std::move(change));
  }
  const std::uint64_t previous_rev = manifest.rev;
  std::string previous_updated = std::move(manifest.updated);
  manifest.rev += 1;
  manifest.updated = now;

  // Nothing happened: memory goes back to what the disk and the overlay
  // still show.
  const auto restore_memory = [&] {
    for (std::size_t i = 0; i < picked.size(); ++i) {
      if (previous[i]) {
        manifest.entries.insert_or_assign(picked[i]->key, std::move(*previous[i]));
      } else {
        manifest.entries.erase(picked[i]->key);
      }
    }
    manifest.rev = previous_rev;
    manifest.updated = std::move(previous_updated);
  };
  const ProjectPath manifest_file = project.in_folder(kManifestRel);
  const auto not_written = [&](const std::error_code& error) {
    restore_memory();
    take_back_added();
    if (!side.empty()) drop_side_journal(project);
    return std::unexpected(write_error(manifest_file, error));
  };
  // The side files' objects and the journal naming this manifest stand,
  // flushed, before the manifest does.
  if (!side.empty()) {
    const auto side_failed = [&](CoreError error) {
      restore_memory();
      take_back_added();
      drop_side_journal(project);
      return std::unexpected(std::move(error));
    };
    auto stored = store_side_objects(project, side);
    if (!stored) return side_failed(std::move(stored.error()));
    SideJournal journal;
    journal.rev = manifest.rev;
    for (const FileToStage* file : picked) {
      const auto it = manifest.entries.find(file->key);
      journal.entries.emplace(file->key, it == manifest.entries.end() ? std::string() : it->second.current.sha256);
    }
    journal.files = std::move(*stored);
    if (auto w = write_side_journal(project, journal); !w) return side_failed(std::move(w.error()));
    step(DiskStep::Kind::durable, {std::filesystem::path(kSideJournalRel)});
  }
  const std::string text = json::to_document(manifest);
  auto edits = platform::HeldFolder::open(manifest_file.root, manifest_file.rel.parent_path(), false);
  if (!edits) return not_written(edits.error());
  const std::string name = manifest_file.rel.filename().string();
  const std::filesystem::path temp = disc::atomic_temp_path(name, disc::atomic_temp_stamp());
  auto pending = platform::PendingFile::write(
      *edits, name, temp.native(), ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!pending) return not_written(pending.error());
  const std::filesystem::path temp_rel = manifest_file.rel.parent_path() / temp;
  step(DiskStep::Kind::write, {temp_rel});
  if (auto a = flush.add(*pending); !a) return not_written(a.error());
  flushed.push_back(temp_rel);
  // One wait for every flush the new manifest depends on.
  if (auto f = flush.run(); !f) return not_written(f.error());
  step(DiskStep::Kind::flush, std::move(flushed));
  if (auto r = pending->put_in_place(); !r) return not_written(r.error());
  step(DiskStep::Kind::rename, {temp_rel, manifest_file.rel});
  platform::FlushBatch folder;
  auto flushed_folder = folder.add(*edits);
  if (flushed_folder) flushed_folder = folder.run();
  if (!flushed_folder) {
    // The new manifest may stand all the same: its objects stay, an object
    // being harmless unreferenced; memory goes back, so the next write
    // records this edit again or leaves it out as the overlay does.
    // The journal stays: the next open finds which manifest the disk holds.
    restore_memory();
    return std::unexpected(CoreError::io_write(manifest_file.named(), flushed_folder.error()));
  }
  step(DiskStep::Kind::flush, {manifest_file.rel.parent_path()});
  if (!side.empty()) write_side(staged);

  // The line names each file's entry, and so its object: a manifest that
  // is lost later can be rebuilt from a snapshot and the lines after it.
  AutosaveFields line;
  line.rev = manifest.rev;
  line.entries.emplace();
  for (const StagedChange& change : staged.changes) {
    line.assets.push_back(change.key);
    const auto it = manifest.entries.find(change.key);
    line.entries->insert_or_assign(change.key, it == manifest.entries.end() ? std::nullopt : std::optional(it->second));
  }
  if (auto h = append_history(project, kHistoryAutosave, history_fields_of(json::to_value(line))); !h) {
    staged.history_error = std::move(h.error());
  }
  return staged;
}

std::vector<ManifestRow> manifest_rows(const Manifest& manifest) {
  std::vector<ManifestRow> rows;
  rows.reserve(manifest.entries.size());
  for (const auto& [key, entry] : manifest.entries) {
    rows.push_back(ManifestRow{key, entry.alias_group, entry.base.bytes, entry.base.sectors, entry.current.bytes,
                               entry.origin, entry.created, entry.modified});
  }
  return rows;
}

}  // namespace tw::core::project
