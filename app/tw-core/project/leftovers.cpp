/*
 * Clears what stopped writers left, judging entries by place, name, kind and, for temporary files
 * and creation folders, age. clear_leftovers goes through the project's own folders first, then
 * looks beside the project for unfinished creations. In each build folder the old temporary files
 * go before the folder is checked for its record. What was removed, and which recordless builds
 * stayed, is gathered in one Leftovers passed through the helpers.
 */
#include "tw-core/project/leftovers.hpp"

#include <algorithm>
#include <chrono>

#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file_lock.hpp"
#include "tw-core/project/project.hpp"

namespace tw::core::project {

namespace {

namespace fsys = std::filesystem;
using platform::EntryKind;

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::string_view kCreationPrefix = ".twproj-new-";
// A creation folder younger than this may still be on its way to its lock.
constexpr std::int64_t kCreationStaleNs = std::int64_t{3600} * 1'000'000'000;
// Deeper than any folder the store makes.
constexpr int kMaxDepth = 6;

bool is_lower_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Only the shape is checked: "007" passes, while "12a" and a name of eleven digits don't.
bool is_build_number(std::string_view name) {
  return !name.empty() && name.size() <= 10 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder that can't be listed reads as empty. remove_tree can bear that because its last step
// takes only an empty folder.
std::vector<std::string> names_in(const fsys::path& root, const fsys::path& rel) {
  auto names = platform::list_folder_beneath(root, rel);
  return names ? std::move(*names) : std::vector<std::string>{};
}

// A failed lookup reads as none, the same as an absent entry.
EntryKind kind_of(const fsys::path& root, const fsys::path& rel) {
  auto entry = platform::entry_beneath(root, rel);
  return entry ? entry->kind : EntryKind::none;
}

// Removes the temporary files directly in `rel`.
void clear_temps_in(const fsys::path& root, const fsys::path& rel, std::int64_t before_ns, Leftovers& out) {
  for (const std::string& name : names_in(root, rel)) {
    if (!is_temp_file_name(name)) continue;
    auto entry = platform::entry_beneath(root, rel / name);
    // The cutoff is strict: a file last changed exactly at before_ns stays.
    if (!entry || entry->kind != EntryKind::file || entry->modified_ns >= before_ns) continue;
    if (platform::remove_file_beneath(root, rel / name)) out.removed.push_back(rel / name);
  }
}

// Removes the folder and everything in it, never through a link (a link is
// removed as itself).
bool remove_tree(const fsys::path& root, const fsys::path& rel, int depth) {
  // The folder being removed is depth 0, so one seven levels below it is refused, and the folders
  // above that one then stay as well.
  if (depth > kMaxDepth) return false;
  bool ok = true;
  for (const std::string& name : names_in(root, rel)) {
    if (kind_of(root, rel / name) == EntryKind::folder) {
      // The call stands before "&& ok" so that it runs even after an earlier failure; the other
      // way round, one failure would leave the remaining entries untouched.
      ok = remove_tree(root, rel / name, depth + 1) && ok;
    } else {
      ok = platform::remove_file_beneath(root, rel / name).has_value() && ok;
    }
  }
  return ok && platform::remove_empty_folder_beneath(root, rel).has_value();
}

// A build folder without its record holding only what a run makes before
// the record (its owner file) and temporary files goes; anything else stays.
void clear_build_folder(const fsys::path& folder, const fsys::path& rel, Leftovers& out) {
  const auto names = names_in(folder, rel);
  // This also holds for a folder with no entries, so an empty build folder is removed too.
  const bool only_start = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return (name == "owner" || is_temp_file_name(name)) && kind_of(folder, rel / name) == EntryKind::file;
  });
  if (only_start && remove_tree(folder, rel, 0)) {
    out.removed.push_back(rel);
  } else {
    // A removal that failed part-way ends here as well, so the folder is still reported.
    out.unrecorded_builds.push_back(rel);
  }
}

// A creation folder in the parent left by a create that never finished.
void clear_creation_folders(const fsys::path& folder, Leftovers& out) {
  // A bare relative folder such as "game.twproj" has an empty parent path; "." stands in for it.
  const fsys::path parent = folder.parent_path().empty() ? fsys::path(".") : folder.parent_path();
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (const std::string& name : names_in(parent, "")) {
    if (!is_creation_folder_name(name)) continue;
    auto entry = platform::entry_beneath(parent, name);
    // A folder changed 59 minutes ago stays, and so does one dated in the future, whose age comes
    // out negative.
    if (!entry || entry->kind != EntryKind::folder || now - entry->modified_ns < kCreationStaleNs) continue;
    // Only a folder with the project's lock file, and that lock free: no
    // create is still writing it.
    if (kind_of(parent, fsys::path(name) / kLockName) != EntryKind::file) continue;
    // The lock stays in scope until remove_tree has finished, so it is held during the removal.
    auto lock = platform::FileLock::try_lock(parent / name, kLockName);
    if (!lock) continue;
    if (remove_tree(parent, name, 0)) out.removed.push_back(fsys::path("..") / name);
  }
}

}  // namespace

bool is_temp_file_name(std::string_view name) {
  // The last mark counts, so a name may hold the mark earlier too: "a.tmp-b.tmp-0123abcd" has the
  // stamp "0123abcd".
  const std::size_t at = name.rfind(kTempMark);
  if (at == std::string_view::npos) return false;
  const std::string_view stamp = name.substr(at + kTempMark.size());
  return stamp.size() >= 8 && is_lower_hex(stamp);
}

bool is_creation_folder_name(std::string_view name) {
  if (!name.starts_with(kCreationPrefix)) return false;
  const std::string_view id = name.substr(kCreationPrefix.size());
  // These are the lengths format_id can give: 1 to 16 hex digits for a 64-bit time, plus 4 for the
  // process id.
  return id.size() >= 5 && id.size() <= 20 && is_lower_hex(id);
}

Leftovers clear_leftovers(const fsys::path& folder, std::int64_t before_ns) {
  Leftovers out;
  for (const char* rel : {"", "edits", "snapshots", "scenes", "prefabs", "houses"}) clear_temps_in(folder, rel, before_ns, out);
  const fsys::path objects = "edits/objects";
  for (const std::string& name : names_in(folder, objects)) {
    // Objects lie in folders named by the first two digits of their digest: one starting "ab12" is
    // in edits/objects/ab.
    if (name.size() == 2 && is_lower_hex(name) && kind_of(folder, objects / name) == EntryKind::folder) {
      clear_temps_in(folder, objects / name, before_ns, out);
    }
  }
  for (const std::string& name : names_in(folder, "builds")) {
    const fsys::path rel = fsys::path("builds") / name;
    if (!is_build_number(name) || kind_of(folder, rel) != EntryKind::folder) continue;
    clear_temps_in(folder, rel, before_ns, out);
    // Only a build.json that isn't there leads to clearing; a link or folder of that name counts
    // as present.
    if (kind_of(folder, rel / "build.json") == EntryKind::none) clear_build_folder(folder, rel, out);
  }
  clear_creation_folders(folder, out);
  return out;
}

std::vector<fsys::path> unrecorded_build_folders(const fsys::path& folder) {
  std::vector<fsys::path> out;
  for (const std::string& name : names_in(folder, "builds")) {
    const fsys::path rel = fsys::path("builds") / name;
    // The same test as in clear_leftovers, but nothing is removed here, so the list can include
    // folders a clearing would take away.
    if (is_build_number(name) && kind_of(folder, rel) == EntryKind::folder &&
        kind_of(folder, rel / "build.json") == EntryKind::none) {
      out.push_back(rel);
    }
  }
  return out;
}

}  // namespace tw::core::project
