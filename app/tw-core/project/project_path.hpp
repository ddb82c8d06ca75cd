#pragma once
// A file of a project folder: the folder, trusted as given, and a path below
// it that the store walks without following any symbolic link, so that a
// shared project (from an archive or a repository) can't steer a read or a
// write outside itself.

#include <filesystem>

namespace tw::core::project {

struct ProjectPath {
  std::filesystem::path root;  // may itself be reached through links
  std::filesystem::path rel;   // relative, no "..", no link anywhere along it
  // The folder errors name in place of `root` (a project still built in a
  // hidden folder is named by its final one); empty: `root`.
  std::filesystem::path shown = {};
  // Whether `root` is a project folder, whose links refusals name as such;
  // false for a lone file trusted up to its own folder (file_in_folder).
  bool in_project = true;

  std::filesystem::path full() const { return rel.empty() ? root : root / rel; }
  // The path as errors name it.
  std::filesystem::path named() const {
    const std::filesystem::path& folder = shown.empty() ? root : shown;
    return rel.empty() ? folder : folder / rel;
  }
  ProjectPath operator/(const std::filesystem::path& more) const { return {root, rel / more, shown, in_project}; }
};

// A plain path as the file in its folder: only the last component is refused
// when it is a link.
inline ProjectPath file_in_folder(const std::filesystem::path& path) {
  return {path.parent_path(), path.filename(), {}, false};
}

}  // namespace tw::core::project
