#pragma once
// Putting a file from the user's disk in the place of one game file, byte for
// byte: the validation both the check and the replacement run, and the
// check's report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::fs {
struct OpenDisc;
}

namespace tw::core::files {

// The largest replacement accepted, and the one size a world chunk may have.
inline constexpr std::uint64_t kMaxReplacementBytes = 16u * 1024 * 1024;
inline constexpr std::uint64_t kChunkReplacementBytes = 256000;

struct Replacement {
  Bytes new_bytes;
  Bytes disc_bytes;
};

// Judges the id, then the chosen file's size from its metadata, then reads it
// and the disc's bytes of the game file (FILES_REPLACE_EXE,
// TABLE_UNKNOWN_ENTRY, FILES_REPLACE_MOVIE, FILES_EMPTY, FILES_REPLACE_EMPTY,
// FILES_REPLACE_SIZE, IO, the disc read's error). Only `path` is read, and
// never more bytes than its metadata gave.
CommandResult<Replacement> read_replacement(const fs::OpenDisc& disc, std::string_view id,
                                            const std::filesystem::path& path);

// The disc's bytes hold the new bytes at their start and only zero bytes after.
bool same_as_retail(ByteSpan disc_bytes, ByteSpan new_bytes);

// "The header doesn't look like ..." when the bytes lack the header of their
// kind; none when they have it or the kind has no check.
std::optional<std::string> shape_warning(fs::FileKind kind, std::uint16_t index, ByteSpan bytes);

struct ReplaceCheck {
  std::string id;
  std::string path;
  std::string file_name;
  std::uint64_t bytes = 0;
  std::uint32_t sectors = 0;
  std::uint32_t retail_sectors = 0;
  std::vector<std::string> alias_group;
  std::optional<std::string> shape;
  bool same_as_retail = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReplaceCheck>(
        "ReplaceCheck", field("id", &ReplaceCheck::id), field("path", &ReplaceCheck::path),
        field("fileName", &ReplaceCheck::file_name), field("bytes", &ReplaceCheck::bytes),
        field("sectors", &ReplaceCheck::sectors), field("retailSectors", &ReplaceCheck::retail_sectors),
        field("aliasGroup", &ReplaceCheck::alias_group), field("shape", &ReplaceCheck::shape),
        field("sameAsRetail", &ReplaceCheck::same_as_retail));
  }
};

// read_replacement, then the report on what it read.
CommandResult<ReplaceCheck> check_replacement(const fs::OpenDisc& disc, const std::string& id, const std::string& path);

}  // namespace tw::core::files
