#include "tw-core/project/document_io.hpp"

#include "tw-core/platform/file.hpp"

namespace tw::core::project {

Result<Bytes> read_file_bytes(const std::filesystem::path& path) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(CoreError::io(path, file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(CoreError::io(path, size.error()));
  Bytes out(static_cast<std::size_t>(*size));
  if (auto r = file->read_at(0, out); !r) {
    if (r.error().end_of_file) return std::unexpected(CoreError::io_eof(path));
    return std::unexpected(CoreError::io(path, r.error().error));
  }
  return out;
}

Result<std::string> read_file_text(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::string(bytes->begin(), bytes->end());
}

Result<void> write_text_atomic(const std::filesystem::path& path, std::string_view text) {
  return disc::write_file_atomic(path, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tw::core::project
