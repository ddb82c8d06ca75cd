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
