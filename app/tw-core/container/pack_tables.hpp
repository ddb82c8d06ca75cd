#pragma once
// The chunk-to-NPC-pack tables: the game's own table in ovr/2 and the area pack
// table a Brimvale base adds to its executable.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::container {

// Where the table sits in the retail ovr/2, as a file offset and a RAM address.
inline constexpr std::uint32_t kChunkPackTableOffset = 0x1D4A4;
inline constexpr std::uint32_t kChunkPackTableAddress = 0x801FC4A4;
inline constexpr std::uint32_t kChunkPackOverlay = 2;
inline constexpr std::size_t kChunkPackTableMaxPairs = 1024;

// The boarding table of the retail ovr/2 that docks take over: the eight i16
// words that mark it, and the entries of dock slots 0 and 1 (16 bytes each).
inline constexpr std::uint32_t kDockTableMarkOffset = 0x1D9CC;
inline constexpr std::int16_t kDockTableMark[8] = {648, -825, 518, -937, -386, -1120, 525, -1104};
inline constexpr std::uint32_t kDockSlot0Offset = 0x1DAAC;
inline constexpr std::uint32_t kDockSlot1Offset = 0x1DBBC;
inline constexpr std::uint32_t kDockEntryBytes = 16;
inline constexpr std::uint32_t kDockTableMinBytes = kDockSlot1Offset + kDockEntryBytes;  // 121804

struct ChunkPack {
  std::uint16_t chunk = 0;
  std::uint16_t pack = 0;
  friend bool operator==(const ChunkPack&, const ChunkPack&) = default;
};

// The pairs of ovr/2's table, in file order, up to the first pair whose chunk is
// 0, 1024 pairs or the end of the bytes. The layout's overlay-2 range holding
// the table's address moves it; without a layout or such a range it stays. A
// table moved outside the bytes gives no pairs.
std::vector<ChunkPack> read_chunk_pack_table(const layout::Layout* layout, ByteSpan ovr2);

// The entries of the executable's area pack table whose chunk is not 0, in table
// order; none when its layout declares no table or the table lies outside it.
std::vector<ChunkPack> nonzero_id_pairs(const release::BootExe& exe);

// The entry count the executable's layout declares for its area pack table, 0
// without one.
std::uint32_t exe_layout_count_field(const release::BootExe& exe);

}  // namespace tw::core::container
