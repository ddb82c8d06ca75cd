#pragma once
// Reading a game file by its canonical id: "exe", the table ids, and "chunk/" N
// (slot N of the world archive). Every read gives fresh bytes the caller owns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/overlay/staged_files.hpp"

namespace tw::core::fs {

struct OpenDisc;

// A world-archive slot: 125 sectors.
inline constexpr std::uint32_t kChunkSlotSectors = 125;
inline constexpr std::uint32_t kChunkSlotBytes = kChunkSlotSectors * disc::kUserDataSize;

// The open disc as it is, the project left out (TABLE_UNKNOWN_ENTRY "no " and the
// id, "no world archive", SECTOR_OUT_OF_RANGE, IO).
CommandResult<Bytes> read_disc_file(const OpenDisc& disc, std::string_view id);

// Slot N of the world archive as the image holds it: chunks 0 to 523 and new-area
// slots 1328 to 2499, a new-area slot past the image's end as zeros
// (DISC_FILE_NOT_FOUND "world" or "chunk/N", SECTOR_OUT_OF_RANGE, IO).
Result<Bytes> read_chunk_slot(const disc::DiscImage& image, const FileTable& table, std::uint32_t n);

// The id and every alias of it, ascending by global index; the id alone when no
// table entry bears it.
std::vector<std::string> file_alias_ids(const OpenDisc& disc, std::string_view id);
std::vector<std::string> file_alias_ids(const FileTable& table, std::string_view id);

// The staged copy when the map holds the id, else read_table_file.
Result<Bytes> read_named_file(const disc::DiscImage& image, const FileTable& table,
                              const overlay::StagedFiles* staged, std::string_view id);

// A table entry's whole extent or a chunk slot (DISC_FILE_NOT_FOUND, SECTOR_OUT_OF_RANGE, IO).
Result<Bytes> read_table_file(const disc::DiscImage& image, const FileTable& table, std::string_view id);

// The staged length, else the entry's sectors × 2048; chunk ids are not sized (DISC_FILE_NOT_FOUND).
Result<std::uint32_t> game_file_size(const FileTable& table, const overlay::StagedFiles* staged, std::string_view id);

// Up to `length` bytes from `offset`; a range starting at or past the end gives no bytes.
Result<Bytes> read_game_file_range(const disc::DiscImage& image, const FileTable& table,
                                   const overlay::StagedFiles* staged, std::string_view id, std::uint32_t offset,
                                   std::uint64_t length);

// Ids whose bytes differ between two staged-file maps, sorted byte-wise.
std::vector<std::string> diff_override_names(const overlay::StagedFiles& a, const overlay::StagedFiles& b);

// A disc as the game-data readers see it: the image, its table and the staged files.
struct DiscView {
  const disc::DiscImage& image;
  const FileTable& table;
  const overlay::StagedFiles* staged = nullptr;
};

// The staged copy, else the whole sectors of the first table row with that id (DISC_FILE_NOT_FOUND).
Result<Bytes> read_game_file(const DiscView& view, std::string_view id);

}  // namespace tw::core::fs
