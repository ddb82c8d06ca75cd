/*
 * Tests section splitting with hand-written tables, which can hold invalid offsets, and with a
 * file joined from section contents. Index, offset and size are compared together, so a result in
 * the wrong order fails too.
 */
#include "tw-core/container/offset_table.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::container {
namespace {

using testing::offset_table_file;
using testing::offset_table_raw;

// One table and the sizes expected from it; the sizes follow table order, not offset order.
struct SplitCase {
  const char* name;
  std::vector<std::uint32_t> offsets;
  std::size_t file_size;
  std::optional<std::vector<std::uint32_t>> sizes;  // none: not a container
};

TEST(SplitOffsetTable, SizesAndValidity) {
  const std::vector<SplitCase> cases = {
      {"equal offsets keep table order", {16, 16, 40, 100}, 100, {{0, 24, 60, 0}}},
      {"offsets out of order", {40, 16, 100, 16}, 100, {{60, 0, 0, 24}}},
      {"first section right after the table", {16, 20, 30, 50}, 64, {{4, 10, 20, 14}}},
      {"offset inside the table", {12, 16, 40, 100}, 100, std::nullopt},
      {"offset past the end", {16, 16, 40, 101}, 100, std::nullopt},
      {"offset at the end is an empty section", {100, 16, 16, 16}, 100, {{0, 0, 0, 84}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = offset_table_raw(c.offsets, c.file_size);
    auto sections = split_offset_table(file, c.offsets.size());
    ASSERT_EQ(sections.has_value(), c.sizes.has_value());
    if (!sections) continue;
    ASSERT_EQ(sections->size(), c.offsets.size());
    for (std::size_t i = 0; i < sections->size(); ++i) {
      EXPECT_EQ((*sections)[i], (Section{i, c.offsets[i], (*c.sizes)[i]})) << "section " << i;
    }
  }
}

TEST(SplitOffsetTable, TableLongerThanTheFileIsNoContainer) {
  // 15 bytes hold three whole offsets, so a count of 4 is refused before any offset is read.
  const Bytes file = offset_table_raw({16, 16, 16}, 15);
  EXPECT_FALSE(split_offset_table(file, 4));
  EXPECT_FALSE(split_offset_table(Bytes{}, 1));
  // A count so large that 4 * n would wrap must not pass the length check.
  EXPECT_FALSE(split_offset_table(file, std::size_t{1} << 62));
  // A count of zero needs no table, so even an empty buffer is a valid container without sections.
  auto none = split_offset_table(Bytes{}, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SplitOffsetTable, SplitsWhatTheBuilderJoined) {
  // The table takes 12 bytes; the empty second section shares offset 15 with the third and comes
  // first in the table, so it gets size 0.
  const Bytes file = offset_table_file({Bytes(3, 1), Bytes{}, Bytes(5, 2)});
  auto sections = split_offset_table(file, 3);
  ASSERT_TRUE(sections);
  EXPECT_EQ(*sections, (std::vector<Section>{{0, 12, 3}, {1, 15, 0}, {2, 15, 5}}));
}

}  // namespace
}  // namespace tw::core::container
