/*
 * Pins the order in which a chunk's bytes are looked up, using an id outside the range, a staged
 * id and an id found nowhere.
 */
#include "tw-core/world/chunk_read.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/memory_image.hpp"

namespace tw::core::world {
namespace {

TEST(ChunkRead, RangeThenStagedCopyThenDisc) {
  // Twenty zeroed sectors and an empty file table give the disc nothing to serve, so a successful
  // read below can come from the staged map alone.
  auto image = testing::image_from_bytes(Bytes(std::size_t{20} * disc::kRawSectorSize, 0));
  ASSERT_TRUE(image.has_value());
  const fs::OpenDisc disc{.image = std::move(*image),
                          .volume = {},
                          .exe = {},
                          .table = std::make_shared<const fs::FileTable>(),
                          .fingerprint = std::nullopt};
  overlay::StagedFiles staged;
  staged["chunk/12"] = std::make_shared<const Bytes>(Bytes{1, 2, 3});

  // 524 is the first id in the gap between 523 and 1328.
  const auto range = read_chunk_bytes(&staged, disc, 524);
  ASSERT_FALSE(range.has_value());
  EXPECT_EQ(range.error().code, "CHUNK_RANGE");
  EXPECT_EQ(range.error().message, "chunk/524 is out of range (0–523, new areas 1328–2499)");

  EXPECT_EQ(read_chunk_bytes(&staged, disc, 12).value(), (Bytes{1, 2, 3}));
  // Not staged: the disc is asked, and its error (no world archive here) passes through.
  const auto from_disc = read_chunk_bytes(&staged, disc, 13);
  ASSERT_FALSE(from_disc.has_value());
  EXPECT_NE(from_disc.error().code, "CHUNK_RANGE");

  // The view shares the same staged map, so 12 succeeds and 13 fails here as well.
  const fs::DiscView view{disc.image, *disc.table, &staged};
  EXPECT_EQ(read_chunk_file(view, 12).value(), (Bytes{1, 2, 3}));
  EXPECT_FALSE(read_chunk_file(view, 13).has_value());
}

}  // namespace
}  // namespace tw::core::world
