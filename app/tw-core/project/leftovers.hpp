#pragma once
// What writers stopped half-way leave in a project folder: temporary files of
// atomic writes, a project folder never renamed into place, a build folder
// whose run was killed before it wrote its record. An editing open clears
// them once it holds the project's lock, which proves no other editor is
// still writing them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core::project {

// "<name>.tmp-<stamp>": the name write_file_atomic and the project's own
// writers give a file before renaming it into place (the stamp is eight or
// more lower-case hex digits).
bool is_temp_file_name(std::string_view name);

// ".twproj-new-<id>": a project being created beside its final name.
bool is_creation_folder_name(std::string_view name);

struct Leftovers {
  std::vector<std::filesystem::path> removed;           // relative to the project folder (or its parent: "../")
  std::vector<std::filesystem::path> unrecorded_builds;  // builds/<n> without build.json, left in place
};

// Removes, below the locked project `folder`, every regular file of temporary
// name last changed before `before_ns` (nanoseconds since 1970) in the
// folder itself, edits/, edits/objects/<xx>/, snapshots/, the kit's scenes/
// and prefabs/, the house library's houses/, and builds/<n>/; a builds/<n> folder without build.json
// holding nothing but the run's owner file and such leftovers; and, in the folder's parent, a creation folder
// older than an hour whose own lock nobody holds. Nothing is followed through
// a link and nothing else is touched; failures to remove are ignored (the
// next open tries again).
Leftovers clear_leftovers(const std::filesystem::path& folder, std::int64_t before_ns);

// builds/<n> folders of the project that hold no build.json: runs that were
// killed before their first record (the build list can show them as
// interrupted).
std::vector<std::filesystem::path> unrecorded_build_folders(const std::filesystem::path& folder);

}  // namespace tw::core::project
