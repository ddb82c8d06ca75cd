/*
 * Reads lists of chunk and pack numbers from two places: a table at a known offset in overlay
 * bytes, shifted by a delta from the layout, and a table whose address and count the executable's
 * layout declares. The first ends at a zero chunk; the second skips zero chunks and runs for its
 * declared count.
 */
#include "tw-core/container/pack_tables.hpp"

namespace tw::core::container {
namespace {

constexpr std::uint64_t kPairSize = 4;

std::int64_t chunk_pack_table_delta(const layout::Layout* layout) {
  if (!layout) return 0;
  auto ranges = layout->ovr.find(kChunkPackOverlay);
  if (ranges == layout->ovr.end()) return 0;
  for (const layout::AddressRange& r : ranges->second) {
    // The end is exclusive, and the first range that holds the address wins.
    if (r.start <= kChunkPackTableAddress && kChunkPackTableAddress < r.end) return r.delta;
  }
  return 0;
}

}  // namespace

std::vector<ChunkPack> read_chunk_pack_table(const layout::Layout* layout, ByteSpan ovr2) {
  std::vector<ChunkPack> pairs;
  const std::int64_t start = std::int64_t{kChunkPackTableOffset} + chunk_pack_table_delta(layout);
  // A delta of -0x1D4A8 gives -4, which the cast below would turn into a huge offset.
  if (start < 0) return pairs;
  for (auto at = static_cast<std::uint64_t>(start);
       pairs.size() < kChunkPackTableMaxPairs && fits(ovr2.size(), at, kPairSize); at += kPairSize) {
    const ChunkPack pair{load_u16le(ovr2.data() + at), load_u16le(ovr2.data() + at + 2)};
    if (pair.chunk == 0) break;
    pairs.push_back(pair);
  }
  return pairs;
}

std::vector<ChunkPack> nonzero_id_pairs(const release::BootExe& exe) {
  std::vector<ChunkPack> pairs;
  if (!exe.layout || !exe.layout->area_packs.present) return pairs;
  const layout::TableDecl& table = exe.layout->area_packs;
  auto slice = release::exe_slice_at(exe, table.address, kPairSize * table.count);
  if (!slice) return pairs;
  for (std::uint64_t at = 0; at + kPairSize <= slice->size(); at += kPairSize) {
    const ChunkPack pair{load_u16le(slice->data() + at), load_u16le(slice->data() + at + 2)};
    if (pair.chunk != 0) pairs.push_back(pair);
  }
  return pairs;
}

std::uint32_t exe_layout_count_field(const release::BootExe& exe) {
  if (!exe.layout || !exe.layout->area_packs.present) return 0;
  // Returned as declared, even when the table lies outside the executable and nonzero_id_pairs
  // gives nothing.
  return exe.layout->area_packs.count;
}

}  // namespace tw::core::container
