#include "tw-core/project/staging.hpp"

#include <algorithm>
#include <future>
#include <system_error>

#include "tw-core/digest/digest.hpp"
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
  if (auto refused = release_read_only_error(project.file)) return std::unexpected(std::move(*refused));
  if (files.empty()) return StagedChanges{};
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

  // The digests of the disc's bytes (empty for a file going back to the
  // disc's) are worked out on the side while the objects are written and
  // flushed; when no thread can be started, here after the objects.
  const auto disc_digests = [&picked] {
    std::vector<std::string> out;
    out.reserve(picked.size());
    for (const FileToStage* file : picked) {
      out.push_back(equals_disc_bytes(file->disc_bytes, *file->new_bytes) ? std::string()
                                                                          : digest::sha256_hex(file->disc_bytes));
    }
    return out;
  };
  std::future<std::vector<std::string>> base_digests;
  try {
    base_digests = std::async(std::launch::async, disc_digests);
  } catch (const std::system_error&) {
  }

  // Every object first; when one can't be stored, those this call added go again.
  const ProjectPath objects = project.objects();
  std::vector<ProjectPath> added_objects;
  std::vector<ProjectPath> added_folders;
  auto take_back_added = [&] {
    for (const ProjectPath& o : added_objects) (void)platform::remove_file_beneath(o.root, o.rel);
    for (const ProjectPath& f : added_folders) (void)platform::remove_empty_folder_beneath(f.root, f.rel);
  };
  auto missing = [](const ProjectPath& path) {
    const auto entry = platform::entry_beneath(path.root, path.rel);
    return entry && entry->kind == platform::EntryKind::none;
  };
  std::vector<std::optional<std::string>> digests(picked.size());
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const FileToStage& file = *picked[i];
    if (equals_disc_bytes(file.disc_bytes, *file.new_bytes)) continue;
    const std::string digest = digest::sha256_hex(*file.new_bytes);
    const ProjectPath folder = objects / digest.substr(0, 2);
    const ProjectPath object = folder / digest.substr(2);
    const bool new_folder = missing(folder);
    const bool new_object = missing(object);
    auto put = put_blob(objects, *file.new_bytes, digest);
    if (new_folder) added_folders.push_back(folder);
    if (!put) {
      take_back_added();
      return std::unexpected(std::move(put.error()));
    }
    if (new_object) added_objects.push_back(object);
    digests[i] = std::move(*put);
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

  if (auto w = save_manifest(project); !w) {
    // Nothing happened: memory goes back to what the disk and the overlay
    // still show.
    for (std::size_t i = 0; i < picked.size(); ++i) {
      if (previous[i]) {
        manifest.entries.insert_or_assign(picked[i]->key, std::move(*previous[i]));
      } else {
        manifest.entries.erase(picked[i]->key);
      }
    }
    manifest.rev = previous_rev;
    manifest.updated = std::move(previous_updated);
    // The objects stay: a write that reports failure may still have renamed
    // the new manifest into place, and an object is harmless unreferenced.
    return std::unexpected(std::move(w.error()));
  }

  HistoryFields fields;
  fields.emplace("rev", json::Value(manifest.rev));
  json::Array assets;
  for (const StagedChange& change : staged.changes) assets.emplace_back(change.key);
  fields.emplace("assets", json::Value(std::move(assets)));
  if (auto h = append_history(project, "autosave", fields); !h) staged.history_error = std::move(h.error());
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
