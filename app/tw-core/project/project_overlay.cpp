/*
 * Turns a manifest into the files it serves, and brings that result up to date after one staging
 * without reading everything again. Both ways go through `serve`, which keeps an id either in
 * `files` or in `broken`, and both let the last claiming key win. The update needs the overlay
 * from before the change and the manifest from after it.
 */
#include "tw-core/project/project_overlay.hpp"

#include <set>

#include "tw-core/project/object_store.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

// The key counts even when the alias group leaves it out, matching what the full build serves.
bool entry_claims(std::string_view key, const ManifestEntry& entry, std::string_view id) {
  if (key == id) return true;
  for (const auto& alias : entry.alias_group) {
    if (alias == id) return true;
  }
  return false;
}

// Replaces whatever an earlier entry left for the id, so a later unreadable object also hides an
// earlier readable one.
void serve(ProjectOverlay& overlay, const std::string& id, const Result<SharedBytes>& bytes) {
  if (bytes) {
    overlay.files.insert_or_assign(id, *bytes);
    overlay.broken.erase(id);
  } else {
    overlay.files.erase(id);
    overlay.broken.insert_or_assign(id, bytes.error());
  }
}

// The object the manifest stages as `key`; its errors name that file.
Result<SharedBytes> read_shared(const ProjectPath& objects, std::string_view key, const std::string& digest) {
  auto bytes = read_staged_object(objects, key, digest);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::make_shared<const Bytes>(std::move(*bytes));
}

}  // namespace

bool operator==(const ProjectOverlay& a, const ProjectOverlay& b) {
  // Equal sizes let the loop below test only `ia` for the end.
  if (a.broken != b.broken || a.files.size() != b.files.size()) return false;
  for (auto ia = a.files.begin(), ib = b.files.begin(); ia != a.files.end(); ++ia, ++ib) {
    if (ia->first != ib->first) return false;
    if ((ia->second == nullptr) != (ib->second == nullptr)) return false;
    // Contents are compared, not pointers, since a rebuild reads the same object into a new
    // buffer.
    if (ia->second && *ia->second != *ib->second) return false;
  }
  return true;
}

ProjectOverlay build_project_overlay(const ProjectPath& objects, const Manifest& manifest) {
  ProjectOverlay overlay;
  for (const auto& [key, entry] : manifest.entries) {
    const auto bytes = read_shared(objects, key, entry.current.sha256);
    serve(overlay, key, bytes);
    for (const auto& id : entry.alias_group) serve(overlay, id, bytes);
  }
  return overlay;
}

void apply_staged_change(ProjectOverlay& overlay, const ProjectPath& objects, const Manifest& manifest,
                         const StagedChange& change) {
  // Ids the entry held before count too: one that has left the group must pass to another claimant
  // or be dropped.
  std::set<std::string, std::less<>> touched(change.previous_ids.begin(), change.previous_ids.end());
  touched.insert(change.ids.begin(), change.ids.end());
  // Objects of other entries read here, by digest.
  std::map<std::string, Result<SharedBytes>, std::less<>> read;
  for (const auto& id : touched) {
    const std::string* winner_key = nullptr;
    const ManifestEntry* winner = nullptr;
    // Runs to the end on purpose: the last match in key order is the winner.
    for (const auto& [key, entry] : manifest.entries) {
      if (entry_claims(key, entry, id)) {
        winner_key = &key;
        winner = &entry;
      }
    }
    if (winner == nullptr) {
      overlay.files.erase(id);
      overlay.broken.erase(id);
    } else if (*winner_key == change.key && change.bytes) {
      // The change already carries these bytes, so the object isn't read back.
      serve(overlay, id, change.bytes);
    } else {
      // Several ids may fall to one digest; a readable object is read once per call.
      auto it = read.find(winner->current.sha256);
      if (it == read.end()) {
        it = read.emplace(winner->current.sha256, read_shared(objects, *winner_key, winner->current.sha256)).first;
      }
      // An object two entries share that can't be read is named by this one's file.
      serve(overlay, id, it->second ? it->second : read_shared(objects, *winner_key, winner->current.sha256));
    }
  }
}

ProjectOverlay build_project_overlay(const std::filesystem::path& objects, const Manifest& manifest) {
  return build_project_overlay(file_in_folder(objects), manifest);
}

void apply_staged_change(ProjectOverlay& overlay, const std::filesystem::path& objects, const Manifest& manifest,
                         const StagedChange& change) {
  apply_staged_change(overlay, file_in_folder(objects), manifest, change);
}

}  // namespace tw::core::project
