/*
 * Builds the error values of a build, and turns build records into JSON and back and writes them
 * to disk. Errors start without an asset, and with_asset adds one where the caller knows which
 * file was at fault. Both forms of write_build_record serialize the record first and differ in how
 * they address the target: a plain path, or a root with a path relative to it.
 */
#include "tw-core/build/records.hpp"

#include "tw-core/disc/image.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::build {

BuildError build_error_from_core_error(const CoreError& error) {
  return {std::string(error.code()), error.message(), std::nullopt};
}

BuildError build_error_from_command_error(const CommandError& error) {
  return {error.code, error.message, std::nullopt};
}

// Replaces an asset already set; the code and message stay as they are.
BuildError with_asset(BuildError error, std::string asset) {
  error.asset = std::move(asset);
  return error;
}

BuildError build_verify_failed(std::string message) { return {"BUILD_VERIFY_FAILED", std::move(message), std::nullopt}; }

BuildError build_cancelled() {
  return {"BUILD_CANCELLED", "The build was cancelled. Nothing was kept.", std::nullopt};
}

BuildError build_io_error(const std::filesystem::path& path, const std::error_code& error) {
  // The message is a temporary string, but it lives until this call returns, so passing it as a
  // view is fine.
  return build_io_error(path, error.message());
}

BuildError build_io_error(const std::filesystem::path& path, std::string_view error) {
  return {"IO", path.string() + ": " + std::string(error), std::nullopt};
}

std::string build_record_document(const BuildRecord& record) { return json::to_document(record); }

std::string build_record_json(const BuildRecord& record) { return json::to_text(record); }

std::optional<BuildRecord> parse_build_record(std::string_view text) {
  auto parsed = json::from_text<BuildRecord>(text);
  // Text that doesn't parse gives nullopt and the reason is dropped, so callers can't tell what
  // was wrong with it.
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Result<void> write_build_record(const std::filesystem::path& file, const BuildRecord& record) {
  std::string doc = build_record_document(record);
  // The span points into doc, which therefore has to outlive this call.
  return disc::write_file_atomic(file, ByteSpan(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()));
}

Result<void> write_file_beneath(const std::filesystem::path& root, const std::filesystem::path& rel, ByteSpan bytes) {
  // The temporary name is built from the file name alone, without the directories in rel.
  const std::filesystem::path temp = disc::atomic_temp_path(rel.filename(), disc::atomic_temp_stamp());
  auto w = platform::replace_file_beneath(root, rel, temp.native(), bytes);
  if (w) return {};
  const std::filesystem::path full = root / rel;
  // The error names the file that really failed: the temporary one beside the target, or the
  // target itself.
  if (w.error().temporary) return std::unexpected(CoreError::io(full.parent_path() / temp, w.error().error));
  return std::unexpected(project::write_error(project::ProjectPath{root, rel}, w.error().error));
}

Result<void> write_build_record(const std::filesystem::path& root, const std::filesystem::path& rel,
                                const BuildRecord& record) {
  std::string doc = build_record_document(record);
  return write_file_beneath(root, rel, ByteSpan(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()));
}

}  // namespace tw::core::build
