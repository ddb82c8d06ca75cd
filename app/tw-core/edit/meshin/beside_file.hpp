#pragma once
// Files that a mesh file names (an MTL library, an external glTF buffer),
// read only from below the mesh file's own folder: a name that is absolute,
// climbs with "..", starts like a network or drive path, or passes through a
// symbolic link is refused, so a file from someone else cannot make the
// editor read anything outside its folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace tw::core::edit::meshin {

std::expected<std::vector<std::uint8_t>, std::error_code> read_beside(const std::filesystem::path& folder,
                                                                      std::string_view name, std::uint64_t cap);

}  // namespace tw::core::edit::meshin
