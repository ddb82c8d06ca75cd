#pragma once
// Taking one game file out of the disc: its bytes as written out (trimmed to
// the content its layout tells, a movie as raw Form 2 sectors, or any extent
// by an "lba:" id) and its write.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::fs {
struct OpenDisc;
}

namespace tw::core::files {

// Which copy of a file to take: the project's staged copy first, or the disc's.
enum class Version : std::uint8_t { Current, Retail };
constexpr auto json_enum_names(Version) {
  return std::to_array<json::EnumName<Version>>({{Version::Current, "current"}, {Version::Retail, "retail"}});
}

inline constexpr std::string_view kLbaPrefix = "lba:";
// Bytes after the sync and header of a raw sector: subheader, data, EDC.
inline constexpr std::uint32_t kForm2Offset = 16;
inline constexpr std::uint32_t kForm2SectorBytes = 2336;
// The largest extent an "lba:" id may name.
inline constexpr std::uint64_t kMaxExtentBytes = 16u * 1024 * 1024;

struct ExportRead {
  Bytes bytes;
  std::string layout;  // "file", or "str" for a movie's Form 2 sectors
  std::uint32_t sectors = 0;
  bool trimmed = false;
  bool staged = false;
};

// The record of one written file.
struct ExportedFile {
  std::string id;
  std::string path;
  std::uint64_t bytes = 0;
  std::uint32_t sectors = 0;
  bool trimmed = false;
  bool staged = false;
  std::string layout;

  static ExportedFile of(std::string id, std::string path, const ExportRead& read);
  friend bool operator==(const ExportedFile&, const ExportedFile&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExportedFile>("ExportedFile", field("id", &ExportedFile::id), field("path", &ExportedFile::path),
                                field("bytes", &ExportedFile::bytes), field("sectors", &ExportedFile::sectors),
                                field("trimmed", &ExportedFile::trimmed), field("staged", &ExportedFile::staged),
                                field("layout", &ExportedFile::layout));
  }
};

// The bytes of `id` as an export writes them; `staged` is the staged copy to
// use, or null (TABLE_UNKNOWN_ENTRY, FILES_BAD_EXTENT, FILES_EMPTY, and the
// disc reads' errors).
CommandResult<ExportRead> read_export_bytes(const fs::OpenDisc& disc, std::string_view id, const SharedBytes& staged);

// The caller's check of a file an export is about to write (the editor's
// output guard): a refusal keeps the file from being written.
using TargetCheck = std::function<std::optional<CommandError>(const std::filesystem::path& target)>;

// Writes the bytes to `target` through write_file_atomic, creating or
// replacing it (IO). The caller has checked the target.
CommandResult<void> write_export_file(const std::filesystem::path& target, ByteSpan bytes);

// The first sector and byte length of an "lba:A:B" id; none when malformed.
struct LbaExtent {
  std::uint32_t lba = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const LbaExtent&, const LbaExtent&) = default;
};
std::optional<LbaExtent> parse_lba_id(std::string_view id);

// The operating system's reason carried at the end of an IO error's sentence.
std::string io_reason(const CoreError& error);

// A path's text as the pages show it, ill-formed UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace tw::core::files
