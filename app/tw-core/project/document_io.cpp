/*
 * Reads and replaces whole files named by a folder and a path below it, and turns platform
 * failures into errors that name the file or the link in the way. The text functions wrap the byte
 * functions, and the overloads taking a plain path first split it with file_in_folder, so all of
 * them share one route to the disk and one wording of errors.
 */
#include "tw-core/project/document_io.hpp"

#include "tw-core/platform/beneath.hpp"

namespace tw::core::project {

namespace {

bool link_error(const std::error_code& error) {
  return error == platform::BeneathError::symbolic_link || error == platform::BeneathError::through_symbolic_link;
}

// The link met, as the part of the path below the folder that ends at it.
std::optional<std::filesystem::path> link_met(const ProjectPath& file, const std::error_code& error) {
  // The error code tells only that a link was met, not which one, so the path is looked at again.
  // When this gives none, callers fall back to the error's own message.
  if (!file.in_project || !link_error(error)) return std::nullopt;
  return platform::link_beneath(file.root, file.rel);
}

// Returns a reference into `file`, which must outlive its use.
const std::filesystem::path& folder_named(const ProjectPath& file) { return file.shown.empty() ? file.root : file.shown; }

}  // namespace

CoreError link_refused(const std::filesystem::path& folder, const std::filesystem::path& link, bool write) {
  return write ? CoreError::io_write(folder / link, kLinkRefused) : CoreError::io(folder / link, kLinkRefused);
}

std::string reach_reason(const ProjectPath& file, const std::error_code& error) {
  if (auto link = link_met(file, error)) return (folder_named(file) / *link).string() + " " + std::string(kLinkRefused);
  return error.message();
}

CoreError read_error(const ProjectPath& file, const std::error_code& error) {
  // With folder "/p" and link "scenes" the error names "/p/scenes", even if the file asked for was
  // "scenes/a.json".
  if (auto link = link_met(file, error)) return link_refused(folder_named(file), *link);
  return CoreError::io(file.named(), error);
}

CoreError write_error(const ProjectPath& file, const std::error_code& error) {
  if (auto link = link_met(file, error)) return link_refused(folder_named(file), *link, true);
  return CoreError::io_write(file.named(), error);
}

Result<Bytes> read_file_bytes(const ProjectPath& file) {
  auto opened = platform::FileBeneath::open(file.root, file.rel);
  if (!opened) return std::unexpected(read_error(file, opened.error()));
  auto size = opened->size();
  if (!size) return std::unexpected(read_error(file, size.error()));
  // The size is taken once, from the opened file. If the file shrinks before the read, the read
  // meets its end and fails below instead of returning a short buffer; bytes added later are not
  // read.
  Bytes out(static_cast<std::size_t>(*size));
  if (auto r = opened->read_at(0, out); !r) {
    if (r.error().end_of_file) return std::unexpected(CoreError::io_eof(file.named()));
    return std::unexpected(read_error(file, r.error().error));
  }
  return out;
}

Result<std::string> read_file_text(const ProjectPath& file) {
  auto bytes = read_file_bytes(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The bytes are copied unchanged, with no check of their encoding.
  return std::string(bytes->begin(), bytes->end());
}

Result<Bytes> read_file_bytes(const std::filesystem::path& path) { return read_file_bytes(file_in_folder(path)); }

Result<std::string> read_file_text(const std::filesystem::path& path) { return read_file_text(file_in_folder(path)); }

Result<void> write_bytes_atomic(const ProjectPath& file, ByteSpan bytes) {
  // Only the last part of the path goes into the temporary name: for "edits/manifest.json" that is
  // "manifest.json". The folder comes from `file.rel` in the call below.
  const std::filesystem::path temp = disc::atomic_temp_path(file.rel.filename(), disc::atomic_temp_stamp());
  auto w = platform::replace_file_beneath(file.root, file.rel, temp.native(), bytes);
  if (w) return {};
  // The temporary file is the store's own affair: the failure names the file.
  return std::unexpected(write_error(file, w.error().error));
}

Result<void> write_text_atomic(const ProjectPath& file, std::string_view text) {
  // The bytes are viewed in place, not copied, and no terminating zero is written.
  return write_bytes_atomic(file, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<void> write_text_atomic(const std::filesystem::path& path, std::string_view text) {
  return write_text_atomic(file_in_folder(path), text);
}

}  // namespace tw::core::project
