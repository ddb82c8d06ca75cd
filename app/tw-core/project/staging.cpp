#include "tw-core/project/staging.hpp"

#include <algorithm>

#include "tw-core/digest/digest.hpp"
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
  if (auto refused = release_read_only_error(project.file)) return std::unexpected(std::move(*refused));
  const std::string now = disc::now_utc_iso8601();
  const std::string disc_digest = digest::sha256_hex(disc_bytes);

  Manifest& manifest = project.manifest;
  StagedChange change;
  change.key = std::string(key);
  std::optional<ManifestEntry> previous;
  if (auto it = manifest.entries.find(change.key); it != manifest.entries.end()) {
    previous = it->second;
    change.previous_ids = entry_ids(key, it->second);
  }

  if (equals_disc_bytes(disc_bytes, *new_bytes)) {
    manifest.entries.erase(change.key);
  } else {
    auto digest = put_blob(project.objects(), *new_bytes);
    if (!digest) return std::unexpected(std::move(digest.error()));
    ManifestEntry entry;
    entry.alias_group.assign(alias_group.begin(), alias_group.end());
    entry.base = BlobRef{disc_digest, disc_bytes.size(), static_cast<std::uint32_t>(disc_bytes.size() / 2048)};
    entry.current = BlobRef{std::move(*digest), new_bytes->size(), std::nullopt};
    entry.origin = std::string(origin);
    entry.created = previous ? previous->created : now;
    entry.modified = now;
    change.ids = entry_ids(key, entry);
    change.bytes = std::move(new_bytes);
    manifest.entries.insert_or_assign(change.key, std::move(entry));
  }
  const std::uint64_t previous_rev = manifest.rev;
  std::string previous_updated = std::move(manifest.updated);
  manifest.rev += 1;
  manifest.updated = now;

  if (auto w = save_manifest(project); !w) {
    // Nothing happened: memory goes back to what the disk and the overlay
    // still show.
    if (previous) {
      manifest.entries.insert_or_assign(change.key, std::move(*previous));
    } else {
      manifest.entries.erase(change.key);
    }
    manifest.rev = previous_rev;
    manifest.updated = std::move(previous_updated);
    return std::unexpected(std::move(w.error()));
  }

  HistoryFields fields;
  fields.emplace("rev", json::Value(manifest.rev));
  fields.emplace("assets", json::Value(json::Array{json::Value(change.key)}));
  if (auto h = append_history(project, "autosave", fields); !h) change.history_error = std::move(h.error());
  return change;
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
