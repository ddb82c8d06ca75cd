#pragma once
// The last part of a path written by a user or a tool, whichever separator it
// uses.

#include <string>
#include <string_view>

namespace tw::core::text {

// What follows the last "/" or "\" (the whole text without either; empty when
// the text ends in one).
inline std::string last_path_part(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace tw::core::text
