/*
 * Tests the variant table on small made-up executables. exe_with_table builds the bytes, table_of
 * the matching declaration, and the tests pass both to the functions, then read the returned copy
 * back through the same readers. The count given to the two helpers has to agree, or the reader
 * would take filler for entries. Expected errors are compared with their full text in most places,
 * so rewording a message means changing it here too.
 */
#include "tw-core/edit/variants/variants.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tw::core::edit::variants {
namespace {

constexpr std::uint32_t kLoad = 0x80010000;
constexpr std::uint32_t kTableAt = kLoad + 0x100;  // file offset 2048 + 0x100

// An executable of `size` bytes loading at kLoad whose table of `count`
// entries is filled from `entries` (base, flag, variant).
Bytes exe_with_table(std::uint32_t count, const std::vector<VariantSlot>& entries, std::size_t size = 4096) {
  // With the filler, bytes outside the table read as 0xEEEE, a used entry, so a reader that strays
  // shows up instead of finding free entries.
  Bytes exe(size, 0xEE);
  store_u32le(exe.data() + 0x18, kLoad);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* p = exe.data() + 2048 + 0x100 + 8 * i;
    // Entries past the given list are written as zeros, which makes them free.
    const VariantSlot e = i < entries.size() ? entries[i] : VariantSlot{};
    store_u16le(p, e.base);
    store_u16le(p + 2, e.flag);
    store_u16le(p + 4, e.variant);
    store_u16le(p + 6, 0);
  }
  return exe;
}

// The address can be overridden to place the table outside the file without building other bytes.
layout::TableDecl table_of(std::uint32_t count, std::uint32_t address = kTableAt) { return {true, address, count}; }

// Gives the raw table index, which the list functions lose by skipping free entries. The result is
// count when no entry has the variant, and value() throws if the table can't be read.
std::uint32_t entry_index_of(const Bytes& exe, std::uint32_t count, std::uint16_t variant) {
  const auto table = read_variant_table(exe, table_of(count)).value();
  for (std::uint32_t i = 0; i < table.entries.size(); ++i) {
    if (table.entries[i].variant == variant) return i;
  }
  return count;
}

// Walks the edges of the bounds check, then confirms the offset and the first entry of a table
// that is found.
TEST(VariantTable, WhereTheTableLies) {
  const Bytes exe = exe_with_table(16, {{39, 0x100, 1331}});
  struct Case {
    const char* name;
    Bytes exe;
    layout::TableDecl decl;
    bool found;
  };
  // The table starts at 2304, so 224 entries end exactly at byte 4096 and are accepted, while 225
  // are not. A count of 0x20000000 times 8 is 2^32, which 32-bit arithmetic would turn into 0 and
  // accept.
  const Case cases[] = {
      {"declared and inside", exe, table_of(16), true},
      {"not declared", exe, layout::TableDecl{}, false},
      {"under 32 bytes", Bytes(31, 0), table_of(0, 0), false},
      {"below the load address", exe, table_of(1, kLoad - 8), false},
      {"one entry past the end", exe, table_of((4096 - 2048 - 0x100) / 8 + 1), false},
      {"ending at the end", exe, table_of((4096 - 2048 - 0x100) / 8), true},
      // 8 × count and the offset only fit 64 bits: no wrap brings it back inside.
      {"a count that wraps 32 bits", exe, table_of(0x20000000), false},
      {"the last address", exe, table_of(1, 0xFFFFFFFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = read_variant_table(c.exe, c.decl);
    EXPECT_EQ(table.has_value(), c.found);
    EXPECT_EQ(has_variant_table(c.exe, c.decl), c.found);
    // Without a table the readers report nothing rather than fail, so callers may use them without
    // asking has_variant_table first.
    if (!c.found) {
      EXPECT_EQ(variant_table_len(c.exe, c.decl), 0u);
      EXPECT_TRUE(list_chunk_variants(c.exe, c.decl).empty());
    }
  }
  const auto table = read_variant_table(exe, table_of(16)).value();
  EXPECT_EQ(table.offset, 2048u + 0x100);
  EXPECT_EQ(table.entries[0], (VariantSlot{39, 0x100, 1331}));
  EXPECT_EQ(variant_table_len(exe, table_of(16)), 16u);
}

// Follows one base through the choice of entry: after its last variant, refused when nothing is
// free there, from the top when it has none, and in place for a known pair.
TEST(VariantTable, NewVariantsKeepTheirBasesOrder) {
  // Base 39's variants in entries 2 and 5, entry 6 another base's.
  const std::vector<VariantSlot> mixed = {{}, {}, {39, 0x100, 1331}, {}, {}, {39, 0x101, 1335}, {40, 0x102, 1332}};
  const Bytes exe = exe_with_table(16, mixed);
  auto added = add_chunk_variant(exe, table_of(16), 39, 0x200, 1339);
  ASSERT_TRUE(added) << added.error().message;
  // Base 39 was last seen in entry 5, so the search starts at 6; that one belongs to base 40, and
  // 7 is the first free.
  EXPECT_EQ(entry_index_of(*added, 16, 1339), 7u);
  EXPECT_EQ(load_u16le(added->data() + 2048 + 0x100 + 8 * 7 + 6), 0u);
  EXPECT_EQ(variants_of_chunk(*added, table_of(16), 39),
            (std::vector<VariantSlot>{{39, 0x100, 1331}, {39, 0x101, 1335}, {39, 0x200, 1339}}));

  // Entries 6 to 15 all used: full, though 0, 1, 3 and 4 are free.
  std::vector<VariantSlot> crowded = mixed;
  crowded.resize(16);
  // The filler variants are 1407 to 1415, each different and none of them 1339, so the add gets
  // past the earlier refusals and really runs out of entries.
  for (std::uint16_t i = 7; i < 16; ++i) crowded[i] = {41, 0x100, static_cast<std::uint16_t>(1400 + i)};
  EXPECT_EQ(add_chunk_variant(exe_with_table(16, crowded), table_of(16), 39, 0x200, 1339).error(),
            (EditError{"VARIANT_FULL",
                       "The base's variant table is full (16 variants), or has no free entry after chunk 39's others."}));
  // A base without variants takes the first free entry; an empty table has none.
  EXPECT_EQ(entry_index_of(add_chunk_variant(exe, table_of(16), 12, 0x100, 1328).value(), 16, 1328), 0u);
  // A declared table with no entries still counts as a table, so the answer is VARIANT_FULL and
  // not VARIANT_NEEDS_BRIMVALE.
  EXPECT_EQ(add_chunk_variant(exe_with_table(0, {}), table_of(0), 12, 0x100, 1328).error().message,
            "The base's variant table is full (0 variants), or has no free entry after chunk 12's others.");

  // The same pair again rewrites its flag in place.
  auto reflagged = add_chunk_variant(exe, table_of(16), 39, 0x300, 1335);
  ASSERT_TRUE(reflagged);
  EXPECT_EQ(entry_index_of(*reflagged, 16, 1335), 5u);
  EXPECT_EQ(find_variant_entry(*reflagged, table_of(16), 1335), (VariantSlot{39, 0x300, 1335}));
}

// Checks which refusal wins when several could apply, since add_chunk_variant reports just the
// first.
TEST(VariantTable, RefusalsInTheirOrder) {
  const Bytes exe = exe_with_table(16, {{39, 0x100, 1331}, {40, 0x100, 1332}});
  struct Case {
    layout::TableDecl decl;
    std::uint32_t base;
    std::uint32_t variant;
    EditError error;
  };
  // The first row also has a variant that is no new area, which shows that the missing table is
  // reported first. Rows with 524 and 2500 lie outside 1328 to 2499, the latter by one. The last
  // row uses a valid base, 1328, so that only the existing pair of 39 and 1331 stands in the way.
  const Case cases[] = {
      {{}, 39, 1,
       {"VARIANT_NEEDS_BRIMVALE", "Chunk variants need a Brimvale base with a variant table (v1.2); this EXE has none."}},
      {table_of(16), 39, 524, {"VARIANT_ID", "A variant is a new area (chunk 1328\u20132499); chunk 524 isn't one."}},
      {table_of(16), 39, 2500, {"VARIANT_ID", "A variant is a new area (chunk 1328\u20132499); chunk 2500 isn't one."}},
      {table_of(16), 1340, 1340, {"VARIANT_CHUNK", "Chunk 1340 can't have chunk 1340 as a variant."}},
      {table_of(16), 600, 1340, {"VARIANT_CHUNK", "Chunk 600 can't have chunk 1340 as a variant."}},
      {table_of(16), 1331, 1340,
       {"VARIANT_OF_VARIANT", "Chunk 1331 is itself a variant; make the variant from the chunk it stands in for."}},
      {table_of(16), 1328, 1331, {"VARIANT_TAKEN", "Chunk 1331 is already a variant of chunk 39."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_EQ(add_chunk_variant(exe, c.decl, c.base, 0x100, c.variant).error(), c.error);
  }
  // A chunk with variants of its own can't become one.
  const Bytes nested = exe_with_table(16, {{1340, 0x100, 1344}});
  EXPECT_EQ(add_chunk_variant(nested, table_of(16), 39, 0x100, 1340).error(),
            (EditError{"VARIANT_HAS_VARIANTS", "Chunk 1340 has variants of its own, so it can't be one."}));
}

TEST(VariantTable, RemovalClearsOneEntry) {
  const Bytes exe = exe_with_table(4, {{39, 0x100, 1331}, {39, 0x101, 1335}});
  auto removed = remove_chunk_variant(exe, table_of(4), 1331);
  ASSERT_TRUE(removed);
  EXPECT_EQ(read_variant_table(*removed, table_of(4))->entries[0], (VariantSlot{}));
  EXPECT_EQ(find_variant_entry(*removed, table_of(4), 1335), (VariantSlot{39, 0x101, 1335}));
  // Everything from entry 1 to the end of the file must be byte for byte the same, so clearing
  // entry 0 neither shifts the others nor touches what follows the table.
  EXPECT_EQ(Bytes(removed->begin() + 2048 + 0x100 + 8, removed->end()), Bytes(exe.begin() + 2048 + 0x100 + 8, exe.end()));
  // Removing a variant that no entry names succeeds and gives the same bytes back; only a missing
  // table is an error.
  EXPECT_EQ(remove_chunk_variant(exe, table_of(4), 1400).value(), exe);
  EXPECT_EQ(remove_chunk_variant(exe, {}, 1331).error().code, "VARIANT_NEEDS_BRIMVALE");
}

// Tries both sides of the limits of check_variant_flag, with the flag count varied as well.
TEST(VariantTable, FlagsAStoryCanHold) {
  struct Case {
    std::uint16_t flag;
    std::uint32_t count;
    const char* code;  // null: accepted
    const char* message;
  };
  // 672 is 0x2A0, so 0x29F is the last flag accepted and 0x2A0 the first refused. Flag 0x040
  // passes with 672 flags but not with 64, whose last flag is 0x03F.
  const Case cases[] = {
      {0x03F, 672, "VARIANT_SCRATCH_FLAG",
       "Flag 0x03F is a scratch flag: places clear them, and the chunk would switch back. Pick a story flag (0x040 and "
       "up)."},
      {0x040, 672, nullptr, nullptr},
      {0x040, 64, "VARIANT_FLAG", "Flag 0x040 is past the base's 64 flags."},
      {0x0F0, 672, "VARIANT_ENGINE_FLAG", "Flag 0x0F0 is one the engine sets and reads itself. Pick a story flag."},
      {0x0FF, 672, "VARIANT_ENGINE_FLAG", "Flag 0x0FF is one the engine sets and reads itself. Pick a story flag."},
      {0x100, 672, nullptr, nullptr},
      {0x29F, 672, nullptr, nullptr},
      {0x2A0, 672, "VARIANT_FLAG", "Flag 0x2A0 is past the base's 672 flags."},
      {0xABC, 512, "VARIANT_FLAG", "Flag 0xABC is past the base's 512 flags."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const auto checked = check_variant_flag(c.flag, c.count);
    if (c.code == nullptr) {
      EXPECT_TRUE(checked.has_value());
    } else {
      EXPECT_EQ(checked.error(), (EditError{c.code, c.message}));
    }
  }
}

// The same table is asked about a base, one of its variants, a chunk it doesn't mention, and
// without a declaration.
TEST(VariantTable, InfoOfABaseAndOfAVariant) {
  const Bytes exe = exe_with_table(8, {{39, 0x100, 1331}, {40, 0x120, 1332}, {39, 0x101, 1335}});
  VariantsInfo base = variant_info_of(exe, table_of(8), 39);
  // Three entries are used in all, but just the two of base 39 are listed, in table order.
  EXPECT_EQ(base, (VariantsInfo{true, 8, 3, 39, std::nullopt, {{1331, 0x100}, {1335, 0x101}}}));
  // Asking for 1335 gives the answer for base 39 with 1335's own entry added.
  EXPECT_EQ(variant_info_of(exe, table_of(8), 1335),
            (VariantsInfo{true, 8, 3, 39, VariantEntry{1335, 0x101}, {{1331, 0x100}, {1335, 0x101}}}));
  EXPECT_EQ(variant_info_of(exe, table_of(8), 12), (VariantsInfo{true, 8, 3, 12, std::nullopt, {}}));
  // Without a table the chunk asked about is still filled in; the counts are 0 and supported is
  // false.
  EXPECT_EQ(variant_info_of(exe, {}, 39), (VariantsInfo{false, 0, 0, 39, std::nullopt, {}}));
}

}  // namespace
}  // namespace tw::core::edit::variants
