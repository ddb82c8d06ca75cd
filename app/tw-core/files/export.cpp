/*
 * Turns a file id into the bytes an export writes, then writes them. An "lba:" id is read straight
 * from the disc by sector, a movie as raw sector parts, and other ids come from the staged copy or
 * the disc and are then trimmed to their content. Failures along the way become CommandErrors, so
 * callers see one error type. Reading and writing are separate calls that share no state.
 */
#include "tw-core/files/export.hpp"

#include <limits>
#include <system_error>

#include "tw-core/container/file_shape.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::core::files {
namespace {

CommandError no_file(std::string_view id) { return {"TABLE_UNKNOWN_ENTRY", "no file " + std::string(id)}; }

// Rounds up: one byte past a whole number of sectors takes another sector, and 0 bytes takes none.
std::uint64_t sectors_for(std::uint64_t bytes) {
  return (bytes + disc::kUserDataSize - 1) / disc::kUserDataSize;
}

// An optional "+" and at least one decimal digit, no larger than `max`.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests the limit before multiplying, so the value can't overflow. With max 25, "25" passes
    // because (25 - 5) / 10 is 2, while "26" is refused because (25 - 6) / 10 is 1. A max below 9
    // would let the subtraction wrap.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

CommandResult<ExportRead> read_extent(const fs::OpenDisc& disc, std::string_view id) {
  const auto extent = parse_lba_id(id);
  if (!extent) return std::unexpected(no_file(id));
  const std::uint64_t sectors = sectors_for(extent->bytes);
  // A length near the 64-bit limit makes the sector count wrap, but the size test refuses it
  // before that count is used. The sum is taken in 64 bits so a high first sector can't wrap past
  // the end check.
  if (extent->bytes == 0 || extent->bytes > kMaxExtentBytes ||
      std::uint64_t{extent->lba} + sectors > disc.image.sector_count()) {
    return std::unexpected(CommandError{"FILES_BAD_EXTENT", std::string(id) + " is outside the disc"});
  }
  auto bytes = disc.image.read_sectors(extent->lba, 0, extent->bytes);
  if (!bytes) return std::unexpected(to_command_error(std::move(bytes.error())));
  return ExportRead{std::move(*bytes), "file", static_cast<std::uint32_t>(sectors), false, false};
}

CommandResult<ExportRead> read_movie(const fs::OpenDisc& disc, const fs::FileEntry& entry) {
  auto out = disc.image.read_sector_parts(entry.lba, entry.sectors, kForm2Offset, kForm2SectorBytes);
  if (!out) return std::unexpected(to_command_error(std::move(out.error())));
  return ExportRead{std::move(*out), "str", entry.sectors, false, false};
}

}  // namespace

ExportedFile ExportedFile::of(std::string id, std::string path, const ExportRead& read) {
  return {std::move(id), std::move(path), read.bytes.size(), read.sectors, read.trimmed, read.staged, read.layout};
}

std::optional<LbaExtent> parse_lba_id(std::string_view id) {
  if (!id.starts_with(kLbaPrefix)) return std::nullopt;
  id.remove_prefix(kLbaPrefix.size());
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto lba = parse_decimal(id.substr(0, colon), std::numeric_limits<std::uint32_t>::max());
  if (!lba) return std::nullopt;
  const std::string_view length = id.substr(colon + 1);
  std::uint64_t bytes = 0;
  // A missing length, as in "lba:16:", parses as 0 bytes; read_extent then answers
  // FILES_BAD_EXTENT instead of the unknown-file error a malformed id gets.
  if (!length.empty() && length != "+") {
    const auto parsed = parse_decimal(length, std::numeric_limits<std::uint64_t>::max());
    if (!parsed) return std::nullopt;
    bytes = *parsed;
  }
  return LbaExtent{static_cast<std::uint32_t>(*lba), bytes};
}

// The staged copy is used only for ordinary files: extents and movies return before it is looked
// at.
CommandResult<ExportRead> read_export_bytes(const fs::OpenDisc& disc, std::string_view id, const SharedBytes& staged) {
  if (id.starts_with(kLbaPrefix)) return read_extent(disc, id);

  const fs::FileEntry* entry = fs::find_file_entry(*disc.table, id);
  if (entry != nullptr && entry->kind == fs::FileKind::Null) {
    return std::unexpected(CommandError{"FILES_EMPTY", "the null entry has no sectors"});
  }
  if (entry != nullptr && entry->kind == fs::FileKind::Movie) return read_movie(disc, *entry);

  ExportRead out;
  out.layout = "file";
  if (staged) {
    // Copied, because trimming below may shorten these bytes and the staged ones are shared.
    out.bytes = *staged;
    out.staged = true;
  } else {
    auto bytes = fs::read_disc_file(disc, id);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    out.bytes = std::move(*bytes);
  }
  // Counted before trimming, so this is the size of the whole file even when fewer bytes are
  // returned.
  out.sectors = static_cast<std::uint32_t>(sectors_for(out.bytes.size()));
  if (entry != nullptr) {
    const auto end = container::content_end(entry->kind, entry->index, out.bytes);
    // The flag is set only when bytes are really dropped; a cut at the very end leaves it false.
    if (const auto cut = container::trim_point(out.bytes, end); cut && *cut < out.bytes.size()) {
      out.bytes.resize(*cut);
      out.trimmed = true;
    }
  }
  return out;
}

CommandResult<void> write_export_file(const std::filesystem::path& target, ByteSpan bytes) {
  if (auto written = disc::write_file_atomic(target, bytes); !written) {
    // Keeps just the reason of the inner error, so its sentence isn't nested in this one.
    return std::unexpected(CommandError{"IO", "could not write " + target.string() + ": " + io_reason(written.error())});
  }
  return {};
}

std::string io_reason(const CoreError& error) {
  // IO sentences end "...{path}: {reason}"; system reasons hold no ": ".
  const std::string& text = error.message();
  // Searching from the end keeps a path that itself holds ": " out of the reason: "could not read
  // a: b.bin: gone" gives "gone".
  const std::size_t at = text.rfind(": ");
  return at == std::string::npos ? text : text.substr(at + 2);
}

std::string display_path(const std::filesystem::path& path) {
  const std::string& native = path.native();
  return disc::utf8_lossy(ByteSpan(reinterpret_cast<const std::uint8_t*>(native.data()), native.size()));
}

}  // namespace tw::core::files
