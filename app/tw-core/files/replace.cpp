/*
 * Reads a file from disk that is to replace one game file, refuses it when the id or size rules it
 * out, and reports how it compares with the bytes on the disc. check_replacement runs
 * read_replacement first and builds its report only from the two byte buffers that returns, plus
 * the table entry and alias ids. Errors end the check early, while an odd header only adds a
 * warning to the report.
 */
#include "tw-core/files/replace.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "tw-core/container/file_shape.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/files/export.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::files {
namespace {

constexpr std::string_view kExeId = "exe";

CommandError io_error(const std::filesystem::path& path, std::string_view reason) {
  return to_command_error(CoreError::io(path, reason));
}

// Rounds up to whole sectors: 0 bytes need 0, 1 byte needs 1, and kUserDataSize + 1 bytes need 2.
std::uint32_t replace_sectors_for(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + disc::kUserDataSize - 1) / disc::kUserDataSize);
}

// An empty result means the kind has no header check, and shape_warning depends on that to stay
// silent.
std::string_view kind_description(fs::FileKind kind) {
  switch (kind) {
    case fs::FileKind::Npc: return "an NPC pack (u32 P, u32 D, model table)";
    case fs::FileKind::NpcSnd: return "a sequence + voice bank";
    case fs::FileKind::Fe: return "a TIM texture";
    case fs::FileKind::Bgm: return "a sequence + voice bank";
    case fs::FileKind::Bf: return "an arena (TIM at +8, then a TMD)";
    case fs::FileKind::Toy: return "a Zazizi Ruz (8 section offsets)";
    case fs::FileKind::Pb: return "a Baby form (6 section offsets)";
    case fs::FileKind::Knight: return "a battle Knight file (4 section offsets)";
    case fs::FileKind::Enemy: return "an enemy file (7 section offsets)";
    default: return {};
  }
}

// The chosen file's length from its metadata. Only regular files have one,
// so a folder or a device is refused before anything is read.
CommandResult<std::uint64_t> chosen_file_length(const std::filesystem::path& path) {
  // The error_code overload reports a missing file or a folder as an error here instead of
  // throwing.
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(io_error(path, error.message()));
  return static_cast<std::uint64_t>(length);
}

// The buffer is sized from the length the caller has already checked, so the limits hold even if
// the file grows in between. If it has shrunk, the read fails with "unexpected end of file".
CommandResult<Bytes> read_chosen_file(const std::filesystem::path& path, std::uint64_t length) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(io_error(path, file.error().message()));
  Bytes bytes(length);
  if (auto read = file->read_at(0, bytes); !read) {
    const platform::ReadFailure& f = read.error();
    return std::unexpected(io_error(path, f.end_of_file ? "unexpected end of file" : f.error.message()));
  }
  return bytes;
}

}  // namespace

CommandResult<Replacement> read_replacement(const fs::OpenDisc& disc, std::string_view id,
                                            const std::filesystem::path& path) {
  if (id == kExeId) {
    return std::unexpected(CommandError{
        "FILES_REPLACE_EXE",
        "The EXE can't be replaced: its size is fixed and ~23,000 overlay references depend on it. Edit its "
        "tables in their editors."});
  }
  // Chunk ids skip the table lookup and the kind checks; an id that names no real chunk is left
  // for read_disc_file to judge.
  const bool chunk = id.starts_with(fs::kChunkPrefix);
  if (!chunk) {
    const fs::FileEntry* entry = fs::find_file_entry(*disc.table, id);
    if (entry == nullptr) return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", "no file " + std::string(id)});
    if (entry->kind == fs::FileKind::Movie) {
      return std::unexpected(CommandError{
          "FILES_REPLACE_MOVIE",
          "Movies are replaced on Music & sound's Movies tab (PNG frames and a WAV, or an STR file), which re-makes "
          "their Form 2 sectors."});
    }
    if (entry->kind == fs::FileKind::Null) {
      return std::unexpected(CommandError{"FILES_EMPTY", "The null entry has no sectors to replace."});
    }
  }

  auto length = chosen_file_length(path);
  if (!length) return std::unexpected(std::move(length.error()));
  if (*length == 0) return std::unexpected(CommandError{"FILES_REPLACE_EMPTY", "The chosen file is empty."});
  // Has to come before read_chosen_file, which allocates this many bytes. Exactly 16 MiB still
  // passes.
  if (*length > kMaxReplacementBytes) {
    return std::unexpected(CommandError{
        "FILES_REPLACE_SIZE", fmt::format("{} bytes is far larger than any file on the disc.", *length)});
  }
  if (chunk && *length != kChunkReplacementBytes) {
    return std::unexpected(CommandError{
        "FILES_REPLACE_SIZE",
        fmt::format("A world chunk is exactly 256,000 bytes (0x3E800); this file is {} bytes.", *length)});
  }

  auto new_bytes = read_chosen_file(path, *length);
  if (!new_bytes) return std::unexpected(std::move(new_bytes.error()));
  // Read last, so a refused file costs no disc read.
  auto disc_bytes = fs::read_disc_file(disc, id);
  if (!disc_bytes) return std::unexpected(std::move(disc_bytes.error()));
  return Replacement{std::move(*new_bytes), std::move(*disc_bytes)};
}

// With 01 02 00 00 on the disc, new bytes 01 02 match because only zeros follow, but 01 alone
// doesn't because 02 is left over. The size test comes first since std::equal would otherwise read
// past the end of disc_bytes.
bool same_as_retail(ByteSpan disc_bytes, ByteSpan new_bytes) {
  if (new_bytes.size() > disc_bytes.size()) return false;
  if (!std::equal(new_bytes.begin(), new_bytes.end(), disc_bytes.begin())) return false;
  return std::all_of(disc_bytes.begin() + static_cast<std::ptrdiff_t>(new_bytes.size()), disc_bytes.end(),
                     [](std::uint8_t b) { return b == 0; });
}

std::optional<std::string> shape_warning(fs::FileKind kind, std::uint16_t index, ByteSpan bytes) {
  const std::string_view description = kind_description(kind);
  if (description.empty() || container::header_looks_right(kind, index, bytes)) return std::nullopt;
  return "The header doesn't look like " + std::string(description) + ".";
}

CommandResult<ReplaceCheck> check_replacement(const fs::OpenDisc& disc, const std::string& id,
                                              const std::string& path) {
  auto read = read_replacement(disc, id, path);
  if (!read) return std::unexpected(std::move(read.error()));
  ReplaceCheck check;
  check.id = id;
  check.path = path;
  check.file_name = display_path(std::filesystem::path(path).filename());
  check.bytes = read->new_bytes.size();
  // Both sector counts use the same rounding, so they can be compared directly even when the byte
  // lengths differ.
  check.sectors = replace_sectors_for(read->new_bytes.size());
  check.retail_sectors = replace_sectors_for(read->disc_bytes.size());
  check.alias_group = fs::file_alias_ids(disc, id);
  // Only a chunk id can get this far without a table entry, and its shape then stays empty.
  if (const fs::FileEntry* entry = fs::find_file_entry(*disc.table, id)) {
    check.shape = shape_warning(entry->kind, entry->index, read->new_bytes);
  }
  check.same_as_retail = same_as_retail(read->disc_bytes, read->new_bytes);
  return check;
}

}  // namespace tw::core::files
