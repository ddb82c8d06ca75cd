#pragma once
// Errors of the disc, file-table and project-store layers, and the error
// record every command answers with.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tw::core {

enum class CoreErrorKind : std::uint8_t {
  Io,
  CueNoBinary,
  DiscNotRaw,
  SectorOutOfRange,
  DiscNoPvd,
  DiscFileNotFound,
  DiscOtherGame,
  ReleaseReadOnly,
  ExeBadHeader,
  ExeAddress,
  TableBadBcd,
  TableOutOfBounds,
  TableUnknownEntry,
  ProjectExists,
  ProjectBadFile,
  BlobCorrupt,
  ProjectLocked,
  ProjectName,
  DiscShort,
  ProjectManifestMissing,
};

// One error with its fixed code and the sentence built from the values it
// carried. Sentences start lower-case and have no full stop; the pages add both.
class CoreError {
 public:
  static CoreError io(const std::filesystem::path& path, std::string_view error);
  static CoreError io(const std::filesystem::path& path, const std::error_code& error);
  static CoreError io_eof(const std::filesystem::path& path);
  // A failed write or folder creation: "could not write {path}: {error}".
  static CoreError io_write(const std::filesystem::path& path, std::string_view error);
  static CoreError io_write(const std::filesystem::path& path, const std::error_code& error);
  static CoreError cue_no_binary(const std::filesystem::path& cue);
  static CoreError disc_not_raw(std::uint64_t size);
  // A release's disc cut short: "the image is shorter than the release, {title}, by {missing} sectors".
  static CoreError disc_short(std::string_view title, std::uint32_t missing);
  static CoreError sector_out_of_range(std::uint32_t lba, std::uint32_t count);
  static CoreError disc_no_pvd();
  static CoreError disc_file_not_found(std::string_view name);
  static CoreError disc_other_game(std::string_view boot_name);
  static CoreError release_read_only(std::string_view title);
  static CoreError exe_bad_header();
  static CoreError exe_address(std::uint32_t address);
  static CoreError table_bad_bcd(std::uint16_t index, std::uint8_t byte);
  static CoreError table_out_of_bounds(std::uint16_t index);
  static CoreError table_unknown_entry(std::uint16_t index);
  static CoreError project_exists(const std::filesystem::path& folder);
  static CoreError project_bad_file(const std::filesystem::path& file, std::string_view reason);
  static CoreError blob_corrupt(std::string_view hash);
  // An object of the project's store, named by what it holds ("the staged
  // copy of sys/3", "that saved state of npc/4"), its digest shortened after
  // it: gone from edits/objects (IO), holding other bytes than its digest
  // names (BLOB_CORRUPT), or not readable (IO, with the system's reason).
  static CoreError object_missing(std::string_view what, std::string_view digest);
  static CoreError object_damaged(std::string_view what, std::string_view digest);
  static CoreError object_unreadable(std::string_view what, std::string_view reason);
  // The same for the object a manifest stages as `file` ("the staged copy of
  // sys/3"); a manifest's text that is no digest is never repeated.
  static CoreError staged_object_missing(std::string_view file, std::string_view digest);
  static CoreError staged_object_damaged(std::string_view file, std::string_view digest);
  static CoreError staged_object_unreadable(std::string_view file, std::string_view reason);
  static CoreError project_locked(const std::filesystem::path& folder);
  // A name no project folder can be made from; `sentence` says why.
  static CoreError project_name(std::string sentence);
  // A project whose edits/manifest.json is gone while what a recovery
  // rebuilds it from is there; `sentence` says from what.
  static CoreError project_manifest_missing(std::string sentence);

  CoreErrorKind kind() const { return kind_; }
  std::string_view code() const;
  const std::string& message() const { return message_; }

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  CoreError(CoreErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  CoreErrorKind kind_;
  std::string message_;
};

std::string_view core_error_code(CoreErrorKind kind);
// The sentence of an error.
inline const std::string& core_error_text(const CoreError& e) { return e.message(); }

template <class T>
using Result = std::expected<T, CoreError>;

// What every command answers on failure: an UPPER_SNAKE code and one sentence.
struct CommandError {
  std::string code;
  std::string message;
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline CommandError to_command_error(CoreError e) {
  return CommandError{std::string(e.code()), std::string(e.message())};
}

template <class T>
using CommandResult = std::expected<T, CommandError>;

// Formatting shared by the sentences and by every other place that prints
// these values: "0x" and eight (or two) lower-case hex digits.
std::string hex_u32(std::uint32_t value);
std::string hex_u8(std::uint8_t value);

}  // namespace tw::core
