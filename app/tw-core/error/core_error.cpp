/*
 * Builds the errors the core reports, each pairing a CoreErrorKind with a finished English
 * sentence. Callers use the named factories, so the wording for a failure stays in one place, and
 * the more specific factories pass through general ones such as io and object_missing. The short
 * code for a kind comes from a table indexed by the kind's numeric value.
 */
#include "tw-core/error/core_error.hpp"

#include <array>
#include <fmt/format.h>

namespace tw::core {

namespace {
// The order must follow CoreErrorKind: a name put in the middle shifts the code of every later
// kind. The size is fixed at 20, so an extra name does not compile, but a missing one leaves an
// empty code at the end.
constexpr std::array<std::string_view, 20> kCodes = {
    "IO",
    "CUE_NO_BINARY",
    "DISC_NOT_RAW",
    "SECTOR_OUT_OF_RANGE",
    "DISC_NO_PVD",
    "DISC_FILE_NOT_FOUND",
    "DISC_OTHER_GAME",
    "RELEASE_READ_ONLY",
    "EXE_BAD_HEADER",
    "EXE_ADDRESS",
    "TABLE_BAD_BCD",
    "TABLE_OUT_OF_BOUNDS",
    "TABLE_UNKNOWN_ENTRY",
    "PROJECT_EXISTS",
    "PROJECT_BAD_FILE",
    "BLOB_CORRUPT",
    "PROJECT_LOCKED",
    "PROJECT_NAME",
    "DISC_SHORT",
    "PROJECT_MANIFEST_MISSING",
};
}  // namespace

// The kind's value must be below 20, as the lookup does no bounds check.
std::string_view core_error_code(CoreErrorKind kind) { return kCodes[static_cast<std::size_t>(kind)]; }

std::string_view CoreError::code() const { return core_error_code(kind_); }

// Pads to eight digits, so 0x800 shows as 0x00000800 and addresses keep one width in messages.
std::string hex_u32(std::uint32_t value) { return fmt::format("0x{:08x}", value); }
std::string hex_u8(std::uint8_t value) { return fmt::format("0x{:02x}", value); }

CoreError CoreError::io(const std::filesystem::path& path, std::string_view error) {
  return {CoreErrorKind::Io, fmt::format("could not read {}: {}", path.string(), error)};
}
// Uses the system's own text for the error, which differs between platforms, so only the sentence
// around it is fixed.
CoreError CoreError::io(const std::filesystem::path& path, const std::error_code& error) {
  return io(path, error.message());
}
// Running out of data is not a system error and has no error_code to describe it, so the reason is
// given as fixed text.
CoreError CoreError::io_eof(const std::filesystem::path& path) { return io(path, "unexpected end of file"); }
// Shares the kind Io with the read errors; only the message tells a failed write from a failed
// read.
CoreError CoreError::io_write(const std::filesystem::path& path, std::string_view error) {
  return {CoreErrorKind::Io, fmt::format("could not write {}: {}", path.string(), error)};
}
CoreError CoreError::io_write(const std::filesystem::path& path, const std::error_code& error) {
  return io_write(path, error.message());
}
CoreError CoreError::cue_no_binary(const std::filesystem::path& cue) {
  return {CoreErrorKind::CueNoBinary, fmt::format("the cue sheet {} names no BINARY file", cue.string())};
}
CoreError CoreError::disc_not_raw(std::uint64_t size) {
  return {CoreErrorKind::DiscNotRaw,
          fmt::format("the image is {} bytes, which is not a whole number of 2352-byte sectors", size)};
}
// The count chooses the noun: 1 gives "by 1 sector", and other numbers, 0 included, give
// "sectors".
CoreError CoreError::disc_short(std::string_view title, std::uint32_t missing) {
  return {CoreErrorKind::DiscShort, fmt::format("the image is shorter than the release, {}, by {} {}", title, missing,
                                                missing == 1 ? "sector" : "sectors")};
}
CoreError CoreError::sector_out_of_range(std::uint32_t lba, std::uint32_t count) {
  return {CoreErrorKind::SectorOutOfRange,
          fmt::format("sector {} is past the end of the image ({} sectors)", lba, count)};
}
CoreError CoreError::disc_no_pvd() {
  return {CoreErrorKind::DiscNoPvd, "no ISO9660 volume descriptor at sector 16"};
}
CoreError CoreError::disc_file_not_found(std::string_view name) {
  return {CoreErrorKind::DiscFileNotFound, fmt::format("{} was not found on the disc", name)};
}
CoreError CoreError::disc_other_game(std::string_view boot_name) {
  return {CoreErrorKind::DiscOtherGame, fmt::format("the disc boots {}, which isn't Guardian's Crusade", boot_name)};
}
CoreError CoreError::release_read_only(std::string_view title) {
  return {CoreErrorKind::ReleaseReadOnly,
          fmt::format("{} opens read-only: Tarnwick edits and builds the USA release only, for now", title)};
}
CoreError CoreError::exe_bad_header() { return {CoreErrorKind::ExeBadHeader, "the executable is not a PS-X EXE"}; }
// The address goes through hex_u32, so it is always printed with eight digits.
CoreError CoreError::exe_address(std::uint32_t address) {
  return {CoreErrorKind::ExeAddress, fmt::format("address {} is outside the executable", hex_u32(address))};
}
CoreError CoreError::table_bad_bcd(std::uint16_t index, std::uint8_t byte) {
  return {CoreErrorKind::TableBadBcd,
          fmt::format("file-table entry {} holds a byte that is not BCD ({})", index, hex_u8(byte))};
}
CoreError CoreError::table_out_of_bounds(std::uint16_t index) {
  return {CoreErrorKind::TableOutOfBounds, fmt::format("file-table entry {} points past the end of the image", index)};
}
CoreError CoreError::table_unknown_entry(std::uint16_t index) {
  return {CoreErrorKind::TableUnknownEntry, fmt::format("unknown file-table index {}", index)};
}
CoreError CoreError::project_exists(const std::filesystem::path& folder) {
  return {CoreErrorKind::ProjectExists, fmt::format("a project already exists at {}", folder.string())};
}
CoreError CoreError::project_bad_file(const std::filesystem::path& file, std::string_view reason) {
  return {CoreErrorKind::ProjectBadFile, fmt::format("{} is not a valid project file: {}", file.string(), reason)};
}
CoreError CoreError::blob_corrupt(std::string_view hash) {
  return {CoreErrorKind::BlobCorrupt, fmt::format("blob {} is corrupt (its contents don't match its hash)", hash)};
}
namespace {
// True for exactly 64 lower-case hexadecimal characters. The length test is needed beside the
// search, because an empty text contains no wrong character either; upper-case digits are refused.
bool digest_like(std::string_view digest) {
  return digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}
// "object 6701ccef2a4b…": enough of a digest to tell objects apart.
std::string short_object_name(std::string_view digest) {
  // substr stops at the end of a shorter digest, so any length is accepted here. The three escaped
  // bytes are the ellipsis in UTF-8, independent of the source file's encoding.
  return fmt::format("object {}\xE2\x80\xA6", digest.substr(0, 12));
}
}  // namespace

// An absent object counts as Io, while one whose bytes have changed is BlobCorrupt in
// object_damaged, so callers can tell the two apart by kind. `what` begins the sentence and should
// read as its subject.
CoreError CoreError::object_missing(std::string_view what, std::string_view digest) {
  return {CoreErrorKind::Io, fmt::format("{} is missing from edits/objects ({})", what, short_object_name(digest))};
}
CoreError CoreError::object_damaged(std::string_view what, std::string_view digest) {
  return {CoreErrorKind::BlobCorrupt,
          fmt::format("{} is damaged: its bytes in edits/objects no longer match their digest ({})", what,
                      short_object_name(digest))};
}
// Also Io, but it carries the reason for the failed read and not the digest.
CoreError CoreError::object_unreadable(std::string_view what, std::string_view reason) {
  return {CoreErrorKind::Io, fmt::format("{} could not be read: {}", what, reason)};
}
// The staged_ factories only supply the subject, "the staged copy of ...", and leave kind and
// wording to the general ones.
CoreError CoreError::staged_object_missing(std::string_view file, std::string_view digest) {
  return object_missing(fmt::format("the staged copy of {}", file), digest);
}
CoreError CoreError::staged_object_damaged(std::string_view file, std::string_view digest) {
  // A malformed digest means that the list entry is wrong, so no bytes could be compared with it.
  // The message then blames the list and leaves the digest out; a 63-character one, for example,
  // takes this path.
  if (!digest_like(digest)) {
    return {CoreErrorKind::BlobCorrupt,
            fmt::format("the staged copy of {} can't be found: the list of staged edits names no valid object for it",
                        file)};
  }
  return object_damaged(fmt::format("the staged copy of {}", file), digest);
}
CoreError CoreError::staged_object_unreadable(std::string_view file, std::string_view reason) {
  return object_unreadable(fmt::format("the staged copy of {}", file), reason);
}
CoreError CoreError::project_locked(const std::filesystem::path& folder) {
  return {CoreErrorKind::ProjectLocked,
          fmt::format("the project {} is already open in another editor; close it there first", folder.string())};
}
// Here the caller writes the whole sentence. It is taken by value and moved, so passing a
// temporary costs no copy of the text.
CoreError CoreError::project_name(std::string sentence) { return {CoreErrorKind::ProjectName, std::move(sentence)}; }
CoreError CoreError::project_manifest_missing(std::string sentence) {
  return {CoreErrorKind::ProjectManifestMissing, std::move(sentence)};
}

}  // namespace tw::core
