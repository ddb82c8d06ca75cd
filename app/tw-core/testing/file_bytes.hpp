#pragma once
// A whole file's bytes for a test's checks (empty when it can't be read),
// and a file a test writes, its folders made.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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

inline void put_file_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file a test writes whole from bytes, its folders made.
inline void put_file_bytes(const std::filesystem::path& path, ByteSpan bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tw::core::testing
