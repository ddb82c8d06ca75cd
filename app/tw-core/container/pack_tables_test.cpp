/*
 * Tests both table readers on synthetic buffers. One helper writes pairs at a chosen offset and
 * serves for the overlay bytes as well as the executable; others wrap address ranges or a table
 * declaration in a layout. Where a table is moved, the pairs are numbered in order, so the result
 * shows where reading began.
 */
#include "tw-core/container/pack_tables.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tw::core::container {
namespace {

// ovr/2 bytes with the given pairs written at `offset`.
Bytes ovr2_with_pairs(std::uint64_t offset, const std::vector<ChunkPack>& pairs, std::size_t extra = 0) {
  // Without extra bytes the buffer ends with the last pair, so a reader that meets no zero chunk
  // has to stop on length.
  Bytes b(offset + 4 * pairs.size() + extra, 0);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    store_u16le(b.data() + offset + 4 * i, pairs[i].chunk);
    store_u16le(b.data() + offset + 4 * i + 2, pairs[i].pack);
  }
  return b;
}

layout::Layout overlay2_layout(std::vector<layout::AddressRange> ranges) {
  layout::Layout l;
  l.ovr[kChunkPackOverlay] = std::move(ranges);
  return l;
}

TEST(ChunkPackTable, StopsAtTheFirstEmptyChunk) {
  // The pair after the zero chunk is well formed in itself and must still be left out.
  const Bytes ovr2 = ovr2_with_pairs(kChunkPackTableOffset, {{5, 1}, {7, 2}, {0, 9}, {8, 3}});
  EXPECT_EQ(read_chunk_pack_table(nullptr, ovr2), (std::vector<ChunkPack>{{5, 1}, {7, 2}}));
}

TEST(ChunkPackTable, StopsAtTheEndOfTheBytesAndAfter1024Pairs) {
  Bytes cut = ovr2_with_pairs(kChunkPackTableOffset, {{5, 1}, {7, 2}, {9, 3}});
  // Leaves the third pair three of its four bytes, so it is not read.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(read_chunk_pack_table(nullptr, cut), (std::vector<ChunkPack>{{5, 1}, {7, 2}}));
  EXPECT_TRUE(read_chunk_pack_table(nullptr, Bytes(kChunkPackTableOffset + 3, 1)).empty());

  const Bytes long_table = ovr2_with_pairs(kChunkPackTableOffset, std::vector<ChunkPack>(1100, ChunkPack{3, 4}));
  EXPECT_EQ(read_chunk_pack_table(nullptr, long_table).size(), kChunkPackTableMaxPairs);
}

TEST(ChunkPackTable, TheFirstOverlay2RangeHoldingTheAddressMovesIt) {
  // The pairs start 8 bytes early, so an unmoved table begins at {3, 3}, a delta of -8 reaches {1,
  // 1} and a delta of 4 skips to {4, 4}.
  const Bytes ovr2 = ovr2_with_pairs(kChunkPackTableOffset - 8, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
  const std::vector<ChunkPack> from_start = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  struct Case {
    const char* name;
    std::optional<layout::Layout> layout;
    std::vector<ChunkPack> want;
  };
  // In the case with three ranges the first ends exactly at the address and so misses it, and the
  // third holds it but comes too late. The last delta puts the start at -4.
  const std::vector<Case> cases = {
      {"no layout", std::nullopt, {{3, 3}, {4, 4}, {5, 5}}},
      {"no overlay ranges", layout::Layout{}, {{3, 3}, {4, 4}, {5, 5}}},
      {"ranges of another overlay", [] {
         layout::Layout l;
         l.ovr[1] = {{0x80000000, 0x80300000, -8}};
         return l;
       }(),
       {{3, 3}, {4, 4}, {5, 5}}},
      {"first holding range wins",
       overlay2_layout({{0x80100000, 0x801FC4A4, 4}, {0x801FC4A4, 0x801FC4A8, -8}, {0x80000000, 0x80300000, 4}}),
       from_start},
      {"forward delta", overlay2_layout({{0x801F0000, 0x80200000, 4}}), {{4, 4}, {5, 5}}},
      {"delta past the bytes", overlay2_layout({{0x801F0000, 0x80200000, 1000}}), {}},
      {"delta before the file start", overlay2_layout({{0x801F0000, 0x80200000, -0x1D4A8}}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_chunk_pack_table(c.layout ? &*c.layout : nullptr, ovr2), c.want) << c.name;
  }
}

constexpr std::uint32_t kLoad = 0x80010000;

release::BootExe exe_with_table(std::optional<layout::TableDecl> decl, const std::vector<ChunkPack>& entries) {
  release::BootExe exe;
  exe.load_address = kLoad;
  // The table lies 0x100 past a 2048-byte header, which matches address kLoad + 0x100, and the
  // file ends with its last entry.
  exe.bytes = ovr2_with_pairs(2048 + 0x100, entries);
  if (decl) {
    auto l = std::make_shared<layout::Layout>();
    l->area_packs = *decl;
    exe.layout = l;
  }
  return exe;
}

TEST(AreaPackTable, NamedEntriesAndDeclaredCount) {
  const std::vector<ChunkPack> entries = {{3, 1}, {0, 0}, {0, 5}, {9, 2}};
  struct Case {
    const char* name;
    std::optional<layout::TableDecl> decl;
    std::vector<ChunkPack> named;
    std::uint32_t count;
  };
  // Four entries take 16 bytes, so a count of 5 needs 20 and gives no pairs at all rather than a
  // shortened list, while the declared count is still reported.
  const std::vector<Case> cases = {
      {"table inside the executable", layout::TableDecl{true, kLoad + 0x100, 4}, {{3, 1}, {9, 2}}, 4},
      {"table running past the end", layout::TableDecl{true, kLoad + 0x100, 5}, {}, 5},
      {"address below the load address", layout::TableDecl{true, kLoad - 4, 1}, {}, 1},
      {"address far past the file", layout::TableDecl{true, 0xFFFFFFF0, 1}, {}, 1},
      {"layout without the table", layout::TableDecl{false, kLoad + 0x100, 4}, {}, 0},
      {"no layout", std::nullopt, {}, 0},
  };
  for (const Case& c : cases) {
    const release::BootExe exe = exe_with_table(c.decl, entries);
    EXPECT_EQ(nonzero_id_pairs(exe), c.named) << c.name;
    EXPECT_EQ(exe_layout_count_field(exe), c.count) << c.name;
  }
}

}  // namespace
}  // namespace tw::core::container
