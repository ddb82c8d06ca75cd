#pragma once
// The game's hidden file table: rows of the boot executable that give the
// start and length of every game file, named by canonical id (sys/3, npc/12,
// ovr/2, world...), with the rows that share a file grouped as aliases.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::fs {

// The sub-table a row belongs to (its position in the release's plan), or Spare.
enum class FileKind : std::uint8_t {
  Movie = 0,
  Null = 1,
  Sys = 2,
  World = 3,
  Ovr = 4,
  Npc = 5,
  NpcSnd = 6,
  Fe = 7,
  Bgm = 8,
  Bf = 9,
  Toy = 10,
  Pb = 11,
  Knight = 12,
  Enemy = 13,
  Spare = 14,
};

// The kind's JSON name: "movie" ... "npcSnd" ... "spare".
std::string_view file_kind_name(FileKind kind);

struct FileEntry {
  std::string id;
  std::vector<std::uint16_t> aliases;  // other rows holding the same file, ascending
  std::array<std::uint8_t, 8> raw{};
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  std::uint32_t exe_offset = 0;
  std::uint32_t vaddr = 0;
  std::uint16_t global = 0;
  std::uint16_t index = 0;
  FileKind kind = FileKind::Movie;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t frame = 0;
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct FileTable {
  std::vector<FileEntry> entries;  // table rows in order, then spare rows
  std::uint64_t unique_files = 0;  // distinct (lba, sectors) among rows with sectors
  std::uint64_t alias_entries = 0;
  std::uint32_t last_lba = 0;  // furthest end of a file
  release::ReleaseId release = release::ReleaseId::Usa;
};

// Disc addresses count from 00:02:00; LBA 0 is 150 frames in.
inline constexpr std::uint32_t kLeadInFrames = 150;
// Spare rows carry global indexes after the table's, which must stay 16-bit.
inline constexpr std::uint32_t kMaxTableRows = 65536;

// Reads the table at the file-table address, moved by the executable's layout,
// then the spare rows a base layout declares (EXE_ADDRESS, TABLE_BAD_BCD,
// TABLE_OUT_OF_BOUNDS).
Result<FileTable> read_file_table(const release::BootExe& exe, std::uint32_t sector_count);

struct TableName {
  FileKind kind = FileKind::Movie;
  std::uint16_t index = 0;  // row number within its sub-table
  std::string id;
};
// The kind, number and canonical id of table row `row`; none when no sub-table covers it.
std::optional<TableName> name_table_index(std::span<const release::SubTable> rows, std::uint32_t row);

// TABLE_UNKNOWN_ENTRY when the index is not below the number of entries.
Result<const FileEntry*> file_entry_by_index(const FileTable& table, std::uint16_t global);
// The first entry whose id equals `id` byte for byte.
const FileEntry* find_file_entry(const FileTable& table, std::string_view id);

// Slots of the world archive: retail areas below 524, new areas 1328 to 2499.
inline constexpr std::uint32_t kRetailChunkCount = 524;
inline constexpr std::uint32_t kNewAreaFirst = 1328;
inline constexpr std::uint32_t kNewAreaLast = 2499;
inline constexpr std::string_view kChunkPrefix = "chunk/";

constexpr bool is_new_area_chunk(std::uint32_t n) { return n >= kNewAreaFirst && n <= kNewAreaLast; }
constexpr bool is_chunk_id(std::uint32_t n) { return n < kRetailChunkCount || is_new_area_chunk(n); }

// An optional "+" and decimal digits fitting 32 bits unsigned; none otherwise.
std::optional<std::uint32_t> parse_chunk_number(std::string_view text);

struct ChunkName {
  bool valid = false;
  std::uint32_t number = 0;  // meaningful when the number parsed
};
// "chunk/" and a number; valid when the number is a chunk id.
ChunkName parse_chunk_name(std::string_view id);

// Whether `id` names a file a disc of `release` has, read from its release
// record alone (no disc needed): "exe", a row of the release's file table
// ("sys/3", "ovr/1", "world"), a chunk slot ("chunk/5"), and with
// `spare_rows` a spare row a base's layout can declare ("new/0"). Only the
// canonical spelling counts: "sys/03", "chunk/+5" and "../x" don't.
bool is_release_file_id(release::ReleaseId release, std::string_view id, bool spare_rows);

// A file id as a sentence shows it, whatever a crafted project holds there:
// printable ASCII only (every other byte, NUL and line breaks too, as "?"),
// at most 40 characters and then "…"; "(an empty name)" for "".
std::string shown_file_id(std::string_view id);

struct FileIdSortKey {
  std::int64_t major = 0;
  std::uint32_t minor = 0;
  std::string text;
  friend auto operator<=>(const FileIdSortKey&, const FileIdSortKey&) = default;
};

// exe first, then table rows in order with chunk slots at the world archive's
// place, then unknown ids by text.
FileIdSortKey file_id_sort_key(const FileTable& table, std::string_view id);
// Strict order of two ids by their keys.
bool file_id_less(const FileTable& table, std::string_view a, std::string_view b);
// Stable sort of ids by their keys.
void sort_file_ids(const FileTable& table, std::vector<std::string>& ids);

}  // namespace tw::core::fs
