#include "tw-core/project/document_io.hpp"

#include "tw-core/platform/beneath.hpp"

namespace tw::core::project {

Result<Bytes> read_file_bytes(const ProjectPath& file) {
  auto opened = platform::FileBeneath::open(file.root, file.rel);
  if (!opened) return std::unexpected(CoreError::io(file.named(), opened.error()));
  auto size = opened->size();
  if (!size) return std::unexpected(CoreError::io(file.named(), size.error()));
  Bytes out(static_cast<std::size_t>(*size));
  if (auto r = opened->read_at(0, out); !r) {
    if (r.error().end_of_file) return std::unexpected(CoreError::io_eof(file.named()));
    return std::unexpected(CoreError::io(file.named(), r.error().error));
  }
  return out;
}

Result<std::string> read_file_text(const ProjectPath& file) {
  auto bytes = read_file_bytes(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::string(bytes->begin(), bytes->end());
}

Result<Bytes> read_file_bytes(const std::filesystem::path& path) { return read_file_bytes(file_in_folder(path)); }

Result<std::string> read_file_text(const std::filesystem::path& path) { return read_file_text(file_in_folder(path)); }

Result<void> write_bytes_atomic(const ProjectPath& file, ByteSpan bytes) {
  const std::filesystem::path temp = disc::atomic_temp_path(file.rel.filename(), disc::atomic_temp_stamp());
  auto w = platform::replace_file_beneath(file.root, file.rel, temp.native(), bytes);
  if (w) return {};
  // The temporary file is the store's own affair: the failure names the file.
  return std::unexpected(CoreError::io_write(file.named(), w.error().error));
}

Result<void> write_text_atomic(const ProjectPath& file, std::string_view text) {
  return write_bytes_atomic(file, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<void> write_text_atomic(const std::filesystem::path& path, std::string_view text) {
  return write_text_atomic(file_in_folder(path), text);
}

}  // namespace tw::core::project
