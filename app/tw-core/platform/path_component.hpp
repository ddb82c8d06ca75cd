#pragma once
// Names that come from a file someone else wrote (a manifest, a catalogue)
// and become part of a path: each must stay one name inside the folder it
// is joined to.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tw::core::platform {

// The longest name one folder entry may have on the common file systems.
inline constexpr std::size_t kMaxNameBytes = 255;

// True when `name` is one folder entry's name: not empty, at most
// kMaxNameBytes bytes, not "." or "..", and without "/", "\" or NUL (a NUL
// would cut the name short where the system reads it).
inline bool is_path_component(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// True when `path`, as written, is `folder` followed by exactly one name
// that is_path_component admits.
inline bool is_entry_of(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::string& native = path.native();
  const std::string& root = folder.native();
  if (!native.starts_with(root)) return false;
  std::string_view rest = std::string_view(native).substr(root.size());
  if (!root.empty() && !root.ends_with('/')) {
    if (!rest.starts_with('/')) return false;
    rest.remove_prefix(1);
  }
  return is_path_component(rest);
}

}  // namespace tw::core::platform
