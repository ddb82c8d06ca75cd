/*
 * Tests the disc file source on a small image built in memory, from reading by id up to a model
 * scan that uses the source as its only input.
 */
#include "assets/disc_files.hpp"

#include <gtest/gtest.h>

#include "assets/disc_scan.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace tw::remaster::assets {
namespace {

TEST(DiscFiles, ReadsTheOpenedImagesFiles) {
  const std::vector<std::uint8_t> model = core::testing::tmd_every_class(false, 6);
  // The 100 filler bytes put the model at a known offset. It is a multiple of 4, which the scan
  // needs because it accepts a header only on a word boundary.
  std::vector<std::uint8_t> sys3(100, 0xEE);
  sys3.insert(sys3.end(), model.begin(), model.end());
  const std::vector<std::uint8_t> chunk = core::testing::varied_world_chunk(401);
  const auto built = core::testing::DiscBuilder().file("sys/3", sys3).chunk(401, chunk).build();
  const auto opened = core::testing::open_built_disc(built);
  ASSERT_TRUE(opened);
  const DiscFileSource source(opened);

  const auto read = source.read_game_file("sys/3");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size() % 2048, 0u);  // whole sectors
  // Only the leading bytes are compared, since the read is longer than the data: it runs to the
  // end of the last sector.
  EXPECT_TRUE(std::equal(sys3.begin(), sys3.end(), read->begin()));
  const auto slot = source.read_game_file("chunk/401");
  ASSERT_TRUE(slot);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), slot->begin()));
  EXPECT_FALSE(source.read_game_file("chunk/600"));  // not a chunk number
  EXPECT_FALSE(source.read_game_file("nothing/1"));
  ASSERT_TRUE(source.boot_executable());
  EXPECT_EQ(source.boot_executable()->bytes, opened->exe.bytes);

  // The scan reads through it and finds the model where the file holds it.
  const DiscModelScan scan = scan_disc_models(source);
  const auto found = scan.models.find(*tmd_content_key(model));
  ASSERT_NE(found, scan.models.end());
  // The origin carries the offset after the filler, and it is a plain file origin because the
  // model has no slot in this file.
  EXPECT_EQ(found->second.origin, (ModelOrigin{FileOrigin{"sys/3", 100}}));
}

}  // namespace
}  // namespace tw::remaster::assets
