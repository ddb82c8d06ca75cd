#pragma once
// A whole file's bytes for a test's checks (empty when it can't be read).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

inline Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// A whole file as text (empty when it can't be read).
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

}  // namespace tw::core::testing
