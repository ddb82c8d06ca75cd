#include "tw-core/project/object_store.hpp"

#include <algorithm>
#include <system_error>

#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::project {

bool is_valid_digest(std::string_view digest) {
  return digest.size() == kDigestLength &&
         std::all_of(digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::filesystem::path> blob_path(const std::filesystem::path& objects, std::string_view digest) {
  if (!is_valid_digest(digest)) return std::nullopt;
  return objects / std::string(digest.substr(0, 2)) / std::string(digest.substr(2));
}

namespace {

// True when the object at `path` holds exactly `bytes`. A missing or
// unreadable object does not.
bool object_holds(const std::filesystem::path& path, ByteSpan bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size != bytes.size()) return false;
  auto stored = read_file_bytes(path);
  return stored && std::equal(stored->begin(), stored->end(), bytes.begin(), bytes.end());
}

}  // namespace

Result<std::string> put_blob(const std::filesystem::path& objects, ByteSpan bytes) {
  std::string digest = digest::sha256_hex(bytes);
  const std::filesystem::path path = *blob_path(objects, digest);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    if (object_holds(path, bytes)) return digest;
    // A damaged object is replaced, so staging the same bytes again repairs it.
  } else if (std::filesystem::create_directories(path.parent_path(), ec); ec) {
    return std::unexpected(CoreError::io(path, ec));
  }
  if (auto w = disc::write_file_atomic(path, bytes); !w) return std::unexpected(std::move(w.error()));
  return digest;
}

Result<Bytes> read_blob(const std::filesystem::path& objects, std::string_view digest) {
  const auto path = blob_path(objects, digest);
  if (!path) return std::unexpected(CoreError::blob_corrupt(digest));
  auto bytes = read_file_bytes(*path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (digest::sha256_hex(*bytes) != digest) return std::unexpected(CoreError::blob_corrupt(digest));
  return std::move(*bytes);
}

}  // namespace tw::core::project
